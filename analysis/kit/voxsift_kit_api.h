#pragma once

// Export macro of the kit's shared library (varnel.voxsift.kit), which the Python package
// loads; C calling convention. VOXSIFT_KIT_STATIC: linked from the static kit (the tool,
// the tests), not imported.
#if defined(_WIN32)
#  if defined(VOXSIFT_KIT_BUILD) && !defined(VOXSIFT_KIT_STATIC)
#    define VOXSIFT_KIT_API __declspec(dllexport)
#  elif defined(VOXSIFT_KIT_STATIC)
#    define VOXSIFT_KIT_API
#  else
#    define VOXSIFT_KIT_API __declspec(dllimport)
#  endif
#  define VOXSIFT_KIT_CALL __cdecl
#else
#  define VOXSIFT_KIT_API __attribute__((visibility("default")))
#  define VOXSIFT_KIT_CALL
#endif
