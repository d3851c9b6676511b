# The map checks on the game's own maps through the simulator's runner: one
# run for the back yard (the test's default) and one per map under
# res/maps/, each told its map by MAP_CHECK. The maps are read from res/
# beside the test (the build's link to the source's).
target_link_libraries(map_check_test PRIVATE rootbrawl_sim)
add_dependencies(map_check_test res_link)
file(GLOB SHIPPED_MAPS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/maps/*.tvmz)
foreach(m ${SHIPPED_MAPS})
  get_filename_component(mname ${m} NAME_WE)
  add_test(NAME map_check_${mname} COMMAND map_check_test)
  set_tests_properties(map_check_${mname} PROPERTIES ENVIRONMENT "MAP_CHECK=res/maps/${mname}.tvmz")
endforeach()
