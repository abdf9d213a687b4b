#pragma once

/* Export macro of varnel.voxsift.native; the exports use the C calling convention.
   VOXSIFT_STATIC: linked from the static library (the tests), not imported. In C89's
   comments, as voxsift.h, which includes it. */
#if defined(_WIN32)
#  if defined(VOXSIFT_BUILD)
#    define VOXSIFT_API __declspec(dllexport)
#  elif defined(VOXSIFT_STATIC)
#    define VOXSIFT_API
#  else
#    define VOXSIFT_API __declspec(dllimport)
#  endif
#  define VOXSIFT_CALL __cdecl
#else
#  define VOXSIFT_API __attribute__((visibility("default")))
#  define VOXSIFT_CALL
#endif
