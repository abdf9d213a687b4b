# Source lists are globbed per folder; platform files are picked by their suffix,
# so a *_win.cpp beside a *_posix.cpp needs no change here.
if(WIN32)
  set(VARNEL_OTHER_PLATFORM_SUFFIX "_posix")
else()
  set(VARNEL_OTHER_PLATFORM_SUFFIX "_win")
endif()

# varnel_collect_sources(<out-var> <dir>...) - every .cpp below the folders, less the other platform's files.
function(varnel_collect_sources out)
  set(found "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND found ${files})
  endforeach()
  list(FILTER found EXCLUDE REGEX "${VARNEL_OTHER_PLATFORM_SUFFIX}\\.cpp$")
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The DLLs of GCC's runtime that every module of the Windows build imports, as the
# compiler finds them; they ship beside our DLLs.
set(VARNEL_GCC_RUNTIME_DLLS "")
if(WIN32)
  foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    # Not found, the compiler echoes the bare name.
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    get_filename_component(found "${found}" REALPATH)
    list(APPEND VARNEL_GCC_RUNTIME_DLLS "${found}")
  endforeach()
endif()
