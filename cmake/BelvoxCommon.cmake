# Settings shared by every target: language level, warnings as errors and the
# Qt defines that keep cross-thread connections explicit.
add_library(belvox_common INTERFACE)
target_compile_features(belvox_common INTERFACE cxx_std_20)
target_compile_options(belvox_common INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(belvox_common INTERFACE
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING)

if(BELVOX_SANITIZE)
    target_compile_options(belvox_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(belvox_common INTERFACE -fsanitize=address,undefined)
endif()
