# The layers of src/, read from the build's own target graph and checked on every build.
#
# Every library takes all of src/ as its include root, so the compiler alone would let any code
# include any header as long as the final program links. orlith_check_layers() writes down, for
# each target built from src/, the folders its library owns, the files to read and the libraries
# it may include from (itself, what it links, and what those pass on to their users), and adds
# the target orlith_layers to the default build. It runs tools/cmake/CheckLayers.cmake, which
# fails on an `#include "<folder>/…"` that names a header of any other library.
#
# A library owns the folders its own sources are in, and the folder orlith_library() was given
# (a library of headers alone has no sources). Two libraries may not own one folder.

set(_orlith_layers_script "${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake")

function(_orlith_layers_all_targets out dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _orlith_layers_all_targets(more "${subdir}")
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project's own target that `item` of a link list names, or nothing: imported targets
# (the system's libraries), plain library names and link-only entries name none.
function(_orlith_layers_link_target out item)
  set(${out} "" PARENT_SCOPE)
  if(item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${item}")
    return()
  endif()
  get_target_property(aliased "${item}" ALIASED_TARGET)
  if(aliased)
    set(item "${aliased}")
  endif()
  get_target_property(imported "${item}" IMPORTED)
  if(NOT imported)
    set(${out} "${item}" PARENT_SCOPE)
  endif()
endfunction()

# `target` and every library whose headers it may include: those it links, then, through each
# of those, what that library passes on to its users (its public and interface dependencies).
function(_orlith_layers_allowed out target)
  get_target_property(type "${target}" TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct "${target}" INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(direct "${target}" LINK_LIBRARIES)
  endif()
  set(allowed "${target}")
  set(pending)
  foreach(item IN LISTS direct)
    _orlith_layers_link_target(dependency "${item}")
    list(APPEND pending ${dependency})
  endforeach()
  while(pending)
    list(POP_FRONT pending dependency)
    if(dependency IN_LIST allowed)
      continue()
    endif()
    list(APPEND allowed "${dependency}")
    get_target_property(passed "${dependency}" INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS passed)
      _orlith_layers_link_target(next "${item}")
      list(APPEND pending ${next})
    endforeach()
  endwhile()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# Call once, after every target is declared.
function(orlith_check_layers)
  set(root "${CMAKE_SOURCE_DIR}/src")
  _orlith_layers_all_targets(targets "${CMAKE_SOURCE_DIR}")
  set(checked)
  set(allFiles)
  set(extraIncludes)
  string(CONCAT map "# Written by orlith_check_layers(); read by CheckLayers.cmake.\n"
                    "set(LAYERS_SOURCE [==[${CMAKE_SOURCE_DIR}]==])\n"
                    "set(LAYERS_ROOT [==[${root}]==])\n")
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "GLOBAL_TARGET")
      continue()
    endif()
    get_target_property(targetDir "${target}" SOURCE_DIR)
    get_target_property(sources "${target}" SOURCES)
    set(files)
    set(owned)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${targetDir}" NORMALIZE)
      cmake_path(IS_PREFIX root "${source}" NORMALIZE inRoot)
      if(inRoot)
        list(APPEND files "${source}")
        cmake_path(GET source PARENT_PATH folder)
        list(APPEND owned "${folder}")
      endif()
    endforeach()
    if(NOT type MATCHES "LIBRARY$")
      # A program owns no folder: its main file is read under its own links.
      set(owned)
    endif()
    get_target_property(declared "${target}" ORLITH_FOLDER)
    if(declared)
      list(APPEND owned "${CMAKE_SOURCE_DIR}/${declared}")
    endif()
    list(REMOVE_DUPLICATES owned)
    foreach(folder IN LISTS owned)
      cmake_path(IS_PREFIX root "${folder}" NORMALIZE inRoot)
      if(NOT inRoot)
        continue()
      endif()
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${root}" OUTPUT_VARIABLE name)
      if(DEFINED _owner_${name})
        message(FATAL_ERROR "src/${name} belongs to two libraries, ${_owner_${name}} and "
                            "${target}: each folder of src/ is one library's.")
      endif()
      set(_owner_${name} "${target}")
      string(APPEND map "set(LAYERS_OWNER_${name} ${target})\n")
      file(GLOB headers CONFIGURE_DEPENDS "${folder}/*.h")
      list(APPEND files ${headers})
    endforeach()
    # Generated headers outside src/ (the build facts) belong to the library that exports them.
    get_target_property(includeDirs "${target}" INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS includeDirs)
      if(dir AND NOT dir MATCHES "^\\$<" AND NOT dir STREQUAL root)
        list(APPEND extraIncludes "${dir}|${target}")
      endif()
    endforeach()
    if(NOT files)
      continue()
    endif()
    list(REMOVE_DUPLICATES files)
    _orlith_layers_allowed(allowed "${target}")
    list(APPEND checked "${target}")
    string(APPEND map "set(LAYERS_FILES_${target} [==[${files}]==])\n"
                      "set(LAYERS_ALLOWED_${target} [==[${allowed}]==])\n")
    list(APPEND allFiles ${files})
  endforeach()
  string(APPEND map "set(LAYERS_TARGETS [==[${checked}]==])\n"
                    "set(LAYERS_EXTRA_INCLUDES [==[${extraIncludes}]==])\n")
  set(mapFile "${CMAKE_BINARY_DIR}/layers/LayerMap.cmake")
  # Rewritten only when it changes, so a configure run alone does not rerun the check.
  file(WRITE "${mapFile}.new" "${map}")
  file(COPY_FILE "${mapFile}.new" "${mapFile}" ONLY_IF_DIFFERENT)
  set(stamp "${CMAKE_BINARY_DIR}/layers/checked.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DMAP=${mapFile}" "-DSTAMP=${stamp}" -P "${_orlith_layers_script}"
    DEPENDS "${mapFile}" "${_orlith_layers_script}" ${allFiles}
    COMMENT "Checking the includes of src/ against the libraries' declared dependencies"
    VERBATIM)
  add_custom_target(orlith_layers ALL DEPENDS "${stamp}")
endfunction()
