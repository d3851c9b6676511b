# The map loading benchmark builds its map file and its reference with zlib.
target_link_libraries(bench_map PRIVATE ZLIB::ZLIB)
