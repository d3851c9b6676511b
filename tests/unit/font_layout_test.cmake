# The font file of the game's data set.
target_compile_definitions(font_layout_test PRIVATE TV_SRC_DIR="${CMAKE_SOURCE_DIR}")
