#pragma once

// Export macro of varnel.voxsift.native; the exports use the C calling convention.
#if defined(_WIN32)
#  if defined(VOXSIFT_BUILD)
#    define VOXSIFT_API __declspec(dllexport)
#  else
#    define VOXSIFT_API __declspec(dllimport)
#  endif
#  define VOXSIFT_CALL __cdecl
#else
#  define VOXSIFT_API __attribute__((visibility("default")))
#  define VOXSIFT_CALL
#endif
