# The help pages and their stylesheet, compiled into the window library as
# resources under /help, so the program needs no help file beside it.
file(GLOB CORVA_HELP_FILES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/*.htm
    ${CMAKE_CURRENT_LIST_DIR}/*.css)
qt_add_resources(corva_app_ui "corva_help"
    PREFIX "/help"
    BASE ${CMAKE_CURRENT_LIST_DIR}
    FILES ${CORVA_HELP_FILES})
