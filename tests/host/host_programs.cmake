# What the host tests load or start besides the library they link: a module whose
# load-time code starts threads (its C functions found by name, as a host finds them;
# MinGW exports every symbol of a DLL that marks none).
add_library(load_time_threads MODULE ${CMAKE_CURRENT_LIST_DIR}/load_time_threads_library.cpp)
target_link_libraries(load_time_threads PRIVATE varnel.native.common)
set_target_properties(load_time_threads PROPERTIES CXX_VISIBILITY_PRESET default PREFIX "")
add_dependencies(host_tests load_time_threads)
target_compile_definitions(host_tests PRIVATE
  LOAD_TIME_THREADS_LIBRARY="$<TARGET_FILE:load_time_threads>"
  COMMON_LIBRARY_FILE="$<TARGET_FILE:varnel.native.common>")

if(WIN32)
  # A program that crashes on a worker thread, ending as every program of ours ends then.
  add_executable(crash_on_worker ${CMAKE_CURRENT_LIST_DIR}/crash_on_worker_win.cpp)
  target_link_libraries(crash_on_worker PRIVATE varnel_crash_exit)
  add_dependencies(host_tests crash_on_worker)
endif()

if(NOT VARNEL_COMMON_ONLY)
  # A plain C host of the analysis library, built from one file as C89 with
  # -pedantic-errors, as C99 and as C++98, and run: what any C compiler makes of voxsift.h.
  math(EXPR voxsift_version_number
       "${PROJECT_VERSION_MAJOR} * 1000000 + ${PROJECT_VERSION_MINOR} * 1000 + ${PROJECT_VERSION_PATCH}")
  set(voxsift_host_kinds "c89|C|90|${CMAKE_CURRENT_LIST_DIR}/voxsift_host.c"
      "c99|C|99|${CMAKE_CURRENT_LIST_DIR}/voxsift_host.c"
      "cxx98|CXX|98|${CMAKE_CURRENT_LIST_DIR}/voxsift_host_cxx.cpp")
  foreach(kind IN LISTS voxsift_host_kinds)
    string(REPLACE "|" ";" kind "${kind}")
    list(GET kind 0 name)
    list(GET kind 1 language)
    list(GET kind 2 standard)
    list(GET kind 3 source)
    add_executable(voxsift_host_${name} ${source})
    set_target_properties(voxsift_host_${name} PROPERTIES ${language}_STANDARD ${standard}
                          ${language}_STANDARD_REQUIRED ON ${language}_EXTENSIONS OFF)
    target_compile_options(voxsift_host_${name} PRIVATE -pedantic-errors)
    target_compile_definitions(voxsift_host_${name} PRIVATE EXPECTED_VERSION="${PROJECT_VERSION}"
                               EXPECTED_VERSION_NUMBER=${voxsift_version_number})
    target_link_libraries(voxsift_host_${name} PRIVATE varnel.voxsift.native)
    add_dependencies(host_tests voxsift_host_${name})
    add_test(NAME host/voxsift_h_as_${name} COMMAND voxsift_host_${name})
    set_tests_properties(host/voxsift_h_as_${name} PROPERTIES PASS_REGULAR_EXPRESSION "^${PROJECT_VERSION} ${voxsift_version_number}")
  endforeach()
endif()
