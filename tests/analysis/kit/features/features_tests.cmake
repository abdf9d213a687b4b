# The feature tests compare with numpy (and scipy's DCT) through the system's python3 where
# it is there; the Windows build has none and skips those comparisons.
if(NOT WIN32)
  if(NOT DEFINED Python3_ROOT_DIR AND EXISTS /usr/bin/python3)
    set(Python3_ROOT_DIR /usr)
    set(Python3_FIND_STRATEGY LOCATION)
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    target_compile_definitions(analysis_kit_features_tests PRIVATE VARNEL_PYTHON3="${Python3_EXECUTABLE}")
  endif()
endif()
