# Checks, as part of every build, that each source of src/ includes only
# headers of its own layer or of the layers below it (the top CMakeLists.txt
# lists them). Run as
#   cmake -DSRC=<src folder> -DRULES=<rules file> -DSTAMP=<stamp file> -P check_layers.cmake
# The rules file sets hf_layer_<folder> to the folders that <folder> may
# include from, itself among them. A source in a folder without rules fails
# the check as well, so that a new folder is placed in the layering first.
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

if(faults)
  message(FATAL_ERROR "Includes against the layering (see the top CMakeLists.txt):\n${faults}")
endif()
file(TOUCH ${STAMP})
