# The computer players' benchmark plays on the real map through the simulator's runner.
target_link_libraries(bench_bot PRIVATE rootbrawl_sim)
add_dependencies(bench_bot res_link)
