/*
 * session.h - the narrow interface between the match and the network.
 *
 * The world never touches a socket: it asks who is connected, sends sounds
 * and the game over, and says when a step is done through these slots,
 * which the network fills on start-up and tests replace with fakes. With
 * empty slots the match runs alone (nobody connected, nothing sent). The
 * match defines session_ops (every slot empty) and player_input.
 *
 * Threads: player_input is written by the host's session threads and read
 * and cleared by the main thread, one atomic byte per flag. frame_done is
 * called on the main thread right after a world step; it must take what it
 * needs from the objects before it returns (the step does not run again
 * until the next frame), so the host's sender always sees one whole step.
 */
#ifndef RB_SESSION_H
#define RB_SESSION_H

#include <atomic>
#include <stdint.h>

struct GameWorld;

/* Button flags of one player on the host: a press sets a flag to 1, a release to 0. */
/* Numbered inputs of one player waiting for the host's steps (see PlayerInput). */
#define INPUT_QUEUE 128  /* waiting at most; a full queue drops what comes */
#define INPUT_BACKLOG 3  /* more than this waiting are taken at once */
#define INPUT_LEAD_MOST_MS 100 /* the most time steps may run ahead of or behind the inputs' frames */
struct QueuedInput {
    uint8_t pressed[4], released[4];
    uint32_t seq;
    uint32_t frame_ms; /* how long that machine's frame lasted */
};

/* The flags, and the queue of numbered inputs. A machine that numbers its
 * inputs (one a frame) has them applied one per host step, in order, as
 * its own frames had them: a button held for n of its frames is held for n
 * steps whatever clumps the link delivers them in, which is what lets that
 * machine predict its player. Each input is held for about as long as its
 * frame lasted: a step adds its own length to the lead and takes inputs
 * while the lead is at least half the next one's frame, taking each one's
 * frame off it. So a step that found none (a late frame) runs on the last
 * buttons and a later one takes two, and machines whose frames are a little
 * longer or shorter than the host's come out even. The lead stays within
 * INPUT_LEAD_MOST_MS; more than INPUT_BACKLOG waiting are taken at once. Plain inputs set the flags at once, as before. The
 * session thread fills the queue (tail), the main thread's step takes from
 * it (head); clearing the flags from the session thread also sets drop, and
 * the next step drops what was queued before the clear and clears the flags
 * again. */
struct PlayerInput {
    std::atomic<uint8_t> left, right, jump, action;
    /* The number of the last input applied (0: none, or a client that does
     * not number its inputs). */
    std::atomic<uint32_t> seq;
    QueuedInput queue[INPUT_QUEUE];
    std::atomic<uint32_t> queue_head, queue_tail;
    std::atomic<uint32_t> drop_to; /* the queue's tail when the flags were cleared */
    std::atomic<int32_t> lead_ms;  /* steps' time beyond the frames of the inputs taken (main thread) */
    std::atomic<uint8_t> drop;
};
/* Session thread: a numbered input joins the player's queue (0, or -1 when it is full). */
int32_t player_input_queue(PlayerInput *in, const uint8_t pressed[4], const uint8_t released[4], uint32_t seq,
                           uint32_t frame_ms);
/* Session thread: every flag cleared, and the queue emptied at the next step. */
void player_input_clear(PlayerInput *in);
/* Main thread, once per host step of the player, of step_ms: applies the
 * queued inputs that fall in it (see above). */
void player_input_take(PlayerInput *in, uint32_t step_ms);
extern PlayerInput player_input[4];

struct SessionOps {
    /* 1 and the name (64 bytes, NUL-terminated) when a connected client has this player number, else 0. */
    int32_t (*client_name)(int32_t player, char name[64]);
    /* Sends sound n to every connected client, the host's own connection included. */
    void (*sound_send)(int32_t n);
    /* Sends the game-over message (winner -1 for none) to every connected client. */
    void (*game_over_send)(int32_t winner, const char *name);
    /* A host world step is done: take the snapshot of the objects, wake the sender. */
    void (*frame_done)(const GameWorld *world);
    /* Every frame of a match, every machine: the four game buttons held now
     * (left, right, jump, action; 1 down, 0 up). The session compares them with
     * the previous frame and sends the presses and releases to the host. */
    void (*input_send)(const uint8_t down[4]);
    /* Every frame of a match, before the world step: a machine that does not
     * host sets the objects to what it draws (played-out states, its own
     * predicted player). */
    void (*frame_begin)(GameWorld *world);
    /* Every frame of a match, after the world is drawn: what the session
     * draws on top (the round trip to the host). */
    void (*overlay_draw)(GameWorld *world);
};
extern SessionOps session_ops;

#endif
