# The map compiler benchmark links the compiler itself (and pugixml and zlib, for its reference).
target_link_libraries(bench_tvmap PRIVATE tvmap_lib)
