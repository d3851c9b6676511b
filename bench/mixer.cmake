# SDL_mixer 1.2 is the reference the mixer benchmark measures against.
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
target_link_libraries(bench_${name} PRIVATE PkgConfig::SDL_MIXER)
target_compile_definitions(bench_${name} PRIVATE TV_AUDIO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/audio")
