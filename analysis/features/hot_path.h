#pragma once

// Marks a function whose loops the compiler should also build for AVX2, the build being
// picked once at load time on a processor that has it. The two builds give the same bits:
// each lane does the plain IEEE operation, and multiply-add is never fused in this library.
//
// Never under ThreadSanitizer, however the build asked for it (its own option or the
// user's compiler flags): the loader runs the build-picking code before the sanitizer's
// runtime is ready, and the library then crashes as it loads.
#if defined(__SANITIZE_THREAD__)
#define VOXSIFT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VOXSIFT_THREAD_SANITIZER 1
#endif
#endif

#if defined(VOXSIFT_CPU_CLONES) && !defined(VOXSIFT_THREAD_SANITIZER)
#define VOXSIFT_HOT_PATH __attribute__((target_clones("avx2", "default")))
#else
#define VOXSIFT_HOT_PATH
#endif
