# The reader's allocations are tracked through wrappers (a refused file must
# leave nothing allocated); the map files are built with zlib.
target_link_options(map_file_test PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free)
target_link_libraries(map_file_test PRIVATE ZLIB::ZLIB)
target_compile_definitions(map_file_test PRIVATE TV_MAP_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/maps")
