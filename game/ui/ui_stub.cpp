// STUB: replaced by the widget toolkit.
#include "ui.h"
#include "torvid.h"
void ui_init(int32_t) { tv_input_unicode(1); }
void ui_events(UiPaneList *, int32_t) {}
