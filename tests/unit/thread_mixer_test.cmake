include(${CMAKE_SOURCE_DIR}/tests/fixtures/audio/audio_test.cmake)
