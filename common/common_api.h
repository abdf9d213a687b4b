#pragma once

// Export macro of varnel.native.common, and the one place that knows the compiler.
#if defined(_WIN32)
#  if defined(VARNEL_COMMON_BUILD)
#    define VARNEL_COMMON_API __declspec(dllexport)
#  else
#    define VARNEL_COMMON_API __declspec(dllimport)
#  endif
#  define VARNEL_PRINTF(fmt, args)
#else
#  define VARNEL_COMMON_API __attribute__((visibility("default")))
// Lets the compiler check every format literal against its arguments.
#  define VARNEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif
