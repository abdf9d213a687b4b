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
