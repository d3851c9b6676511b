# The data set is read from the source tree's res/ (the working directory).
target_compile_definitions(gl_data_test PRIVATE TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
