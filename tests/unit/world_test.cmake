# Sounds played on this machine are recorded instead of mixed.
target_link_options(world_test PRIVATE -Wl,--wrap=tv_sound_play)
