# Flags shared by every target of the project.
add_library(corva_options INTERFACE)

target_compile_options(corva_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wnull-dereference)

option(CORVA_WERROR "Treat warnings as errors" OFF)
if(CORVA_WERROR)
    target_compile_options(corva_options INTERFACE -Werror)
endif()

# Comma-separated sanitizer list, e.g. address,undefined or thread.
set(CORVA_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(CORVA_SANITIZE)
    target_compile_options(corva_options INTERFACE -fsanitize=${CORVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(corva_options INTERFACE -fsanitize=${CORVA_SANITIZE})
endif()

target_compile_definitions(corva_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_KEYWORDS)
