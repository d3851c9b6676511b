/*
 * msg.cpp - message layouts, framing and the pure parts of message handling
 * (see msg.h). Every field is written and read byte by byte, so the layouts
 * are the same on every processor and compiler.
 */
#include "msg.h"

#include "world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Low byte first, whatever the processor's own order: 328 (0x0148) is stored as 0x48, 0x01.
// get_u16 is its exact inverse, so the two must change together.
void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v & 0xff);
    p[1] = (uint8_t)(v >> 8);
}

void put_i32(uint8_t *p, int32_t v)
{
    // The conversion to unsigned keeps the bit pattern, so a negative number splits into bytes by
    // plain shifts: -1 becomes four 0xff bytes, and get_i32 turns them back into -1.
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)(u & 0xff);
    p[1] = (uint8_t)((u >> 8) & 0xff);
    p[2] = (uint8_t)((u >> 16) & 0xff);
    p[3] = (uint8_t)(u >> 24);
}

uint16_t get_u16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

int32_t get_i32(const uint8_t *p)
{
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

uint16_t msg_type(const uint8_t *msg) { return get_u16(msg); }
// Reads bytes 2 and 3, so the caller must already hold the whole 4-byte header.
uint16_t msg_size(const uint8_t *msg) { return get_u16(msg + 2); }

static void header(uint8_t *out, uint16_t type, uint16_t size)
{
    put_u16(out, type);
    put_u16(out + 2, size);
}

/* A name field: the text cut to max bytes, zero-filled to 64. */
static void nameField(uint8_t *field, const char *name, size_t max)
{
    // Clearing all 64 bytes first means no leftover memory goes out with a short name. The
    // encoders pass a max of 63, so the last byte stays zero and the field is always terminated; a
    // null name gives an empty field.
    memset(field, 0, MSG_NAME_SIZE);
    if (!name)
        return;
    size_t n = strnlen(name, max);
    memcpy(field, name, n);
}

int32_t msg_player_encode(uint8_t out[MSG_PLAYER_SIZE], int32_t player, const char *name)
{
    header(out, MSG_PLAYER, MSG_PLAYER_SIZE);
    put_i32(out + 4, player);
    nameField(out + 8, name, MSG_NAME_SIZE - 1);
    return MSG_PLAYER_SIZE;
}

int32_t msg_start_encode(uint8_t out[MSG_START_SIZE], int32_t player)
{
    header(out, MSG_START, MSG_START_SIZE);
    put_i32(out + 4, player);
    return MSG_START_SIZE;
}

int32_t msg_sound_encode(uint8_t out[MSG_SOUND_SIZE], uint16_t sound)
{
    header(out, MSG_SOUND, MSG_SOUND_SIZE);
    put_u16(out + 4, sound);
    return MSG_SOUND_SIZE;
}

int32_t msg_input_encode(uint8_t out[MSG_INPUT_SIZE], const uint8_t pressed[BUTTON_COUNT],
                         const uint8_t released[BUTTON_COUNT])
{
    header(out, MSG_INPUT, MSG_INPUT_SIZE);
    for (int k = 0; k < BUTTON_COUNT; k++) {
        // Pressed flags take bytes 4 to 7 and released flags bytes 8 to 11, in button order. Any
        // non-zero flag is sent as 1.
        out[4 + k] = pressed[k] ? 1 : 0;
        out[8 + k] = released[k] ? 1 : 0;
    }
    return MSG_INPUT_SIZE;
}

int32_t msg_game_over_encode(uint8_t out[MSG_GAME_OVER_SIZE], int32_t winner, const char *name)
{
    header(out, MSG_GAME_OVER, MSG_GAME_OVER_SIZE);
    put_i32(out + 4, winner);
    nameField(out + 8, name, MSG_NAME_SIZE - 1);
    return MSG_GAME_OVER_SIZE;
}

int32_t msg_announce_encode(uint8_t out[MSG_ANNOUNCE_SIZE], const char *name)
{
    header(out, MSG_ANNOUNCE, MSG_ANNOUNCE_SIZE);
    nameField(out + 4, name, MSG_NAME_SIZE - 1);
    return MSG_ANNOUNCE_SIZE;
}

int32_t msg_state_encode(uint8_t out[MSG_MAX_SIZE], const WorldObject *objects, int32_t count)
{
    // A null array or negative count still yields a valid message: a bare header of size 4 with no
    // records.
    if (!objects || count < 0)
        count = 0;
    // Fifty records make 4 + 50 * 10 = 504 bytes, which fits the 512-byte buffer; objects past the
    // fiftieth are not sent.
    if (count > MSG_STATE_MAX_RECORDS)
        count = MSG_STATE_MAX_RECORDS;
    int32_t size = MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * count;
    header(out, MSG_STATE, (uint16_t)size);
    for (int32_t i = 0; i < count; i++) {
        const WorldObject &o = objects[i];
        uint8_t *r = out + MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * i;
        // Positions travel in units of 1000 and the angle in units of 20 to fit small fields, so
        // the remainder is lost: x 12345 is sent as 12 and arrives as 12000, angle 350 as 17 and
        // arrives as 340. msg_state_apply must multiply by the same factors.
        put_u16(r, (uint16_t)(o.x / 1000));
        put_u16(r + 2, (uint16_t)(o.y / 1000));
        r[4] = (uint8_t)o.direction;
        r[5] = (uint8_t)(o.angle / 20);
        put_u16(r + 6, (uint16_t)o.health);
        put_u16(r + 8, (uint16_t)o.max_health);
    }
    return size;
}

// Writes up to max characters plus a terminator, so out needs max + 1 bytes: the message decoders
// pass 63 for a 64-byte buffer, lobby_datagram 64 for a 65-byte one.
void msg_name_get(const uint8_t *field, size_t avail, size_t max, char *out)
{
    size_t n = 0;
    // The bounds are tested before field[n] is read, so a field without a NUL is not read past its
    // end.
    while (n < avail && n < max && field[n])
        n++;
    memcpy(out, field, n);
    out[n] = 0;
}

int32_t msg_player_decode(const uint8_t *msg, int32_t size, int32_t *player, char name[MSG_NAME_SIZE])
{
    if (size < MSG_PLAYER_SIZE)
        return -1;
    *player = get_i32(msg + 4);
    msg_name_get(msg + 8, MSG_NAME_SIZE, MSG_NAME_SIZE - 1, name);
    return 0;
}

int32_t msg_start_decode(const uint8_t *msg, int32_t size, int32_t *player)
{
    if (size < MSG_START_SIZE)
        return -1;
    *player = get_i32(msg + 4);
    return 0;
}

int32_t msg_sound_decode(const uint8_t *msg, int32_t size, int32_t *sound)
{
    if (size < MSG_SOUND_SIZE)
        return -1;
    *sound = msg[4]; /* the low byte of the 16-bit number */
    return 0;
}

int32_t msg_input_decode(const uint8_t *msg, int32_t size, uint8_t pressed[BUTTON_COUNT],
                         uint8_t released[BUTTON_COUNT])
{
    if (size < MSG_INPUT_SIZE)
        return -1;
    for (int k = 0; k < BUTTON_COUNT; k++) {
        // The bytes are handed on as they arrived, not reduced to 0 or 1.
        pressed[k] = msg[4 + k];
        released[k] = msg[8 + k];
    }
    return 0;
}

int32_t msg_game_over_decode(const uint8_t *msg, int32_t size, int32_t *winner, char name[MSG_NAME_SIZE])
{
    if (size < MSG_GAME_OVER_SIZE)
        return -1;
    *winner = get_i32(msg + 4);
    msg_name_get(msg + 8, MSG_NAME_SIZE, MSG_NAME_SIZE - 1, name);
    return 0;
}

int32_t msg_state_apply(const uint8_t *msg, int32_t size, WorldObject *objects, int32_t count)
{
    if (!objects || size < MSG_HEADER_SIZE)
        return 0;
    // The division drops a trailing partial record: size 27 gives (27 - 4) / 10 = 2 records.
    // Records match objects by position alone, so both sides must keep their objects in the same
    // order.
    int32_t n = (size - MSG_HEADER_SIZE) / MSG_STATE_RECORD_SIZE;
    if (n > count)
        n = count;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *r = msg + MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * i;
        WorldObject &o = objects[i];
        o.x = (int32_t)get_u16(r) * 1000;
        o.y = (int32_t)get_u16(r + 2) * 1000;
        o.direction = r[4];
        o.angle = (int32_t)r[5] * 20;
        o.health = get_u16(r + 6);
        o.max_health = get_u16(r + 8);
    }
    // A negative count makes n negative; the loop then does nothing and the result is 0.
    return n < 0 ? 0 : n;
}

/* ------------------------------------------------------------ framing */

void msg_asm_reset(MsgAssembler *a) { a->have = 0; }

uint32_t msg_asm_want(const MsgAssembler *a)
{
    // The size field can be trusted only once all four header bytes are in, so the header is asked
    // for first. With 3 bytes held, the answer is 1.
    if (a->have < MSG_HEADER_SIZE)
        return MSG_HEADER_SIZE - a->have;
    return msg_size(a->buf) - a->have; /* the size was checked when the header completed */
}

int32_t msg_asm_feed(MsgAssembler *a, const uint8_t *data, uint32_t n)
{
    uint32_t want = msg_asm_want(a);
    // Bytes beyond the current message are dropped, not kept for the next one, so a caller must
    // feed no more than msg_asm_want returned.
    if (n > want)
        n = want;
    memcpy(a->buf + a->have, data, n);
    a->have += n;
    if (a->have < MSG_HEADER_SIZE)
        return MSG_ASM_MORE;
    uint16_t size = msg_size(a->buf);
    // Checked as soon as the header is complete, before any body byte is stored. This bound keeps
    // later copies inside buf and the subtraction in msg_asm_want from wrapping.
    if (size < MSG_HEADER_SIZE || size > MSG_MAX_SIZE) {
        a->have = 0;
        return MSG_ASM_BAD;
    }
    if (a->have < size)
        return MSG_ASM_MORE;
    // Only the counter is reset; the message stays in buf until the next feed overwrites it, so it
    // must be used before then. A message of size 4 completes with its header.
    a->have = 0;
    return MSG_ASM_DONE;
}

/* ------------------------------------------------------------ buttons */

void input_track(InputTracker *t, const uint8_t down[BUTTON_COUNT], uint8_t pressed[BUTTON_COUNT],
                 uint8_t released[BUTTON_COUNT])
{
    for (int k = 0; k < BUTTON_COUNT; k++) {
        // Reduced to 0 or 1 so that two different non-zero values do not count as a change. Down
        // states 0, 1, 1, 0 give one press, then nothing, then one release.
        uint8_t d = down[k] ? 1 : 0;
        if (d != t->prev[k]) {
            pressed[k] = d;
            released[k] = (uint8_t)(1 - d);
        } else {
            pressed[k] = released[k] = 0;
        }
        t->prev[k] = d;
    }
}

/* ------------------------------------------------------------ join list */

uint32_t net_addr_from_bytes(const uint8_t b[4])
{
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

void net_addr_to_bytes(uint32_t addr, uint8_t b[4])
{
    b[0] = (uint8_t)(addr & 0xff);
    b[1] = (uint8_t)((addr >> 8) & 0xff);
    b[2] = (uint8_t)((addr >> 16) & 0xff);
    b[3] = (uint8_t)(addr >> 24);
}

void lobby_line_format(char out[LOBBY_LINE_MAX], uint32_t addr, const char *name)
{
    // The address must stay the leading number, because the list code reads it back with strtoul,
    // which stops at the colon. The longest line, with 10 digits and a 64-character name, is 83
    // characters.
    snprintf(out, LOBBY_LINE_MAX, "%lu: %s's game", (unsigned long)addr, name ? name : "");
}

int32_t lobby_datagram(const uint8_t *data, size_t n, uint32_t addr, const LobbyList *list)
{
    /* Too short to carry a type, or not an announcement. */
    if (n < 2 || get_u16(data) != MSG_ANNOUNCE)
        return -1;
    char name[MSG_NAME_SIZE + 1];
    if (n > MSG_ANNOUNCE_SIZE)
        n = MSG_ANNOUNCE_SIZE;
    size_t avail = n > 4 ? n - 4 : 0; /* a short datagram is taken as it is */
    msg_name_get(avail ? data + 4 : data, avail, MSG_NAME_SIZE, name);
    char line[LOBBY_LINE_MAX];
    lobby_line_format(line, addr, name);
    int32_t count = list->count(list->ctx);
    int32_t found = -1;
    if (list->find) {
        found = list->find(list->ctx, addr);
    } else {
        for (int32_t i = 0; i < count && found < 0; i++) {
            const char *text = list->get(list->ctx, i);
            if (text && strtoul(text, nullptr, 10) == (unsigned long)addr)
                found = i;
        }
    }
    if (found >= 0) {
        const char *text = list->get(list->ctx, found);
        if (text && strstr(text, "Unknown"))
            list->set(list->ctx, found, line);
        return found;
    }
    /* Spoofed announcements from ever new addresses cannot grow the list without bound. */
    if (count >= LOBBY_GAMES_MAX)
        return -1;
    list->add(list->ctx, line);
    return count;
}

void lobby_expire(const LobbyList *list, uint32_t heard[LOBBY_GAMES_MAX], uint32_t now)
{
    int32_t count = list->count(list->ctx);
    if (count > LOBBY_GAMES_MAX)
        count = LOBBY_GAMES_MAX;
    for (int32_t i = count - 1; i >= 0; i--) {
        if ((uint32_t)(now - heard[i]) <= LOBBY_GAME_TIMEOUT_MS)
            continue;
        list->remove(list->ctx, i);
        for (int32_t k = i; k + 1 < count; k++)
            heard[k] = heard[k + 1];
        count--;
    }
}

/* ------------------------------------------------------------ client */

void client_message(int32_t phase, const uint8_t *msg, int32_t size, const ClientSink *sink)
{
    if (size < MSG_HEADER_SIZE)
        return;
    const bool in_lobby = phase == CLIENT_LOBBY, in_match = phase == CLIENT_MATCH, between = phase == CLIENT_BETWEEN;
    char name[MSG_NAME_SIZE];
    int32_t n;
    switch (msg_type(msg)) {
    case MSG_PLAYER:
        if (in_lobby && msg_player_decode(msg, size, &n, name) == 0 && sink->player)
            sink->player(n, name);
        break;
    case MSG_START:
        /* The number picks this machine's character; a negative or absurd one
         * cannot come from a host and starts nothing. */
        if ((in_lobby || between) && msg_start_decode(msg, size, &n) == 0 && n >= 0 && n <= PLAYER_NUMBER_MAX &&
            sink->start)
            sink->start(n);
        break;
    case MSG_SOUND:
        if (in_match && msg_sound_decode(msg, size, &n) == 0 && n >= 0 && n < SOUND_COUNT && sink->sound)
            sink->sound(n);
        break;
    case MSG_GAME_OVER:
        if (in_match && msg_game_over_decode(msg, size, &n, name) == 0 && sink->game_over)
            sink->game_over(n >= 0 && n < 4 ? n : -1, name);
        break;
    case MSG_STATE:
        if (in_match && sink->state)
            sink->state(msg, size);
        break;
    case MSG_HELLO: {
        uint16_t version;
        uint32_t features;
        if (msg_hello_decode(msg, size, &version, &features) == 0 && sink->hello)
            sink->hello(features);
        break;
    }
    case MSG_ROUND_INFO: {
        RoundInfo info;
        if (msg_round_info_decode(msg, size, &info) == 0 && sink->round_info)
            sink->round_info(&info);
        break;
    }
    case MSG_STANDING: {
        StandingRecord rec;
        if (msg_standing_decode(msg, size, &rec) == 0 && sink->standing)
            sink->standing(&rec);
        break;
    }
    case MSG_PLAYER_LEFT:
        if (msg_player_left_decode(msg, size, &n) == 0 && sink->player_left)
            sink->player_left(n);
        break;
    case MSG_TO_LOBBY:
        if (between && sink->to_lobby)
            sink->to_lobby();
        break;
    default:
        break;
    }
}

/* ------------------------------------------------------------ map choice and transfer */

void put_u32(uint8_t *p, uint32_t v) { put_i32(p, (int32_t)v); }
uint32_t get_u32(const uint8_t *p) { return (uint32_t)get_i32(p); }

int32_t msg_map_choice_encode(uint8_t out[MSG_MAP_CHOICE_SIZE], const MsgMapChoice *c)
{
    header(out, MSG_MAP_CHOICE, MSG_MAP_CHOICE_SIZE);
    put_u32(out + 4, c->serial);
    put_u32(out + 8, c->size);
    memcpy(out + 12, c->digest, MSG_MAP_DIGEST_SIZE);
    nameField(out + 44, c->title, MSG_NAME_SIZE - 1);
    return MSG_MAP_CHOICE_SIZE;
}

int32_t msg_map_chunk_encode(uint8_t out[MSG_MAX_SIZE], uint32_t serial, uint32_t offset, const uint8_t *data,
                             uint32_t n)
{
    if (n > MSG_MAP_CHUNK_MAX)
        n = MSG_MAP_CHUNK_MAX;
    header(out, MSG_MAP_CHUNK, (uint16_t)(MSG_MAP_CHUNK_HEADER + n));
    put_u32(out + 4, serial);
    put_u32(out + 8, offset);
    if (n)
        memcpy(out + MSG_MAP_CHUNK_HEADER, data, n);
    return (int32_t)(MSG_MAP_CHUNK_HEADER + n);
}

int32_t msg_map_word_encode(uint8_t out[MSG_MAP_ACK_SIZE], uint16_t type, uint32_t serial, uint32_t value)
{
    if (type == MSG_MAP_NEED) {
        header(out, type, MSG_MAP_NEED_SIZE);
        put_u32(out + 4, serial);
        return MSG_MAP_NEED_SIZE;
    }
    header(out, type, MSG_MAP_ACK_SIZE);
    put_u32(out + 4, serial);
    put_u32(out + 8, value);
    return MSG_MAP_ACK_SIZE;
}

int32_t msg_map_choice_decode(const uint8_t *msg, int32_t size, MsgMapChoice *c)
{
    if (size < MSG_MAP_CHOICE_SIZE || msg_type(msg) != MSG_MAP_CHOICE)
        return -1;
    c->serial = get_u32(msg + 4);
    c->size = get_u32(msg + 8);
    memcpy(c->digest, msg + 12, MSG_MAP_DIGEST_SIZE);
    msg_name_get(msg + 44, MSG_NAME_SIZE, MSG_NAME_SIZE - 1, c->title);
    return 0;
}

int32_t msg_map_chunk_decode(const uint8_t *msg, int32_t size, uint32_t *serial, uint32_t *offset,
                             const uint8_t **data, uint32_t *n)
{
    if (size < MSG_MAP_CHUNK_HEADER || size > MSG_MAX_SIZE || msg_type(msg) != MSG_MAP_CHUNK)
        return -1;
    *serial = get_u32(msg + 4);
    *offset = get_u32(msg + 8);
    *data = msg + MSG_MAP_CHUNK_HEADER;
    *n = (uint32_t)(size - MSG_MAP_CHUNK_HEADER);
    return 0;
}

int32_t msg_map_word_decode(const uint8_t *msg, int32_t size, uint32_t *serial, uint32_t *value)
{
    if (size < MSG_HEADER_SIZE)
        return -1;
    const uint16_t type = msg_type(msg);
    const int32_t need = type == MSG_MAP_NEED ? MSG_MAP_NEED_SIZE : MSG_MAP_ACK_SIZE;
    if (size < need || (type != MSG_MAP_NEED && type != MSG_MAP_ACK && type != MSG_MAP_READY))
        return -1;
    *serial = get_u32(msg + 4);
    *value = type == MSG_MAP_NEED ? 0 : get_u32(msg + 8);
    return 0;
}

/* ------------------------------------------------------------ prediction and round trip (feature bit 2) */

int32_t msg_input_seq_encode(uint8_t out[MSG_INPUT_SEQ_SIZE], const uint8_t pressed[BUTTON_COUNT],
                             const uint8_t released[BUTTON_COUNT], uint32_t seq, uint16_t frame_ms)
{
    msg_input_encode(out, pressed, released);
    header(out, MSG_INPUT_SEQ, MSG_INPUT_SEQ_SIZE);
    put_i32(out + 12, (int32_t)seq);
    put_u16(out + 16, frame_ms);
    put_u16(out + 18, 0);
    return MSG_INPUT_SEQ_SIZE;
}

int32_t msg_input_seq_decode(const uint8_t *msg, int32_t size, uint8_t pressed[BUTTON_COUNT],
                             uint8_t released[BUTTON_COUNT], uint32_t *seq, uint16_t *frame_ms)
{
    if (size < MSG_INPUT_SEQ_SIZE || msg_input_decode(msg, size, pressed, released) != 0)
        return -1;
    *seq = get_u32(msg + 12);
    *frame_ms = get_u16(msg + 16);
    return 0;
}

int32_t msg_state_info_encode(uint8_t out[MSG_STATE_INFO_SIZE], const StateInfo *info)
{
    memset(out, 0, MSG_STATE_INFO_SIZE);
    header(out, MSG_STATE_INFO, MSG_STATE_INFO_SIZE);
    put_i32(out + 4, (int32_t)info->host_ms);
    put_i32(out + 8, (int32_t)info->input_seq);
    put_u16(out + 12, (uint16_t)info->lead_ms);
    put_u16(out + 14, info->busy_ms);
    put_i32(out + 16, info->x);
    put_i32(out + 20, info->y);
    put_i32(out + 24, info->vx);
    put_i32(out + 28, info->vy);
    out[32] = info->facing;
    out[33] = info->flags;
    return MSG_STATE_INFO_SIZE;
}

int32_t msg_state_info_decode(const uint8_t *msg, int32_t size, StateInfo *info)
{
    if (size < MSG_STATE_INFO_SIZE)
        return -1;
    info->host_ms = get_u32(msg + 4);
    info->input_seq = get_u32(msg + 8);
    info->lead_ms = (int16_t)get_u16(msg + 12);
    info->busy_ms = get_u16(msg + 14);
    info->x = get_i32(msg + 16);
    info->y = get_i32(msg + 20);
    info->vx = get_i32(msg + 24);
    info->vy = get_i32(msg + 28);
    info->facing = msg[32] ? 1 : 0;
    info->flags = msg[33];
    return 0;
}

int32_t msg_ping_encode(uint8_t out[MSG_PING_SIZE], uint32_t token, uint16_t rtt_ms)
{
    memset(out, 0, MSG_PING_SIZE);
    header(out, MSG_PING, MSG_PING_SIZE);
    put_i32(out + 4, (int32_t)token);
    put_u16(out + 8, rtt_ms);
    return MSG_PING_SIZE;
}

int32_t msg_ping_decode(const uint8_t *msg, int32_t size, uint32_t *token, uint16_t *rtt_ms)
{
    if (size < MSG_PING_SIZE)
        return -1;
    *token = get_u32(msg + 4);
    *rtt_ms = get_u16(msg + 8);
    return 0;
}

int32_t msg_pong_encode(uint8_t out[MSG_PONG_SIZE], uint32_t token)
{
    header(out, MSG_PONG, MSG_PONG_SIZE);
    put_i32(out + 4, (int32_t)token);
    return MSG_PONG_SIZE;
}

int32_t msg_pong_decode(const uint8_t *msg, int32_t size, uint32_t *token)
{
    if (size < MSG_PONG_SIZE)
        return -1;
    *token = get_u32(msg + 4);
    return 0;
}

/* ------------------------------------------------------------ version handshake and keep-alive */

int32_t msg_hello_encode(uint8_t out[MSG_HELLO_SIZE], uint16_t version, uint32_t features)
{
    header(out, MSG_HELLO, MSG_HELLO_SIZE);
    put_u16(out + 4, version);
    put_u16(out + 6, 0);
    put_i32(out + 8, (int32_t)features);
    return MSG_HELLO_SIZE;
}

int32_t msg_hello_decode(const uint8_t *msg, int32_t size, uint16_t *version, uint32_t *features)
{
    if (size < MSG_HELLO_SIZE)
        return -1;
    *version = get_u16(msg + 4);
    *features = (uint32_t)get_i32(msg + 8);
    return 0;
}

int32_t msg_keepalive_encode(uint8_t out[MSG_KEEPALIVE_SIZE])
{
    header(out, MSG_KEEPALIVE, MSG_KEEPALIVE_SIZE);
    return MSG_KEEPALIVE_SIZE;
}

/* ------------------------------------------------------------ rounds and standings */

int32_t msg_player_left_encode(uint8_t out[MSG_PLAYER_LEFT_SIZE], int32_t player)
{
    header(out, MSG_PLAYER_LEFT, MSG_PLAYER_LEFT_SIZE);
    put_i32(out + 4, player);
    return MSG_PLAYER_LEFT_SIZE;
}

int32_t msg_player_left_decode(const uint8_t *msg, int32_t size, int32_t *player)
{
    if (size < MSG_PLAYER_LEFT_SIZE)
        return -1;
    *player = get_i32(msg + 4);
    return 0;
}

int32_t msg_round_info_encode(uint8_t out[MSG_ROUND_INFO_SIZE], const RoundInfo *info)
{
    header(out, MSG_ROUND_INFO, MSG_ROUND_INFO_SIZE);
    put_u16(out + 4, (uint16_t)info->round);
    put_u16(out + 6, (uint16_t)info->first_to);
    put_u16(out + 8, (uint16_t)info->entries);
    put_u16(out + 10, info->decided ? 1 : 0);
    put_i32(out + 12, info->champion);
    return MSG_ROUND_INFO_SIZE;
}

int32_t msg_round_info_decode(const uint8_t *msg, int32_t size, RoundInfo *info)
{
    if (size < MSG_ROUND_INFO_SIZE)
        return -1;
    info->round = get_u16(msg + 4);
    info->first_to = get_u16(msg + 6);
    info->entries = get_u16(msg + 8);
    info->decided = get_u16(msg + 10) & 1;
    info->champion = get_i32(msg + 12);
    return 0;
}

int32_t msg_standing_encode(uint8_t out[MSG_STANDING_SIZE], const StandingRecord *rec)
{
    header(out, MSG_STANDING, MSG_STANDING_SIZE);
    put_u16(out + 4, (uint16_t)rec->index);
    put_u16(out + 6, (uint16_t)rec->wins);
    put_i32(out + 8, rec->player);
    out[12] = rec->flags;
    out[13] = out[14] = out[15] = 0;
    nameField(out + 16, rec->name, MSG_NAME_SIZE - 1);
    return MSG_STANDING_SIZE;
}

int32_t msg_standing_decode(const uint8_t *msg, int32_t size, StandingRecord *rec)
{
    if (size < MSG_STANDING_SIZE)
        return -1;
    rec->index = get_u16(msg + 4);
    rec->wins = get_u16(msg + 6);
    rec->player = get_i32(msg + 8);
    rec->flags = msg[12];
    msg_name_get(msg + 16, MSG_NAME_SIZE, MSG_NAME_SIZE - 1, rec->name);
    return 0;
}

int32_t msg_to_lobby_encode(uint8_t out[MSG_TO_LOBBY_SIZE])
{
    header(out, MSG_TO_LOBBY, MSG_TO_LOBBY_SIZE);
    return MSG_TO_LOBBY_SIZE;
}
