# cmake -DLAYERS_FILE=<build>/layers.cmake -DSOURCE_DIR=<source>/src -P CheckLayers.cmake
# A file's library is the first folder of its path under src/. Fails when a
# folder belongs to no library, when a file includes one of a library that its
# own does not link, or when there are no files at all: a check that finds
# nothing to check must not pass.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS_FILE})
set(failures 0)

foreach(layer IN LISTS LAYERS)
    set(OWNER_FOLDER_${LAYER_${layer}_FOLDER} ${layer})
endforeach()

# The library that holds a path relative to src/, or "" when no library does.
function(owner_of path out)
    string(REGEX REPLACE "/.*$" "" folder "${path}")
    if(path MATCHES "/" AND DEFINED OWNER_FOLDER_${folder})
        set(${out} ${OWNER_FOLDER_${folder}} PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no sources under ${SOURCE_DIR}: nothing was checked")
endif()

foreach(file IN LISTS files)
    owner_of(${file} layer)
    if(layer STREQUAL "")
        message(SEND_ERROR "${file} sits in a folder of no library")
        math(EXPR failures "${failures} + 1")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
        if(NOT EXISTS ${SOURCE_DIR}/${included})
            continue()
        endif()
        owner_of(${included} owner)
        if(owner STREQUAL "")
            message(SEND_ERROR "${file} (${layer}) includes ${included}, which no library holds")
            math(EXPR failures "${failures} + 1")
        elseif(NOT owner STREQUAL layer AND NOT owner IN_LIST LAYER_${layer}_BELOW)
            message(SEND_ERROR "${file} (${layer}) includes ${included} of ${owner}, "
                               "which ${layer} does not link")
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} layer violation(s)")
endif()
list(LENGTH LAYERS layers)
message(STATUS "layers hold: ${count} files in ${layers} targets, no include reaches up")
