# `format` rewrites the sources, `format-check` fails on any difference. The
# file list lives in scripts/format-check.sh, which CI calls without a build;
# naming the folders here makes the targets cover every one of them.
find_program(CLANG_FORMAT_EXE NAMES clang-format-14 clang-format)
if(CLANG_FORMAT_EXE)
    set(CORVA_FORMAT_SCRIPT ${CMAKE_COMMAND} -E env CLANG_FORMAT=${CLANG_FORMAT_EXE}
        bash ${CMAKE_SOURCE_DIR}/scripts/format-check.sh)
    add_custom_target(format COMMAND ${CORVA_FORMAT_SCRIPT} --fix src tests bench
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} USES_TERMINAL)
    add_custom_target(format-check COMMAND ${CORVA_FORMAT_SCRIPT} src tests bench
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} USES_TERMINAL)
endif()
