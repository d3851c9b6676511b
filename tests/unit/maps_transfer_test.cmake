target_compile_definitions(maps_transfer_test PRIVATE TV_SRC_DIR="${CMAKE_SOURCE_DIR}")
