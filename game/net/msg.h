/*
 * msg.h - the byte layouts of the lobby datagram and the session messages,
 * and the pure handling both sides build on (no sockets, no screens).
 *
 * Every message is a fixed little-endian record written and read field by
 * field at fixed offsets, never by copying a struct. A session message
 * starts with a 4-byte header (type, size of the whole message); no message
 * is larger than 512 bytes. The lobby announcement is a 68-byte datagram of
 * type 0 on its own UDP socket.
 *
 * Here too: the framing of a byte stream into messages (MsgAssembler), the
 * names carried in 64-byte fields, the press/release coding of the four
 * game buttons, the world-state records, the join-list lines, and the
 * client's dispatch of one message to its handlers. The fuzz targets drive
 * these functions over raw bytes.
 */
#ifndef RB_MSG_H
#define RB_MSG_H

#include <stddef.h>
#include <stdint.h>

struct WorldObject;

enum MsgType : uint16_t {
    MSG_ANNOUNCE = 0,
    MSG_PLAYER = 1,
    MSG_START = 2,
    MSG_STATE = 3,
    MSG_SOUND = 4,
    MSG_INPUT = 5,
    MSG_GAME_OVER = 6,
    /* Beyond the six of the first release; sent only to a peer that said hello. */
    MSG_HELLO = 7,
    MSG_KEEPALIVE = 8,
    MSG_ROUND_INFO = 9,
    MSG_STANDING = 10,
    MSG_PLAYER_LEFT = 11,
    MSG_TO_LOBBY = 12
};

#define MSG_HEADER_SIZE 4
#define MSG_MAX_SIZE 512
#define MSG_NAME_SIZE 64
#define MSG_ANNOUNCE_SIZE 68
#define MSG_PLAYER_SIZE 72
#define MSG_START_SIZE 8
#define MSG_SOUND_SIZE 6
#define MSG_INPUT_SIZE 12
#define MSG_GAME_OVER_SIZE 72
#define MSG_STATE_RECORD_SIZE 10
#define MSG_STATE_MAX_RECORDS ((MSG_MAX_SIZE - MSG_HEADER_SIZE) / MSG_STATE_RECORD_SIZE) /* 50 */

/* Buttons in the order of the input message. */
enum { BUTTON_LEFT = 0, BUTTON_RIGHT = 1, BUTTON_JUMP = 2, BUTTON_ACTION = 3, BUTTON_COUNT = 4 };

/* Little-endian fields. */
void put_u16(uint8_t *p, uint16_t v);
void put_i32(uint8_t *p, int32_t v);
uint16_t get_u16(const uint8_t *p);
int32_t get_i32(const uint8_t *p);

/* Type and size of a message from its first 4 bytes. */
uint16_t msg_type(const uint8_t *msg);
uint16_t msg_size(const uint8_t *msg);

/* Writers: each fills the whole message, header included, and returns its size. */
int32_t msg_player_encode(uint8_t out[MSG_PLAYER_SIZE], int32_t player, const char *name);
int32_t msg_start_encode(uint8_t out[MSG_START_SIZE], int32_t player);
int32_t msg_sound_encode(uint8_t out[MSG_SOUND_SIZE], uint16_t sound);
int32_t msg_input_encode(uint8_t out[MSG_INPUT_SIZE], const uint8_t pressed[BUTTON_COUNT],
                         const uint8_t released[BUTTON_COUNT]);
int32_t msg_game_over_encode(uint8_t out[MSG_GAME_OVER_SIZE], int32_t winner, const char *name);
int32_t msg_announce_encode(uint8_t out[MSG_ANNOUNCE_SIZE], const char *name);
/* MSG_STATE for the first min(count, 50) objects; out holds MSG_MAX_SIZE bytes. */
int32_t msg_state_encode(uint8_t out[MSG_MAX_SIZE], const WorldObject *objects, int32_t count);

/* Readers: 0 and the fields, or -1 when the message is shorter than its layout. */
int32_t msg_player_decode(const uint8_t *msg, int32_t size, int32_t *player, char name[MSG_NAME_SIZE]);
int32_t msg_start_decode(const uint8_t *msg, int32_t size, int32_t *player);
int32_t msg_sound_decode(const uint8_t *msg, int32_t size, int32_t *sound); /* the low byte */
int32_t msg_input_decode(const uint8_t *msg, int32_t size, uint8_t pressed[BUTTON_COUNT],
                         uint8_t released[BUTTON_COUNT]);
int32_t msg_game_over_decode(const uint8_t *msg, int32_t size, int32_t *winner, char name[MSG_NAME_SIZE]);
/* Copies the whole records a MSG_STATE holds into the existing objects, in
 * order; records beyond the object count are ignored. Returns the number applied. */
int32_t msg_state_apply(const uint8_t *msg, int32_t size, WorldObject *objects, int32_t count);

/* Text of a name field: it ends at the first NUL, at the end of the bytes
 * that arrived (avail), or after max bytes, whichever comes first. */
void msg_name_get(const uint8_t *field, size_t avail, size_t max, char *out);

/* ------------------------------------------------------------ framing */

/* Collects one message from a stream. Feeding exactly msg_asm_want bytes at a
 * time never reads past the end of a message. */
struct MsgAssembler {
    uint8_t buf[MSG_MAX_SIZE];
    uint32_t have;
};
enum { MSG_ASM_MORE = 0, MSG_ASM_DONE = 1, MSG_ASM_BAD = -1 };
/* Bytes still missing from the current message (the header first). */
uint32_t msg_asm_want(const MsgAssembler *a);
/* Takes n <= want bytes. DONE: buf holds a whole message (the next feed starts
 * a new one); BAD: the header names a size below 4 or above 512, which cannot
 * be skipped on a stream. */
int32_t msg_asm_feed(MsgAssembler *a, const uint8_t *data, uint32_t n);
void msg_asm_reset(MsgAssembler *a);

/* ------------------------------------------------------------ buttons */

/* The previous frame's state of the four buttons. */
struct InputTracker {
    uint8_t prev[BUTTON_COUNT];
};
/* For each button: a change sets pressed := down, released := 1 - down; no change gives 0, 0. */
void input_track(InputTracker *t, const uint8_t down[BUTTON_COUNT], uint8_t pressed[BUTTON_COUNT],
                 uint8_t released[BUTTON_COUNT]);

/* ------------------------------------------------------------ join list */

/* Addresses are IPv4 addresses as the value of their four network-order bytes
 * read as a little-endian integer: 192.168.1.5 is 83994816. */
uint32_t net_addr_from_bytes(const uint8_t b[4]);
void net_addr_to_bytes(uint32_t addr, uint8_t b[4]);

#define LOBBY_LINE_MAX 128
/* "%lu: %s's game". */
void lobby_line_format(char out[LOBBY_LINE_MAX], uint32_t addr, const char *name);

/* Most games the join list shows; announcements of further new hosts are
 * ignored until a line is free again. */
#define LOBBY_GAMES_MAX 64
/* A game not heard for this long leaves the join list (hosts announce every
 * 100 ms), so spoofed announcements cannot hold its lines for good. */
#define LOBBY_GAME_TIMEOUT_MS 3000

/* The join list as lines of text (the screen's list box, or a test's vector). */
struct LobbyList {
    void *ctx;
    int32_t (*count)(void *ctx);
    const char *(*get)(void *ctx, int32_t index);
    void (*set)(void *ctx, int32_t index, const char *text);
    void (*add)(void *ctx, const char *text);
    /* The line whose leading number is addr, or -1; when null the lines are searched. */
    int32_t (*find)(void *ctx, uint32_t addr);
    /* Takes a line off; the lines after it move up by one (for lobby_expire). */
    void (*remove)(void *ctx, int32_t index);
};
/* One received datagram of n bytes from addr: a type-0 announcement lists its
 * sender once (a line whose leading number is the address), rewriting a line
 * that says "Unknown"; a new sender is listed only while fewer than
 * LOBBY_GAMES_MAX lines exist. Returns the sender's line when the datagram
 * was an announcement and the sender is listed, else -1. */
int32_t lobby_datagram(const uint8_t *data, size_t n, uint32_t addr, const LobbyList *list);
/* Takes off every line i whose game was last heard (heard[i], ms) more than
 * LOBBY_GAME_TIMEOUT_MS before now; heard[] moves up with the lines. */
void lobby_expire(const LobbyList *list, uint32_t heard[LOBBY_GAMES_MAX], uint32_t now);

/* ------------------------------------------------------------ prediction and round trip (feature bit 2) */

/* Sent only between peers whose HELLO carries NET_FEATURE_INPUT_SEQ; a peer
 * without it never sees them (and would ignore them).
 * - MSG_INPUT_SEQ, client -> host, instead of MSG_INPUT: the same eight
 *   button bytes, then the input's number (u32, 1, 2, ... per frame), the
 *   length of the frame it belongs to (u16 ms), 2 bytes zero. The host
 *   applies them in order, each for about as long as its frame lasted.
 * - MSG_STATE_INFO, host -> client, right before each MSG_STATE: the host's
 *   clock when the state was taken (u32 ms), the number of the last input of
 *   the receiver's player that the step used (u32), how much more time the
 *   host's steps of that player have run than the frames of the inputs they
 *   took (i16 ms, negative when less), how long the player stays busy (u16
 *   ms), the player's exact position and speeds (4 x i32: x, y in 1/1000
 *   px, vx, vy in px/s), its facing (u8: 0 left, 1 right), flags (u8,
 *   STATE_INFO_*), 2 bytes zero.
 * - MSG_PING, client -> host: a token (u32, the sender's clock) and the
 *   round trip the sender measured last (u16 ms, 0xffff unknown), 2 bytes zero.
 * - MSG_PONG, host -> client: the token of a ping, at once. */
enum : uint16_t { MSG_INPUT_SEQ = 24, MSG_STATE_INFO = 25, MSG_PING = 26, MSG_PONG = 27 };
#define MSG_INPUT_SEQ_SIZE 20
#define MSG_STATE_INFO_SIZE 36
#define MSG_PING_SIZE 12
#define MSG_PONG_SIZE 8
#define RTT_UNKNOWN 0xffffu

enum { STATE_INFO_JUMP = 1, STATE_INFO_HOLDING = 2, STATE_INFO_NO_PLAYER = 4 };
/* What MSG_STATE_INFO carries. */
struct StateInfo {
    uint32_t host_ms;
    uint32_t input_seq;
    int16_t lead_ms;
    uint16_t busy_ms;
    int32_t x, y, vx, vy;
    uint8_t facing, flags;
};

int32_t msg_input_seq_encode(uint8_t out[MSG_INPUT_SEQ_SIZE], const uint8_t pressed[BUTTON_COUNT],
                             const uint8_t released[BUTTON_COUNT], uint32_t seq, uint16_t frame_ms);
int32_t msg_input_seq_decode(const uint8_t *msg, int32_t size, uint8_t pressed[BUTTON_COUNT],
                             uint8_t released[BUTTON_COUNT], uint32_t *seq, uint16_t *frame_ms);
int32_t msg_state_info_encode(uint8_t out[MSG_STATE_INFO_SIZE], const StateInfo *info);
int32_t msg_state_info_decode(const uint8_t *msg, int32_t size, StateInfo *info);
int32_t msg_ping_encode(uint8_t out[MSG_PING_SIZE], uint32_t token, uint16_t rtt_ms);
int32_t msg_ping_decode(const uint8_t *msg, int32_t size, uint32_t *token, uint16_t *rtt_ms);
int32_t msg_pong_encode(uint8_t out[MSG_PONG_SIZE], uint32_t token);
int32_t msg_pong_decode(const uint8_t *msg, int32_t size, uint32_t *token);

/* ------------------------------------------------------------ client */

/* What a client does with the messages it understands. */
struct RoundInfo;
struct StandingRecord;
struct ClientSink {
    void (*player)(int32_t player, const char *name);   /* lobby: a player-list entry */
    void (*start)(int32_t player);                      /* lobby, between rounds: a round starts */
    void (*sound)(int32_t sound);                       /* match: 0-6 */
    void (*game_over)(int32_t winner, const char *name); /* match: winner 0-3 or -1 */
    void (*state)(const uint8_t *msg, int32_t size);    /* match: a world state */
    void (*hello)(uint32_t features);                   /* any time: the host's hello */
    void (*round_info)(const RoundInfo *info);          /* any time: the standings follow */
    void (*standing)(const StandingRecord *rec);        /* any time: one standings entry */
    void (*player_left)(int32_t player);                /* any time: a player's connection ended */
    void (*to_lobby)(void);                             /* between rounds: back to the players screen */
};
/* Highest player number a start message may carry. */
#define PLAYER_NUMBER_MAX 0xffff
/* Where a client is: which messages it takes. */
enum { CLIENT_LOBBY = 0, CLIENT_MATCH = 1, CLIENT_BETWEEN = 2 };
/* Dispatches one whole message as the client does in the players-in-game
 * screen (CLIENT_LOBBY), during a match (CLIENT_MATCH) or on the game-over
 * screen of a host that plays rounds (CLIENT_BETWEEN); anything else is
 * ignored. */
void client_message(int32_t phase, const uint8_t *msg, int32_t size, const ClientSink *sink);


/* ------------------------------------------------------------ map choice and transfer */
/* The host's map reaches every machine: the host announces its choice (the
 * map's content digest, size and title); a client that holds the same
 * content answers ready, one that lacks it asks for it and receives it in
 * chunks, acknowledging what arrived, then answers ready or why it cannot
 * use it. Every message names the choice it belongs to (a serial the host
 * counts up), so chunks of an earlier choice are told apart. Sent only to
 * and by peers whose hello carried the map-transfer feature bit. */
enum : uint16_t {
    MSG_MAP_CHOICE = 16, /* host -> client: serial, size, digest, title */
    MSG_MAP_NEED = 17,   /* client -> host: serial; send me this map */
    MSG_MAP_CHUNK = 18,  /* host -> client: serial, offset, bytes */
    MSG_MAP_ACK = 19,    /* client -> host: serial, bytes received so far */
    MSG_MAP_READY = 20   /* client -> host: serial, result (MAP_READY_...) */
};
#define MSG_MAP_DIGEST_SIZE 32
#define MSG_MAP_CHOICE_SIZE 108
#define MSG_MAP_NEED_SIZE 8
#define MSG_MAP_CHUNK_HEADER 12
#define MSG_MAP_CHUNK_MAX (MSG_MAX_SIZE - MSG_MAP_CHUNK_HEADER) /* 500 bytes of map per chunk */
#define MSG_MAP_ACK_SIZE 12
#define MSG_MAP_READY_SIZE 12
/* What a client answers about a choice. */
enum { MAP_READY_OK = 0, MAP_READY_DAMAGED = 1, MAP_READY_TOO_LARGE = 2, MAP_READY_UNUSABLE = 3 };

struct MsgMapChoice {
    uint32_t serial;
    uint32_t size; /* bytes of the map with every file it names */
    uint8_t digest[MSG_MAP_DIGEST_SIZE];
    char title[MSG_NAME_SIZE];
};
void put_u32(uint8_t *p, uint32_t v);
uint32_t get_u32(const uint8_t *p);
int32_t msg_map_choice_encode(uint8_t out[MSG_MAP_CHOICE_SIZE], const MsgMapChoice *c);
/* A chunk of n <= MSG_MAP_CHUNK_MAX bytes at offset; returns its size. */
int32_t msg_map_chunk_encode(uint8_t out[MSG_MAX_SIZE], uint32_t serial, uint32_t offset, const uint8_t *data,
                             uint32_t n);
/* MSG_MAP_NEED (value unused), MSG_MAP_ACK (bytes received), MSG_MAP_READY (result). */
int32_t msg_map_word_encode(uint8_t out[MSG_MAP_ACK_SIZE], uint16_t type, uint32_t serial, uint32_t value);
int32_t msg_map_choice_decode(const uint8_t *msg, int32_t size, MsgMapChoice *c);
/* The chunk's serial, offset and bytes (pointing into msg); -1 when malformed. */
int32_t msg_map_chunk_decode(const uint8_t *msg, int32_t size, uint32_t *serial, uint32_t *offset,
                             const uint8_t **data, uint32_t *n);
/* Serial and value of NEED, ACK or READY (NEED carries no value: 0). */
int32_t msg_map_word_decode(const uint8_t *msg, int32_t size, uint32_t *serial, uint32_t *value);
/* ------------------------------------------------------------ version handshake and keep-alive */

/* MSG_HELLO: header, u16 protocol version, u16 reserved (0), u32 feature
 * bits. The client sends it right after its join request; a host that
 * reads it answers with its own. A peer of the first release never sends
 * one, and is then known to speak only the six types above. */
#define MSG_HELLO_SIZE 12
#define MSG_KEEPALIVE_SIZE 4
#define NET_PROTOCOL_VERSION 2
#define NET_FEATURE_ROUNDS 0x1u    /* rounds, standings, keep-alive */
#define NET_FEATURE_MAPS 0x2u      /* map choice and transfer */
#define NET_FEATURE_INPUT_SEQ 0x4u /* input sequence numbers, prediction */
/* What this build speaks. */
#define NET_FEATURES_OWN (NET_FEATURE_ROUNDS | NET_FEATURE_MAPS | NET_FEATURE_INPUT_SEQ)

int32_t msg_hello_encode(uint8_t out[MSG_HELLO_SIZE], uint16_t version, uint32_t features);
/* 0 with the version and features, or -1 when too short. */
int32_t msg_hello_decode(const uint8_t *msg, int32_t size, uint16_t *version, uint32_t *features);
int32_t msg_keepalive_encode(uint8_t out[MSG_KEEPALIVE_SIZE]);

/* ------------------------------------------------------------ rounds and standings */

/* MSG_PLAYER_LEFT (host -> client): offset 4 the player number (i32) whose
 * connection ended. */
#define MSG_PLAYER_LEFT_SIZE 8
/* MSG_ROUND_INFO (host -> client, at a round's end, before the entries):
 * offset 4 u16 the round just played (1 = first), 6 u16 "first to" (0 no
 * limit), 8 u16 the number of standings entries that follow, 10 u16 flags
 * (bit 0: someone reached "first to"), 12 i32 that entry's index or -1. */
#define MSG_ROUND_INFO_SIZE 16
/* MSG_STANDING (host -> client): offset 4 u16 entry index, 6 u16 rounds won,
 * 8 i32 player number, 12 u8 flags (bit 0 computer, bit 1 gone), 13-15
 * zero, 16 the name (64 bytes, NUL-terminated, zero-filled). */
#define MSG_STANDING_SIZE 80
#define STANDING_COMPUTER 0x1u
#define STANDING_GONE 0x2u
/* MSG_TO_LOBBY (host -> client, header only): every machine goes back to
 * the players screen with the same connection; the names follow. Between
 * rounds a MSG_START starts the next round, as it starts the first. */
#define MSG_TO_LOBBY_SIZE 4

struct RoundInfo {
    int32_t round, first_to, entries, decided, champion;
};
struct StandingRecord {
    int32_t index, wins, player;
    uint8_t flags;
    char name[MSG_NAME_SIZE];
};
int32_t msg_player_left_encode(uint8_t out[MSG_PLAYER_LEFT_SIZE], int32_t player);
int32_t msg_player_left_decode(const uint8_t *msg, int32_t size, int32_t *player);
int32_t msg_round_info_encode(uint8_t out[MSG_ROUND_INFO_SIZE], const RoundInfo *info);
int32_t msg_round_info_decode(const uint8_t *msg, int32_t size, RoundInfo *info);
int32_t msg_standing_encode(uint8_t out[MSG_STANDING_SIZE], const StandingRecord *rec);
int32_t msg_standing_decode(const uint8_t *msg, int32_t size, StandingRecord *rec);
int32_t msg_to_lobby_encode(uint8_t out[MSG_TO_LOBBY_SIZE]);

#endif
