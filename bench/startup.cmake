# The start-up benchmark times its own engine start-up (the first present is
# seen through a wrapper) against a bare SDL + OpenGL reference program.
target_link_options(bench_startup PRIVATE -Wl,--wrap=tpw_swap_buffers)
add_executable(startup_ref ${CMAKE_CURRENT_SOURCE_DIR}/startup_ref.c)
target_link_libraries(startup_ref PRIVATE PkgConfig::SDL OpenGL::GL)
target_compile_definitions(startup_ref PRIVATE NO_SDL_GLEXT)
add_dependencies(bench_startup startup_ref)
