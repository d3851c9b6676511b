// STUB: replaced by the widget toolkit.
#ifndef RB_UI_H
#define RB_UI_H
#include <stdint.h>
struct UiPaneList;
void ui_init(int32_t spacing);
void ui_events(UiPaneList *panes, int32_t draw);
#endif
