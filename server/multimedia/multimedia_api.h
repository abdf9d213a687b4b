#pragma once

// Export macro of varnel.native.multimedia, our stand-in for the server's WAV library.
#if defined(_WIN32)
#  if defined(VARNEL_MULTIMEDIA_BUILD)
#    define VARNEL_MULTIMEDIA_API __declspec(dllexport)
#  else
#    define VARNEL_MULTIMEDIA_API __declspec(dllimport)
#  endif
#else
#  define VARNEL_MULTIMEDIA_API __attribute__((visibility("default")))
#endif
