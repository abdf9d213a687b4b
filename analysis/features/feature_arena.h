#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

// Storage for an analysis's feature vectors: blocks handed out front to back and freed
// together with the arena. A long call then neither allocates per frame nor faults its
// memory in page by page: a large block is mapped in pages as big as the system gives.
class feature_arena {
public:
    feature_arena() = default;
    ~feature_arena();

    feature_arena(const feature_arena&) = delete;
    feature_arena& operator=(const feature_arena&) = delete;

    // Makes sure the next bytes asked for come from one block. Throws std::bad_alloc.
    void reserve(std::size_t bytes);
    // Aligned for any object; never null. Throws std::bad_alloc.
    void* allocate(std::size_t bytes);

    // Runs of doubles come from the lent storage, front to back and each right after the
    // last, while it has room; then from the arena's own blocks. The arena never frees
    // lent storage, and the lender keeps it alive as long as what was handed out is used.
    void lend(double* storage, std::size_t count);
    double* allocate_doubles(std::size_t count);

    // What an allocation of bytes takes from a block, its alignment included.
    static std::size_t room_for(std::size_t bytes);

    // Blocks from this size up are mapped from the system rather than taken from the heap.
    static constexpr std::size_t MAPPED_BLOCK = std::size_t{2} << 20;

    // Standard allocator over an arena; giving back is a no-op.
    template <class T>
    class allocator {
    public:
        using value_type = T;

        explicit allocator(feature_arena* arena_) noexcept : arena(arena_) {}
        template <class U>
        allocator(const allocator<U>& other) noexcept : arena(other.get_arena())
        {
        }

        T* allocate(std::size_t n)
        {
            if constexpr (std::is_same<T, double>::value) {
                return arena->allocate_doubles(n);
            } else {
                if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
                return static_cast<T*>(arena->allocate(n * sizeof(T)));
            }
        }
        void deallocate(T*, std::size_t) noexcept {}

        // Made without arguments, a value is left as it comes, as with new U: whoever
        // sizes a sequence here writes every value before reading it. Made from
        // arguments, it is built as by any allocator.
        template <class U>
        void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
        {
            ::new (static_cast<void*>(p)) U;
        }

        feature_arena* get_arena() const noexcept { return arena; }
        template <class U>
        bool operator==(const allocator<U>& other) const noexcept
        {
            return arena == other.get_arena();
        }
        template <class U>
        bool operator!=(const allocator<U>& other) const noexcept
        {
            return arena != other.get_arena();
        }

    private:
        feature_arena* arena;
    };

private:
    struct block {
        char* start;
        std::size_t size;
        bool mapped;
    };
    void add_block(std::size_t bytes);

    std::vector<block> blocks;
    char* next = nullptr;  // free part of the newest block
    char* end = nullptr;
    double* lent_next = nullptr;  // free part of the lent storage
    double* lent_end = nullptr;
};
