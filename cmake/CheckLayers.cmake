# cmake -DLAYERS_FILE=<build>/layers.cmake -DSOURCE_DIR=<source> -P CheckLayers.cmake
# Fails when a file of the application belongs to no library or to two, or
# when a file includes one of a library that its own does not link.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS_FILE})
set(failures 0)

foreach(layer IN LISTS LAYERS)
    foreach(file IN LISTS LAYER_${layer}_SOURCES)
        if(DEFINED OWNER_${file})
            message(SEND_ERROR "${file} is listed in both ${OWNER_${file}} and ${layer}")
            math(EXPR failures "${failures} + 1")
        endif()
        set(OWNER_${file} ${layer})
    endforeach()
endforeach()

file(GLOB_RECURSE application RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
    ${SOURCE_DIR}/search/*.cpp ${SOURCE_DIR}/search/*.h
    ${SOURCE_DIR}/download/*.cpp ${SOURCE_DIR}/download/*.h
    ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
    ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h
    ${SOURCE_DIR}/cli/*.cpp ${SOURCE_DIR}/cli/*.h)
foreach(file IN LISTS application)
    if(NOT DEFINED OWNER_${file})
        message(SEND_ERROR "${file} belongs to no library: add it to a source list")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

foreach(layer IN LISTS LAYERS)
    foreach(file IN LISTS LAYER_${layer}_SOURCES)
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
            if(DEFINED OWNER_${included})
                set(owner ${OWNER_${included}})
                if(NOT owner STREQUAL layer AND NOT owner IN_LIST LAYER_${layer}_BELOW)
                    message(SEND_ERROR "${file} (${layer}) includes ${included} of ${owner}, "
                                       "which ${layer} does not link")
                    math(EXPR failures "${failures} + 1")
                endif()
            elseif(EXISTS ${SOURCE_DIR}/${included})
                message(SEND_ERROR "${file} (${layer}) includes ${included}, which no library holds")
                math(EXPR failures "${failures} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} layer violation(s)")
endif()
list(LENGTH LAYERS count)
message(STATUS "layers hold: ${count} targets, no include reaches up")
