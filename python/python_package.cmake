# The Python package over the C exports: staged in the build tree for the tests,
# installed where Debian's python3 looks for packages, and laid out as a wheel for pip
# (the component python_wheel, which setup.py installs).
set(voxsift_python_source ${CMAKE_CURRENT_LIST_DIR}/voxsift)
set(voxsift_python_stage ${PROJECT_BINARY_DIR}/python/voxsift)
set(voxsift_python_destination lib/python3/dist-packages/voxsift)
set(voxsift_c_header ${PROJECT_SOURCE_DIR}/analysis/exports/voxsift.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${voxsift_python_source}/_config.py.in ${voxsift_c_header})

# The format's constants and the check codes come from the C header, the one place
# that states them: each "#define VOXSIFT_NAME 123u" becomes "NAME = 123".
file(STRINGS ${voxsift_c_header} voxsift_defines REGEX "^#define VOXSIFT_[A-Z0-9_]+ [0-9]+u?( |$)")
set(VOXSIFT_CONSTANTS "")
foreach(line IN LISTS voxsift_defines)
  string(REGEX REPLACE "^#define VOXSIFT_([A-Z0-9_]+) ([0-9]+)u?.*$" "\\1 = \\2" constant "${line}")
  string(APPEND VOXSIFT_CONSTANTS "${constant}\n")
endforeach()
set(voxsift_python_modules __init__.py _analysis.py _arguments.py _batch.py _libraries.py _live.py _native.py _wav.py)
# The shared libraries the package loads, by target: _config.py names their files, and the
# wheel carries them with the project's libraries they link.
set(voxsift_python_libraries varnel.voxsift.native varnel.voxsift.kit)
set(VOXSIFT_LIBRARY_FILES "")
foreach(target IN LISTS voxsift_python_libraries)
  string(APPEND VOXSIFT_LIBRARY_FILES "    \"${target}\": \"$<TARGET_SONAME_FILE_NAME:${target}>\",\n")
endforeach()
foreach(module IN LISTS voxsift_python_modules)
  configure_file(${voxsift_python_source}/${module} ${voxsift_python_stage}/${module} COPYONLY)
endforeach()

function(voxsift_python_config output library_dirs)
  set(VOXSIFT_LIBRARY_DIRS "${library_dirs}")
  configure_file(${voxsift_python_source}/_config.py.in ${output}.in @ONLY)
  file(GENERATE OUTPUT ${output} INPUT ${output}.in)
endfunction()
# In the build tree the library sits in its output folder; installed, it is looked for
# beside the package first, then in the library folder of the prefix.
file(RELATIVE_PATH python_to_lib /p/${voxsift_python_destination} /p/${CMAKE_INSTALL_LIBDIR})
voxsift_python_config(${voxsift_python_stage}/_config.py "\"$<TARGET_FILE_DIR:varnel.voxsift.native>\"")
voxsift_python_config(${PROJECT_BINARY_DIR}/python/install/_config.py "\".\", \"${python_to_lib}\"")

list(TRANSFORM voxsift_python_modules PREPEND ${voxsift_python_source}/)
install(FILES ${voxsift_python_modules} ${PROJECT_BINARY_DIR}/python/install/_config.py
  DESTINATION ${voxsift_python_destination})

# The shared libraries of this project that the given targets need at run time: themselves
# and what they link, through the object and static libraries between.
function(voxsift_shared_closure output)
  set(found "")
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${item})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" OR property STREQUAL "INTERFACE_LINK_LIBRARIES")
        get_target_property(links ${item} ${property})
        if(links)
          list(APPEND pending ${links})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${output} ${found} PARENT_SCOPE)
endfunction()

# The wheel: one folder, the package, with its modules and every library it loads under the
# name the loader looks for (the soname: a wheel holds no links), each finding the others
# beside it through its $ORIGIN rpath. Only `cmake --install --component python_wheel`
# installs it.
voxsift_python_config(${PROJECT_BINARY_DIR}/python/wheel/_config.py "\".\"")
voxsift_shared_closure(voxsift_wheel_libraries ${voxsift_python_libraries})
install(FILES ${voxsift_python_modules} ${PROJECT_BINARY_DIR}/python/wheel/_config.py DESTINATION voxsift
  COMPONENT python_wheel EXCLUDE_FROM_ALL)
install(TARGETS ${voxsift_wheel_libraries} LIBRARY DESTINATION voxsift NAMELINK_SKIP
  COMPONENT python_wheel EXCLUDE_FROM_ALL)
set(voxsift_wheel_folder "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/voxsift")
foreach(target IN LISTS voxsift_wheel_libraries)
  install(CODE "file(RENAME \"${voxsift_wheel_folder}/$<TARGET_FILE_NAME:${target}>\" \"${voxsift_wheel_folder}/$<TARGET_SONAME_FILE_NAME:${target}>\")"
    COMPONENT python_wheel EXCLUDE_FROM_ALL)
endforeach()
