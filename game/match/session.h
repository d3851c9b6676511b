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
struct PlayerInput {
    std::atomic<uint8_t> left, right, jump, action;
    /* The number of the last input message applied (0: none, or a client
     * that does not number its inputs); stored after the flags it set. */
    std::atomic<uint32_t> seq;
};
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
