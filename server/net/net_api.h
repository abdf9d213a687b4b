#pragma once

// Export macro of varnel.native.net, and the one place of that library that knows the compiler.
#if defined(_WIN32)
#  if defined(VARNEL_NET_BUILD)
#    define VARNEL_NET_API __declspec(dllexport)
#  else
#    define VARNEL_NET_API __declspec(dllimport)
#  endif
#else
#  define VARNEL_NET_API __attribute__((visibility("default")))
#endif
