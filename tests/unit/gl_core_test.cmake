# The frame pacing is observed where the engine presents and sleeps, and the
# icon where the platform would set it: these calls go through recording
# wrappers.
target_link_options(gl_core_test PRIVATE -Wl,--wrap=tpw_delay,--wrap=tpw_swap_buffers,--wrap=tpw_icon_set)
