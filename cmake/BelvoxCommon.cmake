# Settings shared by every target: language level, warnings as errors and the
# Qt defines that keep cross-thread connections explicit.
add_library(belvox_common INTERFACE)
target_compile_features(belvox_common INTERFACE cxx_std_20)
target_compile_options(belvox_common INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(belvox_common INTERFACE
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING)

# BELVOX_SANITIZE: ON (or any true value) for AddressSanitizer with
# UndefinedBehaviorSanitizer, "thread" for ThreadSanitizer. The two cannot be
# combined in one build.
string(TOLOWER "${BELVOX_SANITIZE}" BELVOX_SANITIZE_KIND)
if(BELVOX_SANITIZE_KIND STREQUAL "thread")
    target_compile_options(belvox_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(belvox_common INTERFACE -fsanitize=thread)
elseif(BELVOX_SANITIZE)
    target_compile_options(belvox_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(belvox_common INTERFACE -fsanitize=address,undefined)
endif()

if(BELVOX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "BELVOX_FUZZ needs clang (CXX=clang++)")
    endif()
    target_compile_options(belvox_common INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(belvox_common INTERFACE -fsanitize=address,undefined)
endif()
