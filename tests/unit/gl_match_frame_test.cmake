# The match frame test reads its map, pictures and sprite files from
# match_fixture/ beside the test executables, and records the way back to
# the menus instead of re-executing itself.
add_custom_target(match_fixture_link COMMAND ${CMAKE_COMMAND} -E create_symlink
                  ${CMAKE_SOURCE_DIR}/tests/fixtures/match ${CMAKE_BINARY_DIR}/match_fixture)
add_dependencies(gl_match_frame_test match_fixture_link)
target_link_options(gl_match_frame_test PRIVATE -Wl,--wrap=_Z15restart_to_menuPKc)
