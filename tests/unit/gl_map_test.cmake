# Map files for the tests are built with zlib; the compiled fixture map lives
# with the Tiled source it was made from.
target_link_libraries(gl_map_test PRIVATE ZLIB::ZLIB)
target_compile_definitions(gl_map_test PRIVATE TV_MAP_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/maps")
