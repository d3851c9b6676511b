# Seeded matches through the simulator's runner on the game's own map (res/ beside the test).
target_link_libraries(bot_sim_test PRIVATE rootbrawl_sim)
add_dependencies(bot_sim_test res_link)
