// The common library's classes from the installed headers.
#include <cstdio>
#include <varnel/common/io/memory_stream.h>
#include <varnel/common/threading/mutex.h>
#include <varnel/common/threading/scoped_lock.h>

// Writes a short text into a memory stream under a scoped lock and returns 1 if a byte count
// disagrees.
int main()
{
    mutex lock;
    memory_stream stream(memory_stream::DEFAULT_MEMORY_BLOCK_SIZE);
    const char text[] = "varnel";
    {
        scoped_lock guard(lock);
        // sizeof counts the terminating zero, so seven bytes are expected.
        if (stream.write(text, sizeof text) != sizeof text) return 1;
    }
    if (stream.get_length() != static_cast<long long>(sizeof text)) return 1;
    std::puts("common ok");
    return 0;
}
