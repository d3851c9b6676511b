# SDL_ttf 2.0 is the reference the text benchmark measures against; the font
# comes from the game's data set. Without SDL_ttf (a machine set up only to
# play) the benchmark is left out of the build instead of failing it.
pkg_check_modules(SDL_TTF IMPORTED_TARGET SDL_ttf)
if(SDL_TTF_FOUND)
  target_link_libraries(bench_${name} PRIVATE PkgConfig::SDL_TTF)
  target_compile_definitions(bench_${name} PRIVATE TV_SRC_DIR="${CMAKE_SOURCE_DIR}")
else()
  message(STATUS "SDL_ttf not found: bench_text is not built (tools/install-deps test)")
  set_target_properties(bench_${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
