# The layer check: a file's library is the folder it sits in under src/, and a
# file includes only files of its own library and of the belvox libraries it
# links, directly or through another. So no library reaches up into one above
# it, and there is no include cycle between them.

# The belvox libraries that target links, directly or through another.
function(belvox_libraries_below target out)
    set(found)
    get_target_property(direct ${target} LINK_LIBRARIES)
    foreach(library IN LISTS direct)
        if(library MATCHES "^belvox_" AND TARGET ${library} AND NOT library STREQUAL "belvox_common")
            belvox_libraries_below(${library} further)
            list(APPEND found ${library} ${further})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Writes, for each target named, its folder under src/ and the libraries below
# it to layers.cmake in the build tree, and adds the layer_includes test.
function(belvox_add_layer_check)
    set(content "set(LAYERS \"${ARGN}\")\n")
    foreach(target IN LISTS ARGN)
        get_target_property(directory ${target} SOURCE_DIR)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${directory})
        belvox_libraries_below(${target} below)
        string(APPEND content "set(LAYER_${target}_FOLDER \"${folder}\")\n")
        string(APPEND content "set(LAYER_${target}_BELOW \"${below}\")\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/layers.cmake "${content}")
    add_test(NAME layer_includes
             COMMAND ${CMAKE_COMMAND} -DLAYERS_FILE=${CMAKE_BINARY_DIR}/layers.cmake
                     -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
endfunction()
