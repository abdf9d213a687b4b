#pragma once

// Export macro of varnel.native.engine, and the one place of that library that knows the compiler.
#if defined(_WIN32)
#  if defined(VARNEL_ENGINE_BUILD)
#    define VARNEL_ENGINE_API __declspec(dllexport)
#  else
#    define VARNEL_ENGINE_API __declspec(dllimport)
#  endif
#else
#  define VARNEL_ENGINE_API __attribute__((visibility("default")))
#endif
