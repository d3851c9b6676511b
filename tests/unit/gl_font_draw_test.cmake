# The font file of the game's data set; glDrawArrays counted by a wrapper.
target_compile_definitions(gl_font_draw_test PRIVATE TV_SRC_DIR="${CMAKE_SOURCE_DIR}")
target_link_options(gl_font_draw_test PRIVATE -Wl,--wrap=glDrawArrays)
