target_compile_definitions(thread_maps_test PRIVATE TV_SRC_DIR="${CMAKE_SOURCE_DIR}")
