# Checks, as part of every build, that each source of src/ includes only
# headers of its own layer or of the layers below it (the top CMakeLists.txt
# lists them), and that each library of src/ compiles only sources of its own
# folder. Run as
#   cmake -DSRC=<src folder> -DRULES=<rules file> [-DLISTED=<sources file> -DBUILD=<build folder>]
#         -DSTAMP=<stamp file> -P check_layers.cmake
# The rules file sets hf_layer_<folder> to the folders that <folder> may
# include from, itself among them. A source in a folder without rules fails
# the check as well, so that a new folder is placed in the layering first.
# The sources file sets hf_listed to "folder|target|source" entries (absolute
# paths): a source that is neither in the target's folder nor made in the
# build folder fails the check, since it would compile another folder's code
# into a library that may not include it.
cmake_minimum_required(VERSION 3.25)
include(${RULES})

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.hpp ${SRC}/*.inc ${SRC}/*.h)
set(faults "")
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(folder STREQUAL source)
    continue()  # a file at the top of src/ (the generated paths' template)
  endif()
  if(NOT DEFINED hf_layer_${folder})
    string(APPEND faults "src/${source}: the folder ${folder} has no place in the layering\n")
    continue()
  endif()
  file(STRINGS ${SRC}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" used "${header}")
    if(NOT IS_DIRECTORY ${SRC}/${used})
      continue()  # not a folder of src/ (a system or generated header)
    endif()
    if(NOT used IN_LIST hf_layer_${folder})
      list(JOIN hf_layer_${folder} ", " allowed)
      string(APPEND faults
        "src/${source} includes ${header}: ${folder} may include only from ${allowed}\n")
    endif()
  endforeach()
endforeach()

if(DEFINED LISTED)
  include(${LISTED})
  get_filename_component(root ${SRC} DIRECTORY)
  foreach(entry IN LISTS hf_listed)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 dir)
    list(GET entry 1 target)
    list(GET entry 2 source)
    string(FIND "${source}" "${dir}/" own)
    string(FIND "${source}" "${BUILD}/" made)
    if(NOT own EQUAL 0 AND NOT made EQUAL 0)
      file(RELATIVE_PATH dir_shown ${root} ${dir})
      file(RELATIVE_PATH source_shown ${root} ${source})
      string(APPEND faults "${dir_shown}/CMakeLists.txt: ${target} lists ${source_shown}, a source of another "
        "folder: a library compiles only its own folder's sources (move what both need to a folder below both)\n")
    endif()
  endforeach()
endif()

if(faults)
  message(FATAL_ERROR "Includes and sources against the layering (see the top CMakeLists.txt):\n${faults}")
endif()
file(TOUCH ${STAMP})
