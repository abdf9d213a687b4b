// Crashes on a second thread while the main thread goes on to end with 0 half a minute
// later, long after any crash handling that ends the process has done so, however busy
// the machine.
#include <windows.h>

#include <atomic>
#include <thread>

int main()
{
    static std::atomic<bool> crashing{false};
    std::thread worker([] {
        crashing = true;
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    });
    worker.detach();
    while (!crashing) Sleep(1);
    Sleep(30000);
    return 0;
}
