// The map transfer: digests, the bundle of a map with what it names, its
// checks, the receiver and the sender talking to each other, a received
// bundle stored, mounted and read back by the engine's map reader, and the
// host's side over socket pairs (who is told, who holds the start). Runs
// in a private file tree (fs_fixture.h).
#include "fs_fixture.h"
#include "maps_fixture.h"

#include "bundle.h"
#include "host.h"
#include "maps.h"
#include "transfer.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstring>
#include <fstream>

namespace {

std::string hexOf(const std::string &text)
{
    uint8_t d[SHA256_SIZE];
    sha256(text.data(), text.size(), d);
    char h[2 * SHA256_SIZE + 1];
    sha256_hex(d, SHA256_SIZE, h);
    return h;
}

std::vector<uint8_t> bundleOf(std::vector<std::pair<std::string, std::string>> files)
{
    std::vector<uint8_t> b = {'R', 'B', 'M', 'B', (uint8_t)files.size(), 0, 0, 0};
    for (auto &f : files) {
        b.push_back((uint8_t)f.first.size());
        b.push_back(0);
        b.insert(b.end(), f.first.begin(), f.first.end());
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(f.second.size() >> (8 * i)));
        b.insert(b.end(), f.second.begin(), f.second.end());
    }
    return b;
}

struct Wire {
    std::vector<std::vector<uint8_t>> msgs;
    static void send(void *ctx, const uint8_t *msg)
    {
        ((Wire *)ctx)->msgs.emplace_back(msg, msg + msg_size(msg));
    }
};

MsgMapChoice choiceOf(const std::vector<uint8_t> &bundle, uint32_t serial)
{
    MsgMapChoice c = {};
    c.serial = serial;
    c.size = (uint32_t)bundle.size();
    sha256(bundle.data(), bundle.size(), c.digest);
    strcpy(c.title, "Small yard");
    return c;
}

// Runs a whole transfer; corrupt(i, msg) may change chunk i on the way.
int32_t transfer(const std::vector<uint8_t> &bundle, MapReceiver *r, uint32_t *max_in_flight,
                 void (*corrupt)(size_t, std::vector<uint8_t> &) = nullptr)
{
    const uint32_t serial = 3;
    MsgMapChoice c = choiceOf(bundle, serial);
    MapSendSlot s = {};
    s.serial = serial;
    s.state = SEND_TOLD;
    receiver_begin(r, &c);
    uint8_t msg[MSG_MAX_SIZE];
    msg_map_word_encode(msg, MSG_MAP_NEED, serial, 0);
    sender_message(&s, serial, msg, msg_size(msg));
    size_t chunk = 0;
    int32_t last = RECV_NOTHING;
    *max_in_flight = 0;
    for (int pass = 0; pass < 100000 && last != RECV_COMPLETE && last != RECV_BAD; pass++) {
        Wire w;
        sender_pump(&s, serial, bundle.data(), (uint32_t)bundle.size(), Wire::send, &w);
        *max_in_flight = std::max(*max_in_flight, s.sent - s.acked);
        if (w.msgs.empty())
            return -100; // stalled
        for (auto &m : w.msgs) {
            if (corrupt)
                corrupt(chunk, m);
            chunk++;
            last = receiver_chunk(r, m.data(), (int32_t)m.size());
            uint8_t ack[MSG_MAP_ACK_SIZE];
            if (receiver_ack(r, ack))
                sender_message(&s, serial, ack, msg_size(ack));
            if (last == RECV_BAD || last == RECV_COMPLETE)
                break;
        }
    }
    return last;
}

} // namespace

TEST(MapDigest, KnownValues)
{
    EXPECT_EQ(hexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hexOf(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(MapBundle, NamesAreOnlyPlainRelativePaths)
{
    const struct {
        const char *name;
        int32_t ok;
    } cases[] = {{"tiles.png", 1}, {"maps/yard_0.png", 1}, {"res/a-b_c.spr", 1}, {"", 0}, {"/etc/passwd", 0},
                 {"../x.png", 0},  {"maps/../../x", 0},    {"a//b", 0},         {"./a", 0}, {"a/", 0},
                 {"c:x.png", 0},   {"a\\b", 0},            {"a b", 0},          {"a\nb", 0}};
    for (auto &c : cases)
        EXPECT_EQ(bundle_name_ok(c.name, strlen(c.name)), c.ok) << c.name;
    std::string long_name(MAP_BUNDLE_NAME_MAX + 1, 'a');
    EXPECT_EQ(bundle_name_ok(long_name.c_str(), long_name.size()), 0);
}

TEST(MapBundle, ParseRefusesEveryDamagedLayout)
{
    const std::vector<uint8_t> good = bundleOf({{"a.tvmz", "MAP"}, {"maps/t.png", "PNG!"}});
    std::vector<BundleFile> files;
    std::string why;
    ASSERT_EQ(bundle_parse(good.data(), good.size(), &files, &why), 0) << why;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].name, "maps/t.png");
    EXPECT_EQ(std::string((const char *)good.data() + files[1].offset, files[1].size), "PNG!");
    for (size_t n = 0; n < good.size(); n++) // every cut short
        EXPECT_EQ(bundle_parse(good.data(), n, &files, &why), -1) << n;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    const std::vector<std::vector<uint8_t>> bad = {
        longer,
        bundleOf({{"a.tvmz", "x"}, {"a.tvmz", "y"}}),
        bundleOf({{"../a.tvmz", "x"}}),
        bundleOf({}),
        [&] { auto b = good; b[0] = 'X'; return b; }(),
        [&] { auto b = good; b[4] = 200; return b; }(),
    };
    for (size_t i = 0; i < bad.size(); i++) {
        EXPECT_EQ(bundle_parse(bad[i].data(), bad[i].size(), &files, &why), -1) << i;
        EXPECT_FALSE(why.empty());
    }
}

TEST(MapTransfer, ChunksArriveWithinTheWindowAndMatchTheDigest)
{
    std::vector<uint8_t> bundle(300000);
    for (size_t i = 0; i < bundle.size(); i++)
        bundle[i] = (uint8_t)(i * 7 + i / 300);
    MapReceiver r;
    uint32_t in_flight;
    ASSERT_EQ(transfer(bundle, &r, &in_flight), RECV_COMPLETE);
    EXPECT_EQ(r.data, bundle);
    EXPECT_LE(in_flight, MAP_SEND_WINDOW);
    EXPECT_EQ(receiver_percent(&r), 100);

    // A byte changed on the way, a chunk sent twice, a chunk of another choice.
    MapReceiver damaged, doubled;
    EXPECT_EQ(transfer(bundle, &damaged, &in_flight, [](size_t i, std::vector<uint8_t> &m) {
                  if (i == 100)
                      m[40] ^= 1;
              }),
              RECV_BAD);
    EXPECT_NE(damaged.why.find("does not match"), std::string::npos);
    EXPECT_EQ(transfer(bundle, &doubled, &in_flight, [](size_t i, std::vector<uint8_t> &m) {
                  if (i == 5)
                      put_u32(m.data() + 8, get_u32(m.data() + 8) - MSG_MAP_CHUNK_MAX);
              }),
              RECV_BAD);
    EXPECT_NE(doubled.why.find("out of order"), std::string::npos);
    MapReceiver other;
    EXPECT_EQ(transfer(bundle, &other, &in_flight, [](size_t i, std::vector<uint8_t> &m) {
                  if (i == 9)
                      put_u32(m.data() + 4, 2); // an earlier choice's chunk is skipped, the next one is then out of order
              }),
              RECV_BAD);
}

TEST(MapTransfer, SenderIgnoresAnswersAboutOtherChoices)
{
    MapSendSlot s = {};
    s.serial = 4;
    s.state = SEND_TOLD;
    uint8_t msg[MSG_MAP_ACK_SIZE];
    msg_map_word_encode(msg, MSG_MAP_READY, 3, MAP_READY_OK);
    sender_message(&s, 4, msg, msg_size(msg));
    EXPECT_EQ(s.state, SEND_TOLD);
    msg_map_word_encode(msg, MSG_MAP_READY, 4, MAP_READY_DAMAGED);
    sender_message(&s, 4, msg, msg_size(msg));
    EXPECT_EQ(s.state, SEND_FAILED);
    msg_map_word_encode(msg, MSG_MAP_READY, 4, MAP_READY_OK);
    sender_message(&s, 4, msg, msg_size(msg));
    EXPECT_EQ(s.state, SEND_READY);
    // An acknowledgement beyond what was sent counts only what was sent.
    msg_map_word_encode(msg, MSG_MAP_NEED, 4, 0);
    sender_message(&s, 4, msg, msg_size(msg));
    std::vector<uint8_t> bundle(2000, 1);
    Wire w;
    sender_pump(&s, 4, bundle.data(), (uint32_t)bundle.size(), Wire::send, &w);
    EXPECT_EQ(w.msgs.size(), 4u);
    msg_map_word_encode(msg, MSG_MAP_ACK, 4, 1u << 30);
    sender_message(&s, 4, msg, msg_size(msg));
    EXPECT_EQ(s.acked, 2000u);
}

TEST(MapBundle, AMapWithWhatItNamesIsStoredMountedAndRead)
{
    userMap();
    std::vector<uint8_t> bundle;
    std::string why;
    ASSERT_EQ(bundle_build("maps/small.tvmz", &bundle, &why), 0) << why;
    std::vector<BundleFile> files;
    ASSERT_EQ(bundle_parse(bundle.data(), bundle.size(), &files, &why), 0) << why;
    std::vector<std::string> names;
    for (auto &f : files)
        names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"small.tvmz", "small.preview.png", "tiles.png", "deco.png", "res/player.spr",
                                               "res/vorp.png", "res/plant.spr", "res/plant.png"}));
    uint8_t digest[SHA256_SIZE];
    sha256(bundle.data(), bundle.size(), digest);

    // This machine holds the same files: taking the bundle mounts it, and
    // its map reads as the original.
    std::string member = bundle_install(bundle.data(), bundle.size(), digest, &why);
    ASSERT_FALSE(member.empty()) << why;
    EXPECT_EQ(member, bundle_map_member(digest));
    Map *m = tv_map_load_info(member.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(tv_map_prop(m->properties, "title"), "Small yard");
    EXPECT_EQ(m->object_count, 3u);
    tv_map_unload(m);
    File *preview = tv_file_open((member.substr(0, member.size() - 5) + ".preview.png").c_str(), "rb");
    EXPECT_NE(preview, nullptr); // the preview under the bundle's own name
    tv_file_close(preview);
    std::vector<uint8_t> again;
    ASSERT_EQ(bundle_stored_load(digest, &again), 0);
    EXPECT_EQ(again, bundle);

    // Taken again in the same process: the archive is mounted already.
    EXPECT_EQ(bundle_install(bundle.data(), bundle.size(), digest, &why), member);
    tv_fs_unmount((fst::writeDir() + "/" + bundle_archive_path(digest)).c_str()); // Windows removes no open file

    // A stored copy that was changed is not taken; a sheet of this
    // machine's own with other content would hide the host's: refused.
    {
        std::fstream f(fst::writeDir() + "/" + bundle_stored_path(digest), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.put('#');
    }
    EXPECT_EQ(bundle_stored_load(digest, &again), -1);
    std::ofstream(fst::writeDir() + "/tiles.png", std::ios::binary) << "other";
    EXPECT_TRUE(bundle_install(bundle.data(), bundle.size(), digest, &why).empty());
    EXPECT_NE(why.find("tiles.png"), std::string::npos) << why;

    // A map that names a file outside plain relative names cannot be sent.
    EXPECT_EQ(bundle_build("maps/none.tvmz", &bundle, &why), -1);
}

TEST(MapBundle, SpriteSheetFromTextAndBinarySprites)
{
    const std::string text = "res/plant.png 32 32\nD seed\n";
    EXPECT_EQ(bundle_sprite_sheet((const uint8_t *)text.data(), text.size()), "res/plant.png");
    std::vector<uint8_t> binary(4 + 24 + 32 * 132 + 32 + 64, 0);
    binary[0] = 0xEF, binary[1] = 0x20, binary[2] = 0xFF, binary[3] = 0x00;
    memcpy(binary.data() + 4 + 24 + 32 * 132, "res/x.png", 9);
    EXPECT_EQ(bundle_sprite_sheet(binary.data(), binary.size()), "res/x.png");
    EXPECT_EQ(bundle_sprite_sheet(binary.data(), 100), "");
}

// ---- the host's side wired to real connections (socket pairs; Linux only)
#ifndef _WIN32

namespace {

struct Peer {
    int fd = -1;
    MsgAssembler rx = {};
};

Peer joinedPeer(const char *name, uint16_t port, bool speaks_maps)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Peer p;
    p.fd = sv[0];
    EXPECT_EQ(host_accept(sv[1], 0x0900000au, port, 0), 1);
    uint8_t m[MSG_PLAYER_SIZE];
    msg_player_encode(m, 0, name);
    EXPECT_EQ(write(p.fd, m, sizeof m), (ssize_t)sizeof m);
    if (speaks_maps) {
        uint8_t h[MSG_HELLO_SIZE];
        msg_hello_encode(h, NET_PROTOCOL_VERSION, NET_FEATURES_OWN);
        EXPECT_EQ(write(p.fd, h, sizeof h), (ssize_t)sizeof h);
    }
    for (int i = 0; i < 4; i++)
        host_poll_all(0);
    return p;
}

void say(const Peer &p, const uint8_t *msg) { ASSERT_EQ(write(p.fd, msg, msg_size(msg)), (ssize_t)msg_size(msg)); }

// Every whole message waiting at the peer.
std::vector<std::vector<uint8_t>> heard(Peer &p)
{
    std::vector<std::vector<uint8_t>> out;
    pollfd pf = {p.fd, POLLIN, 0};
    while (poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN)) {
        uint8_t b[MSG_MAX_SIZE];
        ssize_t n = read(p.fd, b, msg_asm_want(&p.rx));
        if (n <= 0)
            break;
        if (msg_asm_feed(&p.rx, b, (uint32_t)n) == MSG_ASM_DONE)
            out.emplace_back(p.rx.buf, p.rx.buf + msg_size(p.rx.buf));
    }
    return out;
}

// The host's click, and the frames until its choice is ready.
void choose(int32_t index)
{
    ASSERT_EQ(maps_host_choose(index), 0);
    for (int i = 0; i < 5000 && maps_host_preparing(); i++) {
        maps_frame();
        usleep(1000);
    }
    ASSERT_EQ(maps_host_preparing(), 0);
}

int32_t catalogueIndex(const char *path)
{
    for (int32_t i = 0; i < maps_count(); i++)
        if (strcmp(maps_get(i)->path, path) == 0)
            return i;
    return -1;
}

} // namespace

TEST(MapHost, ChoiceReachesNewClientsAndTheStartWaitsForThem)
{
    userMap();
    host_reset();
    maps_install();
    maps_scan();
    const int32_t small = catalogueIndex("maps/small.tvmz");
    ASSERT_GE(small, 0);
    EXPECT_STREQ(maps_get(small)->title, "Small yard");
    EXPECT_EQ(maps_get(small)->user, 1);

    Peer ann = joinedPeer("Ann", 50001, true), old = joinedPeer("Old", 50002, false);
    heard(ann), heard(old); // the names
    choose(small);
    EXPECT_STREQ(map_chosen_path(), "maps/small.tvmz");
    host_poll_all(0);

    // Ann is told; the client of the first release is not, and holds the start.
    auto told = heard(ann);
    ASSERT_EQ(told.size(), 1u);
    MsgMapChoice c;
    ASSERT_EQ(msg_map_choice_decode(told[0].data(), (int32_t)told[0].size(), &c), 0);
    EXPECT_STREQ(c.title, "Small yard");
    EXPECT_TRUE(heard(old).empty());
    char why[256];
    EXPECT_EQ(maps_start_check(why, sizeof why), 0);
    EXPECT_NE(std::string(why).find("Old has an older Rootbrawl"), std::string::npos) << why;

    // Ann asks for it and acknowledges as she goes; the host never runs ahead of the window.
    uint8_t m[MSG_MAP_ACK_SIZE];
    msg_map_word_encode(m, MSG_MAP_NEED, c.serial, 0);
    say(ann, m);
    MapReceiver r;
    receiver_begin(&r, &c);
    int32_t last = RECV_NOTHING;
    for (int pass = 0; pass < 2000 && last != RECV_COMPLETE; pass++) {
        host_poll_all(0);
        for (auto &msg : heard(ann)) {
            last = receiver_chunk(&r, msg.data(), (int32_t)msg.size());
            ASSERT_NE(last, RECV_BAD) << r.why;
            ASSERT_LE(r.data.size() - r.acked, MAP_SEND_WINDOW);
        }
        if (receiver_ack(&r, m))
            say(ann, m);
    }
    ASSERT_EQ(last, RECV_COMPLETE);
    EXPECT_EQ(maps_start_check(why, sizeof why), 0); // Old is still in, Ann not yet ready
    msg_map_word_encode(m, MSG_MAP_READY, c.serial, MAP_READY_OK);
    say(ann, m);
    close(old.fd);
    for (int i = 0; i < 3; i++)
        host_poll_all(0);
    EXPECT_EQ(maps_start_check(why, sizeof why), 1) << why;

    // A client that refuses the map holds the start with a line naming it.
    choose(catalogueIndex("maps/small.tvmz"));
    host_poll_all(0);
    told = heard(ann);
    ASSERT_FALSE(told.empty());
    ASSERT_EQ(msg_map_choice_decode(told.back().data(), (int32_t)told.back().size(), &c), 0);
    msg_map_word_encode(m, MSG_MAP_READY, c.serial, MAP_READY_DAMAGED);
    say(ann, m);
    host_poll_all(0);
    EXPECT_EQ(maps_start_check(why, sizeof why), 0);
    EXPECT_NE(std::string(why).find("Ann could not take the map"), std::string::npos) << why;
    close(ann.fd);
    host_reset();
}
#endif
