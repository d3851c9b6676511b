/*
 * ui.h - the game's retained-mode widget toolkit.
 *
 * A screen is a list of panes; a pane is a coloured rectangle with a border
 * around one root widget, usually a vertical box. Once per frame the game
 * calls ui_events with the current screen's pane list: the toolkit reads the
 * engine's input state, turns it into toolkit events (keys for the focused
 * widget, mouse enter/leave/press/release/hold/wheel for the widgets under
 * the pointer) and draws the panes. Widgets report activation through
 * handlers registered on them with an event mask.
 *
 * Needs: the engine's input, render state, line/rectangle buffers, fonts and
 * text surfaces, tilesheets and tile buffers (torvid.h). Main thread only;
 * nothing is locked.
 *
 * Limits: one focus and one popup for the whole program; a widget must not
 * be destroyed from inside one of its own handlers (the message box is the
 * exception and takes care of it itself); labels keep the caller's text
 * pointer, which must stay alive.
 */
#ifndef RB_UI_H
#define RB_UI_H

#include <stdint.h>

#include "torvid.h"

typedef struct UiWidget UiWidget;

/* ------------------------------------------------------------ events */

/* A type is a category in the high bits and a kind in the low byte; a
 * handler receives the types whose every bit is in its mask. */
#define UI_EVENT_KEY_DOWN 0x101u
#define UI_EVENT_KEY_UP 0x102u
#define UI_EVENT_MOUSE_ENTER 0x201u
#define UI_EVENT_MOUSE_LEAVE 0x202u
#define UI_EVENT_MOUSE_UP 0x204u
#define UI_EVENT_MOUSE_DOWN 0x208u
#define UI_EVENT_MOUSE_HELD 0x210u
#define UI_EVENT_MOUSE_WHEEL 0x220u
#define UI_EVENT_BUTTONS 0x801u
#define UI_EVENT_UI_TICK 0x1001u
#define UI_EVENT_ACTIVATE 0x1002u
#define UI_EVENT_MOUSE_STATE 0x10ffu

#define UI_MASK_KEYS 0x1ffu  /* every keyboard event */
#define UI_MASK_MOUSE 0x2ffu /* every mouse event */
#define UI_MASK_BOX 0x12ffu  /* mouse events and the tick */

/* Modifier bits of UiKeyEvent. */
#define UI_MOD_LCTRL 0x01u
#define UI_MOD_RCTRL 0x02u
#define UI_MOD_LSHIFT 0x04u
#define UI_MOD_RSHIFT 0x08u
#define UI_MOD_LALT 0x10u
#define UI_MOD_RALT 0x20u
#define UI_MOD_LSUPER 0x40u
#define UI_MOD_RSUPER 0x80u

/* Mouse button bits of UiMouseEvent. */
#define UI_MOUSE_LEFT 0x01u
#define UI_MOUSE_RIGHT 0x04u

typedef struct UiKeyEvent {
    uint32_t character; /* translated character, 0 when none */
    uint8_t modifiers;  /* UI_MOD_* bits held */
    uint32_t key;       /* the engine's raw key code */
} UiKeyEvent;

typedef struct UiMouseEvent {
    uint32_t x, y;
    uint8_t buttons; /* UI_MOUSE_LEFT, UI_MOUSE_RIGHT */
    int32_t wheel;   /* steps since the last frame: -1 per step up, +1 per step down */
} UiMouseEvent;

/* The data passed with every event: one pointer to the record of the
 * event's category (null for events that carry nothing). */
typedef struct UiEvent {
    union {
        const UiKeyEvent *key;     /* KEY_DOWN, KEY_UP */
        const UiMouseEvent *mouse; /* mouse events, UI_TICK, MOUSE_STATE */
        const KeyState *buttons;   /* BUTTONS */
        const void *data;
    };
} UiEvent;

/* A handler: (widget, or null for global handlers; type; event data). */
typedef void (*UiHandlerFunc)(UiWidget *widget, uint32_t type, const UiEvent *event);

typedef struct UiHandler {
    UiHandlerFunc fn; /* null once removed while a send was running */
    uint32_t mask;
    struct UiHandler *next;
} UiHandler;

typedef struct UiEventTable {
    void (*add)(UiWidget *w, UiHandlerFunc fn, uint32_t mask);
    void (*remove)(UiWidget *w, UiHandlerFunc fn, uint32_t mask);
    void (*send)(UiWidget *w, uint32_t type, const UiEvent *event);
    UiHandler *handlers; /* oldest first */
    int32_t sending;     /* nesting depth of send; removals meanwhile are deferred */
    int32_t removed;     /* handlers were marked removed during a send */
} UiEventTable;

/* ------------------------------------------------------------ widgets */

/* Property values are one machine word: an integer or a pointer. */
typedef intptr_t UiProp;

#define UI_FLAG_ENABLED 0x01u
#define UI_FLAG_GREYED 0x02u /* drawn greyed though enabled */

struct UiWidget {
    void (*destroy)(UiWidget *w);
    void (*set_prop)(UiWidget *w, int32_t prop, UiProp value);
    UiProp (*get_prop)(UiWidget *w, int32_t prop);
    void (*resize)(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    /* In: the caller's proposal (-1 = unconstrained); out: the size wanted. */
    void (*request_size)(UiWidget *w, int32_t *width, int32_t *height);
    void (*render)(UiWidget *w);
    void *priv;
    UiEventTable *events; /* null for labels and progress bars */
    uint32_t x, y, w, h;  /* the rectangle last given by resize */
    uint8_t flags;        /* UI_FLAG_ENABLED: set at creation; UI_FLAG_GREYED */
};

/* Property numbers, per kind. */
enum {
    UI_LABEL_FONT = 0,
    UI_LABEL_SURFACE = 1,
    UI_LABEL_TEXT = 2,

    UI_BUTTON_CHILD = 0,
    UI_BUTTON_PRESSED = 1,
    UI_BUTTON_OUTLINE = 2,
    UI_BUTTON_PRESSED_LINES = 3,

    UI_ENTRY_FONT = 0,
    UI_ENTRY_SURFACE = 1,
    UI_ENTRY_TEXT = 6,

    UI_CHECKBOX_TICKED = 0,
    UI_CHECKBOX_BOX = 1,
    UI_CHECKBOX_CROSS = 2,

    UI_PROGRESS_FONT = 0,
    UI_PROGRESS_SURFACE = 1,
    UI_PROGRESS_VALUE = 4,
    UI_PROGRESS_TEXT = 5,

    UI_SLIDER_VALUE = 3,
    UI_SLIDER_STEPS = 4,

    UI_IMAGE_SHEET = 0,
    UI_IMAGE_TILES = 1,
    UI_IMAGE_WIDTH = 3,
    UI_IMAGE_HEIGHT = 4,

    UI_LISTBOX_FONT = 0,
    UI_LISTBOX_COUNT = 5,
    UI_LISTBOX_TOP = 6,
    UI_LISTBOX_SELECTED = 7,

    UI_BOX_CHILDREN = 0,
    UI_BOX_COUNT = 1
};

/* A box's child list node (read through UI_BOX_CHILDREN). */
typedef struct UiBoxChild {
    UiWidget *child;
    int32_t expand;
    struct UiBoxChild *next;
} UiBoxChild;

/* ------------------------------------------------------------ panes */

typedef struct UiPane {
    uint32_t x, y, w, h;
    uint8_t r, g, b, a;     /* background; 0, 0, 0, 255 at creation */
    LineBuffer *border;     /* 4 lines of width 2 */
    RectBuffer *background; /* 1 rectangle */
    UiWidget *root;         /* borrowed */
} UiPane;

typedef struct UiPaneList {
    UiPane *pane;
    struct UiPaneList *next;
} UiPaneList;

/* ------------------------------------------------------------ toolkit */

/* Sets the spacing, clears focus, previous mouse and popup, turns on key characters. */
void ui_init(int32_t spacing);
/* One frame: routes input to the panes (or the popup) and draws them when draw is non-zero. */
void ui_events(UiPaneList *panes, int32_t draw);
/* The global spacing in pixels. */
int32_t ui_spacing(void);
/* Gives the keyboard focus to a widget (null: none). */
void ui_focus_set(UiWidget *w);
/* The widget holding the keyboard focus, or null. */
UiWidget *ui_focus_get(void);
/* Shows a pane as the modal popup; null hides it. */
void ui_popup_set(UiPane *pane);
/* The popup pane, or null. */
UiPane *ui_popup_get(void);

/* Appends a global handler. */
void ui_event_global_add(UiHandlerFunc fn, uint32_t mask);
/* Removes the first global handler with fn whose mask shares a bit with mask. */
void ui_event_global_remove(UiHandlerFunc fn, uint32_t mask);
/* Calls the matching global handlers in order; stops after one that changed the list. */
void ui_event_global_send(uint32_t type, const UiEvent *event);

/* Adds a handler to a widget's table (nothing for a widget without one). */
void ui_widget_handler_add(UiWidget *w, UiHandlerFunc fn, uint32_t mask);
/* Removes a handler from a widget's table. */
void ui_widget_handler_remove(UiWidget *w, UiHandlerFunc fn, uint32_t mask);
/* Sends an event through a widget's table (nothing for a widget without one). */
void ui_widget_send(UiWidget *w, uint32_t type, const UiEvent *event);
/* Sets or clears the enabled bit. A disabled widget takes no input, shows no
 * hover look and is drawn greyed, with everything it holds. */
void ui_widget_enable(UiWidget *w, int32_t enabled);
/* Draws a widget greyed while it still takes input (an action that works
 * but is not yet what a player is likely to want); 0 undoes it. */
void ui_widget_grey(UiWidget *w, int32_t greyed);
/* Destroys a widget through its destroy slot (null is accepted). */
void ui_widget_destroy(UiWidget *w);

/* New pane laid out at once (background 0, 0, 0, 255); null on failure. */
UiPane *ui_pane_new(uint32_t x, uint32_t y, uint32_t w, uint32_t h, UiWidget *root);
/* Moves the pane, its background and border, and lays the root out inside. */
void ui_pane_resize(UiPane *pane, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
/* Replaces the root and lays it out. */
void ui_pane_set_root(UiPane *pane, UiWidget *root);
/* Draws background, border and root. */
void ui_pane_render(UiPane *pane);
/* Draws every pane of a list in order. */
void ui_pane_list_render(UiPaneList *list);
/* Frees the pane's buffers and record, not its root. */
void ui_pane_free(UiPane *pane);

/* New empty vertical box; null on failure. */
UiWidget *ui_vbox_new(void);
/* New empty horizontal box; null on failure. */
UiWidget *ui_hbox_new(void);
/* Appends a child (expand: takes a share of the free space) and lays the box out. */
void ui_vbox_add_child(UiWidget *box, UiWidget *child, int32_t expand);
/* Removes the first node holding child and lays the box out. */
void ui_vbox_remove_child(UiWidget *box, UiWidget *child);
/* Appends a child to a horizontal box and lays it out. */
void ui_hbox_add_child(UiWidget *box, UiWidget *child, int32_t expand);
/* Removes a child from a horizontal box and lays it out. */
void ui_hbox_remove_child(UiWidget *box, UiWidget *child);

/* ------------------------------------------------------------ catalogue */

/* Text wrapped to its width and centred; keeps the text pointer. */
UiWidget *ui_label_new(Font *font, const char *text);
/* Button around a child widget (not owned). */
UiWidget *ui_button_new(UiWidget *child);
/* Button around its own label. */
UiWidget *ui_button_label_new(Font *font, const char *text);
/* One-line text entry (append and delete at the end). */
UiWidget *ui_entry_new(Font *font);
/* 8 x 8 tick box. */
UiWidget *ui_checkbox_new(void);
/* Progress bar 0..100 with its percentage. */
UiWidget *ui_progressbar_new(Font *font);
/* Slider with the given number of steps. */
UiWidget *ui_slider_new(int32_t steps);
/* Empty picture of iw x ih on a fresh tilesheet of the given texture format. */
UiWidget *ui_imageview_new(int32_t iw, int32_t ih, int32_t format);
/* Picture loaded from an image file. */
UiWidget *ui_imageview_load(const char *path, int32_t iw, int32_t ih, int32_t format);
/* Empty spacer of 0 x 0. */
UiWidget *ui_spacer_new(void);
/* Empty spacer asking for w x h. */
UiWidget *ui_spacer_sized_new(int32_t w, int32_t h);
/* Scrolling list of text lines with one selection. */
UiWidget *ui_listbox_new(Font *font);

/* Appends a line (cut to 127 bytes). */
void ui_listbox_add(UiWidget *lb, const char *text);
/* Removes every line. */
void ui_listbox_clear(UiWidget *lb);
/* Removes line index (nothing when there is none); the selection stays on its line, or none when that was it. */
void ui_listbox_remove(UiWidget *lb, int32_t index);
/* Text of line index (past the end: the last); null for an empty list. */
const char *ui_listbox_get(UiWidget *lb, int32_t index);
/* Replaces the text of a line chosen as by ui_listbox_get. */
void ui_listbox_set(UiWidget *lb, int32_t index, const char *text);
/* Index of the first line equal to text, or -1. */
int32_t ui_listbox_index_of(UiWidget *lb, const char *text);
/* Scrolls so that line top is first (-1: to the end), never past the last full view. */
void ui_listbox_scroll(UiWidget *lb, int32_t top);
/* Lends a line (chosen as by ui_listbox_get) a picture drawn at its left: tile 0 of
 * the buffer, drawn width x height pixels (the list moves it); null: none. */
void ui_listbox_picture_set(UiWidget *lb, int32_t index, TileBuffer *picture, int32_t width, int32_t height);
/* Sets a line's right-hand column text (cut to 63 bytes; null or empty: none). */
void ui_listbox_aside_set(UiWidget *lb, int32_t index, const char *text);
/* Starts every line's text this many pixels further right (room for pictures). */
void ui_listbox_indent_set(UiWidget *lb, int32_t pixels);
/* A greyed note under the last line, shown while there is room (null or empty: none). */
void ui_listbox_note_set(UiWidget *lb, const char *text);

/* Shows a modal 256 x 128 box with a text and a button (null: "Ok"), replacing any other. */
void ui_messagebox(Font *font, const char *text, const char *button_text);
/* The message box button's handler: hides the popup. */
void ui_messagebox_close(UiWidget *w, uint32_t type, const UiEvent *event);

#endif
