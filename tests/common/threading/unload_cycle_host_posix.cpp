// Loads a client module (and with it the common library), runs one cycle, unloads both,
// and does so again, pinned to one core so that a thread of an unloaded library is
// likely to run into its unmapped code. Prints "unloaded <cycles>" when every cycle
// ended with the common library gone from the process.
//   unload_cycle_host <client module> <common library> <cycles>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sched.h>

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    const char* client = argv[1];
    const char* common = argv[2];
    const int cycles = std::atoi(argv[3]);

    cpu_set_t one_core;
    CPU_ZERO(&one_core);
    CPU_SET(0, &one_core);
    sched_setaffinity(0, sizeof one_core, &one_core);

    int cycle = 0;
    for (; cycle < cycles; ++cycle) {
        void* module = dlopen(client, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::printf("load failed: %s\n", dlerror());
            return 1;
        }
        using run_t = int (*)();
        run_t run = reinterpret_cast<run_t>(dlsym(module, "unload_cycle_run"));
        const int failed = run != nullptr ? run() : -1;
        if (failed != 0) {
            std::printf("cycle %d: facility %d failed\n", cycle, failed);
            return 1;
        }
        dlclose(module);
        if (void* still = dlopen(common, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            std::printf("cycle %d: the common library stayed loaded\n", cycle);
            return 1;
        }
    }
    std::printf("unloaded %d\n", cycle);
    return 0;
}
