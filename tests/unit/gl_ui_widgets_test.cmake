# The toolkit tests draw text with the game's own font.
target_compile_definitions(${name} PRIVATE UI_TEST_FONT="${CMAKE_SOURCE_DIR}/res/font.ttf"
                                           UI_TEST_SOURCE="${CMAKE_SOURCE_DIR}")
