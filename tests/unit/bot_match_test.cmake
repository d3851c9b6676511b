# Whole matches on the game's own map, through the simulator's runner; the
# map is read from res/ beside the test (the build's link to the source's).
target_link_libraries(bot_match_test PRIVATE rootbrawl_sim)
add_dependencies(bot_match_test res_link)
