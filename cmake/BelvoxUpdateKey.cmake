# The public key the update check trusts can be chosen when Belvox is built:
#   -DBELVOX_UPDATE_PUBLIC_KEY=<32 bytes as 64 hex digits, or as 44 Base64 characters>
# belvox_update_key_initializer(VALUE OUT) turns such a value into a C array
# initializer ("0x22, 0xbd, ...") and stops the configuration on anything else.

set(_belvox_base64_alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")

function(_belvox_hex_to_initializer hex out)
    string(TOLOWER "${hex}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " list "${hex}")
    string(REGEX REPLACE ", $" "" list "${list}")
    set(${out} "${list}" PARENT_SCOPE)
endfunction()

# Four Base64 characters carry three bytes; the last group of a 32-byte key
# carries two and ends in "=".
function(_belvox_base64_to_hex text out)
    set(hex "")
    foreach(group RANGE 0 40 4)
        set(bits 0)
        foreach(offset RANGE 0 3)
            math(EXPR position "${group} + ${offset}")
            string(SUBSTRING "${text}" ${position} 1 character)
            if(character STREQUAL "=")
                set(value 0)
            else()
                string(FIND "${_belvox_base64_alphabet}" "${character}" value)
            endif()
            math(EXPR bits "(${bits} << 6) | ${value}")
        endforeach()
        foreach(shift 16 8 0)
            math(EXPR byte "(${bits} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
            string(SUBSTRING "${byte}" 2 -1 digits)
            string(LENGTH "${digits}" length)
            if(length EQUAL 1)
                set(digits "0${digits}")
            endif()
            string(APPEND hex "${digits}")
        endforeach()
    endforeach()
    string(SUBSTRING "${hex}" 0 64 hex) # the padding's byte
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(belvox_update_key_initializer value out)
    string(STRIP "${value}" value)
    if(value MATCHES "^[0-9A-Fa-f]+$")
        string(LENGTH "${value}" length)
        if(NOT length EQUAL 64)
            message(FATAL_ERROR "BELVOX_UPDATE_PUBLIC_KEY: ${length} hex digits given; "
                                "an Ed25519 public key is 32 bytes, 64 hex digits")
        endif()
        _belvox_hex_to_initializer("${value}" initializer)
    elseif(value MATCHES "^[A-Za-z0-9+/]+=*$")
        # The last character before "=" may only carry bits that belong to the
        # key, so every 32-byte key has exactly one spelling.
        string(REPEAT "[A-Za-z0-9+/]" 42 body)
        if(NOT value MATCHES "^${body}[AEIMQUYcgkosw048]=$")
            message(FATAL_ERROR "BELVOX_UPDATE_PUBLIC_KEY: \"${value}\" is not the Base64 form of "
                                "a 32-byte key (44 characters ending in one \"=\")")
        endif()
        _belvox_base64_to_hex("${value}" hex)
        _belvox_hex_to_initializer("${hex}" initializer)
    else()
        message(FATAL_ERROR "BELVOX_UPDATE_PUBLIC_KEY: \"${value}\" is neither 64 hex digits nor "
                            "44 Base64 characters")
    endif()
    set(${out} "${initializer}" PARENT_SCOPE)
endfunction()

# Script mode, for the tests: cmake -DKEY=... -P BelvoxUpdateKey.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    belvox_update_key_initializer("${KEY}" initializer)
    message("${initializer}")
    return()
endif()

set(BELVOX_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key the update check trusts: 64 hex digits or 44 Base64 characters; empty keeps the key in the source")
set(BELVOX_UPDATE_KEY_INITIALIZER "")
if(NOT BELVOX_UPDATE_PUBLIC_KEY STREQUAL "")
    belvox_update_key_initializer("${BELVOX_UPDATE_PUBLIC_KEY}" initializer)
    set(BELVOX_UPDATE_KEY_INITIALIZER "${initializer},")
    message(STATUS "Update check trusts the key given in BELVOX_UPDATE_PUBLIC_KEY")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/UpdatePublicKeyConfig.h.in
               ${CMAKE_BINARY_DIR}/generated/UpdatePublicKeyConfig.h @ONLY)
