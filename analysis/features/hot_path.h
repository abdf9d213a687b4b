#pragma once

// Marks a function whose loops the compiler should also build for AVX2, the build being
// picked once at load time on a processor that has it. The two builds give the same bits:
// each lane does the plain IEEE operation, and multiply-add is never fused in this library.
#if defined(VOXSIFT_CPU_CLONES)
#define VOXSIFT_HOT_PATH __attribute__((target_clones("avx2", "default")))
#else
#define VOXSIFT_HOT_PATH
#endif
