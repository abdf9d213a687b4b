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
