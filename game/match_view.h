/*
 * match_view.h - what a player sees over the match besides the world: the
 * names under the health bars, the view of a player who is out (or never
 * had a character), and the box Escape opens before leaving.
 *
 * Main thread only. It changes nothing in the world, the session or the
 * rules: it picks what the camera follows, draws over the frame, and
 * filters the local keys the match reads.
 */
#ifndef RB_MATCH_VIEW_H
#define RB_MATCH_VIEW_H

#include <stdint.h>

struct GameWorld;

/* Start-up, after the fonts: fills the match's view slots (match_view). */
void match_view_install(void);

/* What the view shows now (tests, probes). */
struct MatchViewState {
    int32_t watching;   /* 1 while the own character is out or there is none */
    int32_t target;     /* the object the camera follows while watching, or -1 */
    int32_t leave_box;  /* 1 while "Leave the match?" is up */
    const char *line;   /* the bottom line ("" when none) */
};
MatchViewState match_view_state(void);

/* The text under player p's health bar ("" when none): the name, "CPU" for a computer. */
const char *match_view_bar_name(int32_t p);

#endif
