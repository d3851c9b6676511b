/*
 * startup.cpp - how long the engine takes to show its first frame, and how
 * long the game's way back to the menus (restart_to_menu) takes, against a
 * bare SDL 1.2 + OpenGL program doing the same (bench/startup_ref.c).
 *
 * How it works. The benchmark is its own subject: run with "--engine-child"
 * it starts the engine as the game does (tv_init_custom with the game's
 * caption, 640 x 480, the game id) and runs one tv_loop; the first present
 * is timed inside the swap (tpw_swap_buffers is wrapped). It then calls
 * restart_to_menu, which re-executes this program with the "player name"
 * "--engine-restarted"; that process starts the engine again and reports its
 * first present too. The reference program does the same steps with plain
 * SDL calls. Every child writes CLOCK_MONOTONIC times to a pipe named by
 * BENCH_FD; the parent notes the time just before it forks, so a start-up is
 * measured from process creation to the first presented frame, and a
 * restart from the call to the next process's first frame.
 *
 * The parent alternates engine and reference (swapping which goes first each
 * round) so that both see the same machine load, throws away one warm-up
 * round, and reports medians and their ratios.
 *
 * Needs: a display (make bench runs it under tests/xrun) and startup_ref
 * beside this executable. Usage: bench_startup [rounds] (default 10).
 */
#include "game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void report(char tag, int64_t ns)
{
    const char *fd = getenv("BENCH_FD");
    if (!fd)
        return;
    char line[64];
    int n = snprintf(line, sizeof line, "%c %lld\n", tag, (long long)ns);
    if (write(atoi(fd), line, (size_t)n) != n)
        _exit(3);
}

int64_t g_first_present = 0;

} // namespace

extern "C" void __real_tpw_swap_buffers(void);

extern "C" void __wrap_tpw_swap_buffers(void)
{
    __real_tpw_swap_buffers();
    if (!g_first_present)
        g_first_present = nowNs();
}

namespace {

/* One engine start-up in this process; restarts once when asked to. */
int engineChild(bool restart)
{
    if (!tv_init_custom("Rootbrawl ~ //ostbitkrew", 640, 480, 0, "quokka26", nullptr))
        return 1;
    tv_loop();
    report('F', g_first_present);
    if (restart) {
        report('R', nowNs());
        restart_to_menu("--engine-restarted");
        return 2;
    }
    tv_quit();
    return 0;
}

struct Run {
    double startup_ms = -1, restart_ms = -1;
};

/* Spawns one child with argv and collects its report. */
Run measure(const std::vector<std::string> &args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::string fd = std::to_string(fds[1]);
    int64_t t0 = nowNs();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("BENCH_FD", fd.c_str(), 1);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2); // the children's ALSA or SDL chatter is not the benchmark's
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<int64_t> frames;
    int64_t restart_at = 0;
    char tag;
    long long ns;
    for (const char *p = text.c_str(); sscanf(p, "%c %lld", &tag, &ns) == 2;) {
        if (tag == 'F')
            frames.push_back(ns);
        else if (tag == 'R')
            restart_at = ns;
        p = strchr(p, '\n');
        if (!p)
            break;
        p++;
    }
    Run r;
    if (frames.size() >= 1)
        r.startup_ms = (frames[0] - t0) / 1e6;
    if (frames.size() >= 2 && restart_at)
        r.restart_ms = (frames[1] - restart_at) / 1e6;
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "--engine-child"))
        return engineChild(true);
    if (argc > 1 && !strcmp(argv[1], "--engine-restarted"))
        return engineChild(false);

    int rounds = argc > 1 ? atoi(argv[1]) : 10;
    if (rounds < 1)
        rounds = 10;
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_startup needs a display (make bench runs it under tests/xrun)\n");
        return 1;
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    std::string dir(self, std::string(self).rfind('/'));
    std::string ref = dir + "/startup_ref";
    if (access(ref.c_str(), X_OK) != 0) {
        fprintf(stderr, "bench_startup: %s is missing\n", ref.c_str());
        return 1;
    }
    // The engine's per-user directory goes to a private HOME.
    char home[] = "/tmp/tvbench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);

    const std::vector<std::string> engine = {self, "--engine-child"}, reference = {ref};
    std::vector<double> es, er, rs, rr;
    int failed = 0;
    for (int round = 0; round <= rounds; round++) { // round 0 warms the caches up
        Run e, r;
        if (round % 2) {
            r = measure(reference);
            e = measure(engine);
        } else {
            e = measure(engine);
            r = measure(reference);
        }
        if (e.startup_ms < 0 || e.restart_ms < 0 || r.startup_ms < 0 || r.restart_ms < 0) {
            failed++;
            continue;
        }
        if (round == 0)
            continue;
        es.push_back(e.startup_ms);
        er.push_back(e.restart_ms);
        rs.push_back(r.startup_ms);
        rr.push_back(r.restart_ms);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    if (es.empty()) {
        fprintf(stderr, "bench_startup: no complete round (%d failed)\n", failed);
        return 1;
    }
    double mes = median(es), mrs = median(rs), mer = median(er), mrr = median(rr);
    printf("start-up to first frame, median of %zu: engine %.1f ms, reference %.1f ms, ratio %.2f (target <= 1.3)\n",
           es.size(), mes, mrs, mes / mrs);
    printf("restart_to_menu to next first frame:    engine %.1f ms, reference %.1f ms, ratio %.2f (target <= 1.3)\n",
           mer, mrr, mer / mrr);
    if (failed)
        printf("(%d incomplete rounds left out)\n", failed);
    return 0;
}
