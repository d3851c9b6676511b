# SDL_ttf 2.0 is the reference the text benchmark measures against; the font
# comes from the game's data set.
pkg_check_modules(SDL_TTF REQUIRED IMPORTED_TARGET SDL_ttf)
target_link_libraries(bench_${name} PRIVATE PkgConfig::SDL_TTF)
target_compile_definitions(bench_${name} PRIVATE TV_SRC_DIR="${CMAKE_SOURCE_DIR}")
