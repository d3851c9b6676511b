// The engine's connection list against listeners the test makes itself on
// 127.0.0.1. The unresolvable-name case runs in a child process inside a
// fresh, empty network namespace, so its name lookup cannot leave the
// machine.
#include "../helpers/test_engine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// One callback as it arrived, with the arguments in the order the engine passes them.
struct Call {
    int32_t status;
    void *user;
    EngineSocket *sock;
};
// Filled by record and emptied before each test. A forked child adds to its own copy, which the
// parent never sees.
std::vector<Call> g_calls;

void record(int32_t status, void *user, EngineSocket *sock) { g_calls.push_back({status, user, sock}); }

/* A TCP listener on 127.0.0.1 at a port the system picks. */
struct Listener {
    int fd = -1;
    // Stays 0 if any step of the setup fails, which lets a test detect a broken listener.
    int port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        // The address asks for port 0, so the system picks a free one and getsockname reads it
        // back. Once listen succeeds, the kernel completes connections by itself, up to the
        // backlog, before accept is called.
        if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, (sockaddr *)&a, &n) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
    // Blocks until a connection is there, so start the connect first.
    int accept_one() { return accept(fd, nullptr, nullptr); }
};

/* A loopback port with nobody listening (bound once, then released). */
int closed_port()
{
    // The listener is closed on return, after the port number has been copied out.
    Listener l;
    return l.port;
}

class Sock : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(test_engine(), nullptr);
        g_calls.clear();
    }
    /* Runs sock_step until a callback arrives; bounded at two seconds. */
    static bool step_until_called()
    {
        // Sleeps 1 ms after each step without a result, 2000 times at most. A false return means
        // that nothing was reported in that time.
        for (int i = 0; i < 2000 && g_calls.empty(); i++) {
            sock_step();
            if (g_calls.empty())
                usleep(1000);
        }
        return !g_calls.empty();
    }
};

TEST_F(Sock, UnresolvableNameCallsBackAtOnceAndGivesNull)
{
    // Leaving the network namespace affects the whole process, so only a child may do it. The
    // parent learns the outcome from the exit status alone.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // 77 tells the parent to skip the test. _exit leaves without running the exit handlers and
        // output buffers inherited from the test program.
        if (unshare(CLONE_NEWNET) != 0)
            _exit(77);
        int tag;
        EngineSocket *s = sock_connect("no-such-host.invalid", 1339, record, &tag);
        // A failed lookup reports (-1, null, user data): the user data comes in
        // the socket's slot, which tells it from a connect that failed later.
        bool ok = s == nullptr && g_calls.size() == 1 && g_calls[0].status == -1 && g_calls[0].user == nullptr &&
                  g_calls[0].sock == (EngineSocket *)(void *)&tag && tv_engine->sock.pending == nullptr;
        // The failure was already reported inside sock_connect, so a later step must not report it
        // again.
        sock_step();
        ok = ok && g_calls.size() == 1;
        ok = ok && sock_connect("no-such-host.invalid", 1339, nullptr, nullptr) == nullptr;
        _exit(ok ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // False if a signal killed the child, so a crash is not taken for a failed check.
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 77)
        GTEST_SKIP() << "no network namespace available for a lookup that must stay local";
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(Sock, AsyncConnectCompletesOnceThePeerSends)
{
    Listener l;
    ASSERT_GT(l.port, 0);
    int tag;
    EngineSocket *s = sock_connect("127.0.0.1", l.port, record, &tag);
    ASSERT_NE(s, nullptr);
    int peer = l.accept_one();
    ASSERT_GE(peer, 0);
    // The connection is already established here, but the engine waits for the socket to become
    // readable before it calls back.
    for (int i = 0; i < 5; i++)
        sock_step();
    EXPECT_TRUE(g_calls.empty()) << "connected but silent: still pending";
    ASSERT_EQ(send(peer, "hi", 2, 0), 2);
    ASSERT_TRUE(step_until_called());
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].status, 0);
    EXPECT_EQ(g_calls[0].user, &tag);
    EXPECT_EQ(g_calls[0].sock, s);
    EXPECT_EQ(tv_engine->sock.pending, nullptr);
    sock_step();
    EXPECT_EQ(g_calls.size(), 1u) << "reported once";

    char buf[8] = {};
    // A request for more than has arrived returns 0 and takes nothing out: the next line still
    // gets both bytes.
    EXPECT_EQ(sock_recv_exact(s, buf, 3), 0) << "only two bytes wait";
    EXPECT_EQ(sock_recv_exact(s, buf, 2), 2);
    EXPECT_EQ(0, memcmp(buf, "hi", 2));
    EXPECT_EQ(sock_recv(s, buf, sizeof buf), 0) << "nothing waiting, no blocking";
    EXPECT_EQ(sock_recv_exact(s, buf, 1), 0);
    EXPECT_EQ(sock_send(s, "pong", 4), 4);
    char got[4];
    ASSERT_EQ(recv(peer, got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(0, memcmp(got, "pong", 4));
    close(peer);
    EXPECT_EQ(sock_close(s), 0);
}

TEST_F(Sock, AsyncConnectReportsRefusalAndPeerClose)
{
    int tag;
    EngineSocket *refused = sock_connect("127.0.0.1", closed_port(), record, &tag);
    // A refusal comes through the callback with the socket itself, unlike a failed lookup, which
    // gives null at once. The caller still has to close that socket.
    ASSERT_NE(refused, nullptr);
    ASSERT_TRUE(step_until_called());
    EXPECT_EQ(g_calls[0].status, -1);
    EXPECT_EQ(g_calls[0].sock, refused);
    sock_close(refused);

    g_calls.clear();
    Listener l;
    EngineSocket *s = sock_connect("localhost", l.port, record, &tag);
    ASSERT_NE(s, nullptr);
    // The end of the stream also makes the socket readable, so the connect is reported as
    // successful with status 0.
    close(l.accept_one()); // the peer hangs up without a word
    ASSERT_TRUE(step_until_called());
    EXPECT_EQ(g_calls[0].status, 0);
    // The same 0 as for no data yet, so this result alone does not reveal that the peer has gone.
    EXPECT_EQ(sock_recv(s, &tag, 1), 0) << "a closed connection reads as empty";
    sock_close(s);
}

TEST_F(Sock, CloseAndForgetRemoveThePendingRecord)
{
    Listener l;
    int a, b;
    EngineSocket *first = sock_connect("127.0.0.1", l.port, record, &a);
    EngineSocket *second = sock_connect("127.0.0.1", l.port, record, &b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    int p1 = l.accept_one(), p2 = l.accept_one();
    EXPECT_EQ(sock_close(first), 0);
    sock_forget(second);
    EXPECT_EQ(tv_engine->sock.pending, nullptr);
    // These bytes would complete both connects if either record were still listed.
    send(p1, "x", 1, 0);
    send(p2, "x", 1, 0);
    for (int i = 0; i < 20; i++)
        sock_step();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_GE(sock_send(second, "y", 1), 0) << "a forgotten socket stays open";
    sock_close(second);
    close(p1);
    close(p2);
}

TEST_F(Sock, BlockingConnectAndNullSockets)
{
    Listener l;
    // Without a callback the connect finishes inside the call and no pending record is made.
    EngineSocket *s = sock_connect("127.0.0.1", l.port, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tv_engine->sock.pending, nullptr);
    char c;
    // The listener never sends, so a socket left in blocking mode would hang here.
    EXPECT_EQ(sock_recv(s, &c, 1), 0) << "non-blocking after the connect";
    sock_close(s);

    testing::internal::CaptureStderr();
    EXPECT_EQ(sock_connect("127.0.0.1", closed_port(), nullptr, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "libTorvid: Unable to connect to host 127.0.0.1\n");

    // Transfers on a null socket fail with -1, while closing or forgetting one does nothing.
    EXPECT_EQ(sock_recv(nullptr, &c, 1), -1);
    EXPECT_EQ(sock_recv_exact(nullptr, &c, 1), -1);
    EXPECT_EQ(sock_send(nullptr, &c, 1), -1);
    EXPECT_EQ(sock_close(nullptr), 0);
    sock_forget(nullptr);
}

TEST_F(Sock, ResetConnectionClosesTheSocketWithAMessage)
{
    Listener l;
    EngineSocket *s = sock_connect("127.0.0.1", l.port, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    int peer = l.accept_one();
    // Lingering switched on with a time of 0 makes close send a reset instead of an orderly end,
    // which would read as 0 and not as an error.
    linger lg = {1, 0}; // close with a reset
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(peer);
    char buf[4];
    int32_t r = 0;
    testing::internal::CaptureStderr();
    // 0 only means that nothing has arrived yet. The loop must end at the first -1, because that
    // call has already released s.
    for (int i = 0; i < 2000 && r == 0; i++) { // until the reset has arrived
        r = sock_recv(s, buf, sizeof buf);
        if (r == 0)
            usleep(1000);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, "Socket error; connection died\n");
    // s is freed now; the pending list was never involved.
    EXPECT_EQ(tv_engine->sock.pending, nullptr);
}

} // namespace
