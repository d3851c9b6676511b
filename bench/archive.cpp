// Benchmark: opening and reading a member of a mounted archive of 10,000
// members, against opening and reading the same bytes as a plain file found
// in the current directory, both through tv_file_open with the engine
// started (so both pay for the miss in the write directory). The two are
// measured in alternating rounds in one run; the figure is the ratio of the
// medians (member / plain).
#include "torvid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int kMembers = 10000;
const int kBytes = 512;
const int kOpensPerRound = 4000;
const int kRounds = 9;

double secondsOf(const std::vector<std::string> &names, std::vector<char> &buf)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kOpensPerRound; k++) {
        File *f = tv_file_open(names[(size_t)(k * 7919) % names.size()].c_str(), "rb");
        if (!f || tv_file_read(buf.data(), kBytes, f) != kBytes) {
            fprintf(stderr, "bench_archive: a read failed\n");
            exit(1);
        }
        tv_file_close(f);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    char tmpl[] = "/tmp/tvbench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string root = tmpl;
    for (const char *d : {"/home", "/empty", "/loose", "/loose/res"})
        mkdir((root + d).c_str(), 0700);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!tv_init_partial("quokka26")) {
        fprintf(stderr, "bench_archive: engine start-up failed\n");
        return 1;
    }

    // The same 10,000 files loose and packed.
    std::vector<std::string> names;
    std::vector<char> data(kBytes);
    File *out = tv_file_open((root + "/bench.tvi").c_str(), "wb");
    TviWriter *w = tv_file_tvi_write(out, kMembers);
    for (int i = 0; i < kMembers; i++) {
        char name[32];
        snprintf(name, sizeof name, "res/m%05d.bin", i);
        names.push_back(name);
        for (int b = 0; b < kBytes; b++)
            data[(size_t)b] = (char)(i * 31 + b);
        tv_file_tvi_write_file(w, name, data.data(), kBytes);
        File *loose = tv_file_open((root + "/loose/" + name).c_str(), "wb");
        tv_file_write(data.data(), kBytes, loose);
        tv_file_close(loose);
    }
    tv_file_tvi_write_end(w);
    tv_file_close(out);
    if (tv_fs_mount((root + "/bench.tvi").c_str()) != 0) {
        fprintf(stderr, "bench_archive: mount failed\n");
        return 1;
    }

    std::vector<double> member, plain;
    for (int r = 0; r < kRounds; r++) {
        // Member reads run where no loose copy can be found; plain reads where one is.
        if (chdir((root + "/empty").c_str()) != 0)
            return 1;
        member.push_back(secondsOf(names, data));
        if (chdir((root + "/loose").c_str()) != 0)
            return 1;
        plain.push_back(secondsOf(names, data));
    }
    double m = median(member), p = median(plain);
    printf("archive member open+read: %.2f us, plain file open+read: %.2f us, ratio %.2f (target <= 2.00)\n",
           m / kOpensPerRound * 1e6, p / kOpensPerRound * 1e6, m / p);
    if (chdir("/") == 0)
        std::filesystem::remove_all(root);
    return 0;
}
