/*
 * maps.cpp - the catalogue, the chosen map, and both sides of the map
 * transfer wired to the session (see maps.h).
 *
 * Host. A choice builds the bundle once (main thread) and publishes it with
 * a new serial under g_lock. Every pass of the server or reader thread over
 * the connections ends in pump(): each client that speaks the transfer and
 * was not told the current serial is sent MSG_MAP_CHOICE; each that asked
 * for the map is sent what its window allows. Answers arrive through
 * hostMessage() on the same threads. A slot per client holds where it is.
 *
 * Client. Main thread only: the messages come through clientMessage() from
 * the players screen's and the match's logic handlers.
 */
#include "maps.h"

#include "bundle.h"
#include "client.h"
#include "data.h"
#include "host.h"
#include "net.h"
#include "transfer.h"
#include "world.h"
#include "torvid.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

/* ------------------------------------------------------------ catalogue */

MapInfo g_maps[MAPS_MAX];
int32_t g_count = 0;
bool g_scanned = false;

struct Digest {
    bool known = false, failed = false;
    uint8_t d[SHA256_SIZE];
    uint32_t size = 0;
};
Digest g_digests[MAPS_MAX];

void copyText(char *out, size_t n, const char *text)
{
    snprintf(out, n, "%s", text ? text : "");
}

bool endsWith(const char *s, const char *tail)
{
    const size_t a = strlen(s), b = strlen(tail);
    return a >= b && strcmp(s + a - b, tail) == 0;
}

bool exists(const char *path)
{
    std::vector<uint8_t> unused;
    return bundle_read_file(path, 1u << 20, &unused) == 0;
}

void addMap(const std::string &path, bool user)
{
    if (g_count >= MAPS_MAX)
        return;
    for (int32_t i = 0; i < g_count; i++)
        if (path == g_maps[i].path)
            return;
    char *full = game_path(path.c_str());
    Map *m = full ? tv_map_load_info(full) : nullptr;
    free(full);
    if (!m)
        m = tv_map_load_info(path.c_str());
    if (!m)
        return; /* not a map the game can read: not listed */
    MapInfo &info = g_maps[g_count];
    memset(&info, 0, sizeof info);
    copyText(info.path, sizeof info.path, path.c_str());
    const char *title = tv_map_prop(m->properties, "title");
    const char *slash = strrchr(path.c_str(), '/');
    std::string file = slash ? slash + 1 : path;
    if (!title || !*title || strcmp(title, "NO SUCH KEY") == 0)
        title = file.c_str();
    copyText(info.title, sizeof info.title, title);
    tv_map_unload(m);
    const std::string preview = path.substr(0, path.size() - 5) + ".preview.png";
    if (exists(preview.c_str()))
        copyText(info.preview, sizeof info.preview, preview.c_str());
    info.user = user ? 1 : 0;
    g_digests[g_count] = Digest();
    g_count++;
}

/* The .tvmz files of a directory, sorted, from the places selection names. */
std::vector<std::string> listMaps(const char *dir, int32_t selection, bool want_writeable)
{
    std::vector<std::string> out;
    FileListEntry *list = tv_file_list(dir, selection, nullptr);
    for (FileListEntry *e = list; e; e = e->next) {
        if (!e->file || e->in_archive || (want_writeable && !e->writeable) || !endsWith(e->name, ".tvmz"))
            continue;
        std::string path = std::string(dir) + "/" + e->name;
        if (std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(path);
    }
    tv_file_list_free(list);
    std::sort(out.begin(), out.end());
    return out;
}

/* Digest of map i's bundle, made once. */
const Digest *digestOf(int32_t i)
{
    if (i < 0 || i >= g_count)
        return nullptr;
    Digest &d = g_digests[i];
    if (d.known || d.failed)
        return d.failed ? nullptr : &d;
    std::vector<uint8_t> bundle;
    std::string why;
    if (bundle_build(g_maps[i].path, &bundle, &why) != 0) {
        d.failed = true;
        fprintf(stderr, "%s\n", why.c_str());
        return nullptr;
    }
    sha256(bundle.data(), bundle.size(), d.d);
    d.size = (uint32_t)bundle.size();
    d.known = true;
    return &d;
}

/* ------------------------------------------------------------ the choice */

std::string g_chosen_path = MAPS_DEFAULT;
std::string g_chosen_title = "Drubnik's back yard";
std::string g_line; /* what went wrong last, for the players screen */

void lineSet(const std::string &text, bool print)
{
    g_line = text;
    if (print && !text.empty()) {
        fprintf(stderr, "%s\n", text.c_str());
        fflush(stderr);
    }
}

/* ------------------------------------------------------------ host side */

struct Published {
    uint32_t serial = 0;
    MsgMapChoice choice = {};
    std::shared_ptr<const std::vector<uint8_t>> bundle;
    bool is_default = true;
};
Published g_pub;
int32_t g_host_index = 0;
MapSendSlot g_slots[HOST_PLAYERS_MAX];

/* The published choice and the slots. */
void *lock()
{
    static void *l = tv_util_mutex_create();
    return l;
}

struct Held {
    Held() { tv_util_mutex_lock(lock()); }
    ~Held() { tv_util_mutex_unlock(lock()); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

MapSendSlot *slotOf(const ClientNode *n, bool make)
{
    for (MapSendSlot &s : g_slots)
        if (s.node == n && s.player == n->player)
            return &s;
    if (!make)
        return nullptr;
    for (MapSendSlot &s : g_slots)
        if (!s.node) {
            memset(&s, 0, sizeof s);
            s.node = n;
            s.player = n->player;
            return &s;
        }
    return nullptr;
}

bool takesPart(const ClientNode *n) { return !n->computer && !n->own; }

void sendTo(void *ctx, const uint8_t *msg) { host_send((ClientNode *)ctx, msg); }

void pumpOne(ClientNode *n, void *)
{
    if (!takesPart(n) || !conn_is_open(&n->conn))
        return;
    MapSendSlot *s = slotOf(n, true);
    if (!s)
        return;
    s->seen = 1;
    if (!g_pub.bundle)
        return; /* nothing chosen yet: every machine plays the back yard */
    if (!(host_peer_features(n->player) & NET_FEATURE_MAPS)) {
        s->state = SEND_OLD;
        return;
    }
    if (s->serial != g_pub.serial || s->state == SEND_OLD || s->state == SEND_UNTOLD) {
        s->serial = g_pub.serial;
        s->state = SEND_TOLD;
        s->sent = s->acked = 0;
        uint8_t msg[MSG_MAP_CHOICE_SIZE];
        msg_map_choice_encode(msg, &g_pub.choice);
        host_send(n, msg);
    }
    sender_pump(s, g_pub.serial, g_pub.bundle->data(), (uint32_t)g_pub.bundle->size(), sendTo, n);
}

/* End of every pass over the connections (list lock held). */
void hostPump(void)
{
    Held held;
    for (MapSendSlot &s : g_slots)
        s.seen = 0;
    host_each_player(pumpOne, nullptr);
    for (MapSendSlot &s : g_slots)
        if (!s.seen)
            s.node = nullptr; /* left: its place is free */
}

void hostMessage(ClientNode *from, const uint8_t *msg, int32_t size)
{
    Held held;
    if (MapSendSlot *s = slotOf(from, false))
        sender_message(s, g_pub.serial, msg, size);
}

struct StartCheck {
    std::string waiting, refused, old;
};

void nameOf(ClientNode *n, char out[MSG_NAME_SIZE])
{
    tv_util_mutex_lock(n->conn.lock);
    memcpy(out, n->name, MSG_NAME_SIZE);
    out[MSG_NAME_SIZE - 1] = 0;
    tv_util_mutex_unlock(n->conn.lock);
}

void checkOne(ClientNode *n, void *ctx)
{
    StartCheck &c = *(StartCheck *)ctx;
    if (!takesPart(n) || !conn_is_open(&n->conn))
        return;
    char name[MSG_NAME_SIZE];
    nameOf(n, name);
    const bool old = !(host_peer_features(n->player) & NET_FEATURE_MAPS);
    Held held;
    if (g_pub.is_default)
        return;
    std::string *into = nullptr;
    char extra[32] = "";
    MapSendSlot *s = slotOf(n, false);
    if (old || (s && s->state == SEND_OLD)) {
        into = &c.old;
    } else if (s && s->serial == g_pub.serial && s->state == SEND_FAILED) {
        into = &c.refused;
    } else if (!s || s->serial != g_pub.serial || s->state != SEND_READY) {
        into = &c.waiting;
        if (s && s->state == SEND_SENDING)
            snprintf(extra, sizeof extra, " (%d%%)", (int)sender_percent(s, (uint32_t)g_pub.bundle->size()));
    }
    if (into)
        *into += std::string(into->empty() ? "" : ", ") + name + extra;
}


/* ------------------------------------------------------------ client side */

MapReceiver g_recv;
uint32_t g_client_serial = 0;

void clientAnswer(uint32_t serial, uint32_t result)
{
    uint8_t msg[MSG_MAP_READY_SIZE];
    msg_map_word_encode(msg, MSG_MAP_READY, serial, result);
    client_send(msg);
}

/* A checked bundle made usable and tried in the engine's map reader; the
 * map's path, or "" with the reason in the line. */
std::string takeBundle(const std::vector<uint8_t> &bytes, const MsgMapChoice &c)
{
    std::string why;
    std::string path = bundle_install(bytes.data(), bytes.size(), c.digest, &why);
    if (path.empty()) {
        lineSet("The host's map \"" + std::string(c.title) + "\" cannot be used: " + why, true);
        return "";
    }
    Map *m = tv_map_load(path.c_str());
    if (!m) {
        lineSet("The host's map \"" + std::string(c.title) + "\" is damaged: the game cannot load it", true);
        return "";
    }
    tv_map_unload(m);
    return path;
}

void chooseLocal(const std::string &path, const char *title)
{
    g_chosen_path = path;
    g_chosen_title = title;
}

void clientChoice(const MsgMapChoice &c)
{
    g_client_serial = c.serial;
    g_recv = MapReceiver();
    lineSet("", false);
    /* Until the host's map is here the back yard stays. */
    chooseLocal(MAPS_DEFAULT, "Drubnik's back yard");
    if (c.size > MAP_BUNDLE_MAX) {
        lineSet("The host's map \"" + std::string(c.title) + "\" is larger than 8 MiB and is not taken", true);
        clientAnswer(c.serial, MAP_READY_TOO_LARGE);
        return;
    }
    maps_count(); /* the catalogue as first read: its digests are kept for the process */
    for (int32_t i = 0; i < g_count; i++) {
        const Digest *d = digestOf(i);
        if (d && d->size == c.size && memcmp(d->d, c.digest, SHA256_SIZE) == 0) {
            chooseLocal(g_maps[i].path, c.title);
            clientAnswer(c.serial, MAP_READY_OK);
            return;
        }
    }
    std::vector<uint8_t> stored;
    if (bundle_stored_load(c.digest, &stored) == 0) {
        std::string path = takeBundle(stored, c);
        if (!path.empty()) {
            chooseLocal(path, c.title);
            clientAnswer(c.serial, MAP_READY_OK);
            return;
        }
    }
    receiver_begin(&g_recv, &c);
    uint8_t msg[MSG_MAP_NEED_SIZE];
    msg_map_word_encode(msg, MSG_MAP_NEED, c.serial, 0);
    client_send(msg);
}

void clientChunk(const uint8_t *msg, int32_t size)
{
    const int32_t before = receiver_percent(&g_recv) / 25;
    const int32_t r = receiver_chunk(&g_recv, msg, size);
    const int32_t now = receiver_percent(&g_recv);
    if (r == RECV_PROGRESS && now / 25 != before) {
        printf("Receiving map \"%s\": %d%%\n", g_recv.choice.title, (int)now);
        fflush(stdout);
    }
    uint8_t ack[MSG_MAP_ACK_SIZE];
    if (receiver_ack(&g_recv, ack))
        client_send(ack);
    if (r == RECV_BAD) {
        lineSet("The host's map \"" + std::string(g_recv.choice.title) + "\" was refused: " + g_recv.why, true);
        clientAnswer(g_recv.choice.serial, MAP_READY_DAMAGED);
    } else if (r == RECV_COMPLETE) {
        std::string path = takeBundle(g_recv.data, g_recv.choice);
        if (path.empty()) {
            g_recv.state = RECV_FAILED;
            clientAnswer(g_recv.choice.serial, MAP_READY_UNUSABLE);
            return;
        }
        char hex[2 * SHA256_SIZE + 1];
        sha256_hex(g_recv.choice.digest, SHA256_SIZE, hex);
        printf("Received map \"%s\" (%u bytes, %s)\n", g_recv.choice.title, (unsigned)g_recv.data.size(), hex);
        fflush(stdout);
        chooseLocal(path, g_recv.choice.title);
        g_recv.data.clear();
        g_recv.data.shrink_to_fit();
        clientAnswer(g_recv.choice.serial, MAP_READY_OK);
    }
}

int32_t clientMessage(const uint8_t *msg, int32_t size)
{
    const uint16_t type = msg_type(msg);
    if (type < MSG_MAP_CHOICE || type > MSG_MAP_CHOICE + 7)
        return 0;
    if (game_world && game_world->is_host)
        return 1; /* the host's own connection: it chose the map itself */
    if (type == MSG_MAP_CHOICE) {
        MsgMapChoice c;
        if (msg_map_choice_decode(msg, size, &c) == 0)
            clientChoice(c);
    } else if (type == MSG_MAP_CHUNK) {
        clientChunk(msg, size);
    }
    return 1;
}

} // namespace

int32_t maps_scan(void)
{
    g_count = 0;
    g_scanned = true;
    /* The back yard, the player's own maps (the ones added for tonight),
     * then the shipped ones. */
    addMap(MAPS_DEFAULT, false);
    for (const std::string &p : listMaps("maps", 2, true))
        addMap(p, true);
    for (const std::string &p : listMaps(DATA_MAPS_DIR, 1, false))
        addMap(p, false);
    return g_count;
}

int32_t maps_count(void)
{
    if (!g_scanned)
        maps_scan();
    return g_count;
}

const MapInfo *maps_get(int32_t i) { return i >= 0 && i < maps_count() ? &g_maps[i] : nullptr; }

const char *map_chosen_path(void) { return g_chosen_path.c_str(); }
const char *map_chosen_title(void) { return g_chosen_title.c_str(); }

namespace {

/* The host's choice is made ready (its bundle read and hashed, tens of
 * milliseconds for a large map) on a thread of its own, so the click costs
 * the host no frame; maps_frame() publishes it when it is done. A click
 * meanwhile is kept and made ready next. */
struct Preparing {
    std::atomic<int32_t> state{0}; /* 0 idle, 1 running, 2 done */
    int32_t index = -1;
    std::string path; /* the worker's own copies */
    std::shared_ptr<std::vector<uint8_t>> bundle;
    uint8_t digest[SHA256_SIZE] = {};
    bool ok = false;
    std::string why;
};
Preparing g_prep;
int32_t g_pending = -1;     /* a click made while preparing */
int32_t g_published = 0;    /* the index of the published choice */

void prepare(void)
{
    g_prep.ok = bundle_build(g_prep.path.c_str(), g_prep.bundle.get(), &g_prep.why) == 0;
    if (g_prep.ok)
        sha256(g_prep.bundle->data(), g_prep.bundle->size(), g_prep.digest);
    g_prep.state.store(2);
}

/* One worker for the process, woken once per choice. */
void *g_prep_wake = nullptr;

int preparer(void *)
{
    for (;;) {
        tv_util_semaphore_wait(g_prep_wake);
        prepare();
    }
    return 0;
}

void prepareStart(int32_t index)
{
    g_prep.index = index;
    g_prep.path = g_maps[index].path;
    g_prep.bundle = std::make_shared<std::vector<uint8_t>>();
    g_prep.ok = false;
    g_prep.why.clear();
    g_prep.state.store(1);
    static bool worker = false;
    if (!worker) {
        g_prep_wake = tv_util_semaphore_new(0);
        worker = g_prep_wake && tv_util_thread_new(preparer, nullptr);
    }
    if (worker)
        tv_util_semaphore_add(g_prep_wake, 1);
    else
        prepare(); /* no thread: at once */
}

void publish(int32_t index, const std::shared_ptr<std::vector<uint8_t>> &bundle, const uint8_t digest[SHA256_SIZE])
{
    MsgMapChoice c = {};
    memcpy(c.digest, digest, SHA256_SIZE);
    c.size = (uint32_t)bundle->size();
    copyText(c.title, sizeof c.title, g_maps[index].title);
    {
        Held held;
        c.serial = ++g_pub.serial;
        g_pub.choice = c;
        g_pub.bundle = bundle;
        g_pub.is_default = strcmp(g_maps[index].path, MAPS_DEFAULT) == 0;
    }
    Digest &d = g_digests[index];
    memcpy(d.d, digest, SHA256_SIZE);
    d.size = c.size;
    d.known = true;
    g_published = index;
    chooseLocal(g_maps[index].path, g_maps[index].title);
    lineSet("", false);
    char hex[2 * SHA256_SIZE + 1];
    sha256_hex(c.digest, SHA256_SIZE, hex);
    printf("Chose map \"%s\" (%u bytes, %s)\n", c.title, (unsigned)c.size, hex);
    fflush(stdout);
}

} // namespace

int32_t maps_host_choose(int32_t index)
{
    if (index < 0 || index >= maps_count())
        return -1;
    g_host_index = index;
    if (g_prep.state.load() != 0)
        g_pending = index;
    else
        prepareStart(index);
    return 0;
}

void maps_frame(void)
{
    if (g_prep.state.load() != 2)
        return;
    const int32_t index = g_prep.index;
    if (g_prep.ok) {
        publish(index, g_prep.bundle, g_prep.digest);
    } else {
        fprintf(stderr, "%s\n", g_prep.why.c_str());
        lineSet(std::string("The map \"") + g_maps[index].title + "\" cannot be sent: " + g_prep.why, false);
        if (g_host_index == index)
            g_host_index = g_published; /* the choice stays as it was */
    }
    g_prep.bundle.reset();
    g_prep.state.store(0);
    if (g_pending >= 0) {
        const int32_t next = g_pending;
        g_pending = -1;
        prepareStart(next);
    }
}

int32_t maps_host_preparing(void) { return g_prep.state.load() != 0 || g_pending >= 0 ? 1 : 0; }

int32_t maps_host_chosen_index(void) { return g_host_index; }

int32_t maps_start_check(char *why, size_t n)
{
    if (maps_host_preparing()) {
        copyText(why, n, (std::string("Getting \"") + g_maps[g_host_index].title + "\" ready to send").c_str());
        return 0;
    }
    StartCheck c;
    host_each_player(checkOne, &c);
    std::string line;
    if (!c.old.empty())
        line = c.old + (c.old.find(',') != std::string::npos ? " have" : " has") +
               " an older Rootbrawl that only plays Drubnik's back yard";
    else if (!c.refused.empty())
        line = "Cannot start: " + c.refused + " could not take the map";
    else if (!c.waiting.empty())
        line = "Waiting for " + c.waiting + " to receive the map";
    copyText(why, n, line.c_str());
    return line.empty() ? 1 : 0;
}

void maps_status_line(char *out, size_t n)
{
    std::string line = std::string("Map: ") + g_chosen_title;
    const bool host = game_world && game_world->is_host;
    if (!host && g_recv.state == RECV_RECEIVING)
        line = "Receiving map \"" + std::string(g_recv.choice.title) + "\": " +
               std::to_string(receiver_percent(&g_recv)) + "%";
    if (host) {
        char why[256];
        if (!maps_start_check(why, sizeof why))
            line += std::string(" - ") + why;
    }
    if (!g_line.empty())
        line = g_line;
    copyText(out, n, line.c_str());
}

void maps_install(void)
{
    lock();
    host_map_hooks.message = hostMessage;
    host_map_hooks.pump = hostPump;
    client_map_message = clientMessage;
    match_map_path = map_chosen_path;
}

void maps_refusal_show(const char *line) { lineSet(line ? line : "", line && *line); }
