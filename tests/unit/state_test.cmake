# The state machine's frame is checked against a log of the calls it makes:
# drawing, presenting, the toolkit and the input grab are replaced by
# recording stand-ins (ui_events by its C++ symbol).
target_link_options(state_test PRIVATE
  -Wl,--wrap=tv_loop,--wrap=tv_render_begin,--wrap=tv_render_end
  -Wl,--wrap=tv_render_blend_enable,--wrap=tv_render_tint,--wrap=tpw_input_grab
  -Wl,--wrap=_Z9ui_eventsP10UiPaneListi)
