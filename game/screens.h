/* screens.h - fonts and the menu screens, built once at start-up. */
#ifndef RB_SCREENS_H
#define RB_SCREENS_H

/* Loads big_font and small_font from "<dir>/res/font.ttf"; 0, or -1 when the font is unusable. */
int screens_fonts_load(const char *exec_dir);
/* Builds every screen in order and fills the state pane table. */
void screens_build(void);

#endif
