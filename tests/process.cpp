// The built program run as its users run it: bytes on standard input, then
// standard output, standard error and the exit status compared exactly.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "model.h"
#include "streams.h"

extern char **environ;

namespace {

using namespace std::string_literals;

struct setup {
    std::string input;                // standard input, through a file
    std::size_t piece = 0;            // or, when not 0, through a pipe in pieces of 1 to piece bytes
    const char *in_path = nullptr;    // or this file
    bool close_in = false;            // or none at all
    const char *out_path = nullptr;   // standard output to this file
    int out_fd = -1;                  // or to this descriptor
    bool ignore_sigpipe = false;
    long fail_alloc = 0;              // the allocation that fails, in str2ints_faults
    long fail_read = 0;               // the bytes read before reading fails, likewise
    bool probe = false;               // run that build even when nothing fails, for r.windows
    long fsize = 0;                   // the largest file it may write, when not 0
    long address_space = 0;           // its limit in bytes (ulimit -v), when not 0
    std::vector<std::string> args;
    const char *exe = STR2INTS_EXE;
};

struct result {
    std::string out;
    std::string err;
    int status = -1;   // exit status, or -1 when killed
    int signal = 0;    // the signal that killed it
    long windows = -1; // the windows taken, from the build with failures (str2ints_faults)
};

// Whether the program's own form on this processor, and the avx2 form, take
// lines by the window: on x86-64 with AVX2 (avx2, avx512) and on arm64 (neon).
bool has_window()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#elif defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

int temp_file(const std::string &content = "")
{
    FILE *f = std::tmpfile();
    const int fd = dup(fileno(f));
    std::fclose(f);
    if (!content.empty() && write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        ADD_FAILURE() << "cannot write the input file";
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Starts a process that writes input to a new pipe in pieces of 1 to most
// bytes, pausing after each, so that most reads at the other end get part
// of a line.  Sets read_end to the other end of the pipe; returns the
// process.
pid_t write_in_pieces(const std::string &input, std::size_t most, int &read_end)
{
    int p[2];
    if (pipe(p) != 0) {
        ADD_FAILURE() << "pipe";
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        std::mt19937 rng(static_cast<unsigned>(most));
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % most, input.size() - at);
            if (write(p[1], input.data() + at, n) != static_cast<ssize_t>(n))
                _exit(1);
            at += n;
            usleep(50);
        }
        _exit(0);
    }
    close(p[1]);
    read_end = p[0];
    return pid;
}

result run(const setup &s)
{
    // The build with failures, in the form asked for.
    const bool faults = s.fail_alloc != 0 || s.fail_read != 0 || s.probe;
    const char *exe = !faults ? s.exe : std::strcmp(s.exe, AVX2_EXE) == 0 ? FAULTS_AVX2_EXE : FAULTS_EXE;
    char windows_path[] = "/tmp/str2ints-windows-XXXXXX";
    const int windows_fd = faults ? mkstemp(windows_path) : -1;
    std::vector<std::string> env_strings;
    for (char **e = environ; *e != nullptr; e++)
        env_strings.emplace_back(*e);
    env_strings.push_back("STR2INTS_FAIL_ALLOC=" + std::to_string(s.fail_alloc));
    env_strings.push_back("STR2INTS_FAIL_READ=" + std::to_string(s.fail_read));
    if (windows_fd >= 0)
        env_strings.push_back("STR2INTS_WINDOWS="s + windows_path);
    std::vector<char *> envp;
    envp.reserve(env_strings.size() + 1);
    for (std::string &e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{exe};
    arg_strings.insert(arg_strings.end(), s.args.begin(), s.args.end());
    std::vector<char *> argv;
    argv.reserve(arg_strings.size() + 1);
    for (std::string &a : arg_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in = -1;
    pid_t writer = -1;
    if (s.piece != 0)
        writer = write_in_pieces(s.input, s.piece, in);
    else
        in = s.in_path != nullptr ? open(s.in_path, O_RDONLY) : temp_file(s.input);
    const int out = s.out_path != nullptr ? open(s.out_path, O_WRONLY) : s.out_fd >= 0 ? dup(s.out_fd) : temp_file();
    int err[2];  // a pipe, so that a file size limit cannot touch it
    if (pipe(err) != 0)
        ADD_FAILURE() << "pipe";

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err[1], 2);
        if (s.close_in)
            close(0);
        signal(SIGPIPE, s.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (s.fsize != 0) {
            const rlimit lim{static_cast<rlim_t>(s.fsize), static_cast<rlim_t>(s.fsize)};
            setrlimit(RLIMIT_FSIZE, &lim);
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        }
        if (s.address_space != 0) {
            const rlimit lim{static_cast<rlim_t>(s.address_space), static_cast<rlim_t>(s.address_space)};
            setrlimit(RLIMIT_AS, &lim);
        }
        execve(exe, argv.data(), envp.data());
        _exit(127);
    }
    close(err[1]);
    result r;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
        r.err.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    if (writer > 0)
        waitpid(writer, nullptr, 0);
    if (s.out_path == nullptr && s.out_fd < 0)
        r.out = read_all(out);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (windows_fd >= 0) {
        const std::string n = read_all(windows_fd);
        r.windows = n.empty() ? -1 : std::stol(n);
        close(windows_fd);
        unlink(windows_path);
    }
    close(in);
    close(out);
    close(err[0]);
    return r;
}

struct row {
    const char *name;
    std::string input;
    std::string output;
};

// A line of 150 characters whose number 12345678 spans the 99th and 100th.
const std::string long_line = repeat("1 ", 47) + "12345678" + repeat(" 9", 24) + "\n";

const std::vector<row> rows = {
    {"empty input", "", ""},
    {"two lines", "1 2\n3 4\n", "*2**2*1 2 \n*2**2*3 4 \n"},
    {"last line without newline", "1\n7", "*1**0*1 \n*1**0*7 \n"},
    {"empty line", "\n", "*1**0*0 \n"},
    {"empty lines", "\n\n\n", repeat("*1**0*0 \n", 3)},
    {"four fields", "10 -3 abc 7\n", "*4**10*10 -3 0 7 \n"},
    {"carriage return before newline", "1 2\r\n", "*2**2*1 2 \n"},
    {"150 characters", long_line,
     "*48**94*" + repeat("1 ", 47) + "12345 \n*25**50*678 " + repeat("9 ", 24) + "\n"},
    {"99 characters and newline", repeat("5 ", 49) + "5\n",
     "*50**98*" + repeat("5 ", 50) + "\n*1**0*0 \n"},
    {"99 characters at the end", repeat("5 ", 49) + "5", "*50**98*" + repeat("5 ", 50) + "\n"},
    {"98 characters and newline", repeat("5 ", 49) + "\n", "*50**98*" + repeat("5 ", 49) + "0 \n"},
    {"zero byte ends the text", "1 2\0 3\n4\n"s, "*2**2*1 2 \n*1**0*4 \n"},
    {"zero byte alone", "\0\n"s, "*1**0*0 \n"},
    {"zero byte does not end the chunk", "\0"s + std::string(120, '1'),
     "*1**0*0 \n*1**0*2147483647 \n"},
    {"clamping", "2147483648 -2147483649\n", "*2**11*2147483647 -2147483648 \n"},
    {"nothing left of a longer line before", "1 2 3 4 5 6 7 8 9 10 11\n-12345678901234\n",
     "*11**21*1 2 3 4 5 6 7 8 9 10 11 \n*1**0*-2147483648 \n"},
};

TEST(process, table)
{
    for (const row &t : rows) {
        SCOPED_TRACE(t.name);
        const result r = run({.input = t.input});
        EXPECT_EQ(r.out, t.output);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(process, arguments_change_nothing)
{
    const result r = run({.input = "1 2\n", .args = {"-h", "--version", "x y"}});
    EXPECT_EQ(r.out, "*2**2*1 2 \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(process, example_runs)
{
    const result r = run({.in_path = EXAMPLES_DIR "/numbers.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, model::filter(read_all(open(EXAMPLES_DIR "/numbers.txt", O_RDONLY))));
}

// Every build of the program: the default and those held to one form.
std::vector<const char *> builds()
{
    std::vector<const char *> programs = {STR2INTS_EXE, AVX2_EXE, SSE2_EXE};
#ifdef NOSSE2_EXE
    programs.push_back(NOSSE2_EXE);  // the plain forms, built without SSE2
#endif
    return programs;
}

// Random 32-bit numbers, a space after each and now and then (one in
// lines_every) a newline instead, until the text is size bytes long.
std::string random_numbers(unsigned seed, std::size_t size, unsigned lines_every)
{
    std::string s;
    std::mt19937 rng(seed);
    while (s.size() < size)
        s += std::to_string(static_cast<std::int32_t>(rng())) + (rng() % lines_every == 0 ? "\n" : " ");
    return s;
}

// The test streams through builds of the program, against the model.
void streams_match_model(const std::vector<const char *> &programs)
{
    const std::vector<std::string> inputs = test_streams();
    for (const char *exe : programs) {
        SCOPED_TRACE(exe);
        for (const std::string &in : inputs) {
            const result r = run({.input = in, .exe = exe});
            ASSERT_EQ(r.out, model::filter(in)) << testing::PrintToString(in.substr(0, 500));
            ASSERT_EQ(r.err, "");
            ASSERT_EQ(r.status, 0);
        }
    }
}

// The default build in the quick tests; every other build in the full suite
// (CTest runs process_every_build.* without the label quick).
TEST(process, matches_model)
{
    streams_match_model({STR2INTS_EXE});
}

TEST(process_every_build, matches_model)
{
    std::vector<const char *> others = builds();
    others.erase(others.begin());
    streams_match_model(others);
}

// Input that comes through a pipe a little at a time, so that most lines
// are cut across two reads: each build waits for the rest of a line and
// answers as the model does.
TEST(process, input_in_pieces)
{
    const std::string in = random_numbers(11, 20000, 6) + "7";   // a last line without a newline
    for (const char *exe : builds()) {
        SCOPED_TRACE(exe);
        const result r = run({.input = in, .piece = 150, .exe = exe});
        EXPECT_EQ(r.out, model::filter(in));
        EXPECT_EQ(r.status, 0);
    }
}

// A full disk is told at the first write: the one at the end of a small
// input, the one after a window of short lines has filled the output
// buffer, and the one before the program waits for more input (short lines
// through a pipe in pieces), in the form the processor picks and in avx2.
TEST(process, full_disk)
{
    const std::string lines = repeat("1 22 -3\n4\n", 20000);
    for (const char *exe : {STR2INTS_EXE, AVX2_EXE}) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{300}}) {
            SCOPED_TRACE(std::string(exe) + (piece != 0 ? ", through a pipe" : ""));
            const result small = run({.input = "1 2\n", .out_path = "/dev/full", .exe = exe});
            EXPECT_EQ(small.err, "str2ints: write error: No space left on device\n");
            EXPECT_EQ(small.status, 1);
            const result r = run({.input = lines, .piece = piece, .out_path = "/dev/full", .probe = true, .exe = exe});
            EXPECT_EQ(r.err, "str2ints: write error: No space left on device\n");
            EXPECT_EQ(r.status, 1);
            if (has_window()) {
                EXPECT_GT(r.windows, 0);
            }
        }
    }
}

// An endless input on a full disk stops at the first failed write.
TEST(process, endless_input_to_full_disk)
{
    const result r = run({.in_path = "/dev/zero", .out_path = "/dev/full"});
    EXPECT_EQ(r.err, "str2ints: write error: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

TEST(process, closed_pipe_ends_quietly)
{
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "SIGPIPE ignored" : "SIGPIPE default");
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        close(p[0]);
        const result r = run({.in_path = "/dev/zero", .out_fd = p[1], .ignore_sigpipe = ignore});
        close(p[1]);
        EXPECT_EQ(r.err, "");
        if (ignore) {
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_EQ(r.signal, SIGPIPE);
        }
    }
}

TEST(process, read_errors)
{
    const result dir = run({.in_path = "/"});
    EXPECT_EQ(dir.out, "");
    EXPECT_EQ(dir.err, "str2ints: read error: Is a directory\n");
    EXPECT_EQ(dir.status, 1);

    const result closed = run({.close_in = true});
    EXPECT_EQ(closed.out, "");
    EXPECT_EQ(closed.err, "str2ints: read error: Bad file descriptor\n");
    EXPECT_EQ(closed.status, 1);
}

// Each allocation failing in turn: the lines before it are written, then
// the message; on lines with spaces and on a column, in the form the
// processor picks and in avx2.  After its first line, each input weighs
// enough for every window (avx2 asks the most: 18 for the lines among 128
// bytes, a line 2 and a space 1), and the build says that a window was
// taken, so that every allocation after the first fails inside one.  With
// standard output on a full disk as well, the failed write is what is told.
TEST(process, out_of_memory)
{
    const std::string spaced = "1\n2 2\n3 3 3\n4\n5 5 5 5\n6\n7 7\n";
    const std::string column = "1\n-2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    for (const char *exe : {STR2INTS_EXE, AVX2_EXE}) {
        for (const std::string &in : {spaced, column}) {
            SCOPED_TRACE(std::string(exe) + " on " + testing::PrintToString(in));
            const std::string out = model::filter(in);
            const long lines = std::count(in.begin(), in.end(), '\n');
            std::size_t done = 0;  // the output of the lines before the failing one
            for (long k = 1; k <= lines + 1; k++) {
                SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
                const result r = run({.input = in, .fail_alloc = k, .exe = exe});
                if (has_window()) {
                    EXPECT_EQ(r.windows > 0, k > 1) << r.windows << " windows";
                }
                if (k <= lines) {
                    EXPECT_EQ(r.out, out.substr(0, done));
                    done = out.find('\n', done) + 1;
                    EXPECT_EQ(r.err, "str2ints: out of memory\n");
                    EXPECT_EQ(r.status, 1);
                    const result full = run({.input = in, .out_path = "/dev/full", .fail_alloc = k, .exe = exe});
                    EXPECT_EQ(full.err, k == 1 ? "str2ints: out of memory\n"
                                               : "str2ints: write error: No space left on device\n");
                    EXPECT_EQ(full.status, 1);
                } else {
                    EXPECT_EQ(r.out, out);
                    EXPECT_EQ(r.err, "");
                    EXPECT_EQ(r.status, 0);
                }
            }
        }
    }
}

// Under any limit of address space (ulimit -v) from 4 MB up, the program
// runs and writes every line, or says that it is out of memory having
// written only right lines; no limit ends it with a signal.  The allocator
// it links starts before main: asked for its space first, it fails there.
// Where the system cannot load the program at all (a few MB with the
// allocator linked), the loader says so and the status is 127.
// The sanitizers reserve terabytes of address space: not under them.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif
#if !defined(UNDER_ASAN)
TEST(process, address_space_limits)
{
    const std::string in = "1 2 3\n-4\n" + long_line + random_numbers(5, 3000, 4);
    const std::string want = model::filter(in);
    bool ran = false;
    for (long mb = 4; mb <= 40; mb++) {
        SCOPED_TRACE("ulimit -v " + std::to_string(mb * 1024));
        const result r = run({.input = in, .address_space = mb << 20});
        ASSERT_EQ(r.signal, 0);
        if (r.status == 127) {   // not loaded
            EXPECT_NE(r.err.find("error while loading shared libraries"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        } else if (r.status == 1) {
            EXPECT_EQ(r.err, "str2ints: out of memory\n");
            EXPECT_EQ(r.out, want.substr(0, r.out.size()));
            EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, want);
            ran = true;
        }
    }
    EXPECT_TRUE(ran) << "no limit up to 40 MB let the program run";
}
#endif

// Output cut short by a file size limit after k bytes: those bytes are
// exactly the start of the full output, and the failure is reported.
TEST(process, write_fails_after_k_bytes)
{
    const std::string in = repeat("-2147483648 12 x\n", 20000);
    const std::string out = model::filter(in);
    for (const long k : {1L, 17L, 4096L, 65536L, 65537L, 300000L}) {
        SCOPED_TRACE("limit " + std::to_string(k));
        const result r = run({.input = in, .fsize = k});
        EXPECT_EQ(r.out, out.substr(0, static_cast<std::size_t>(k)));
        EXPECT_EQ(r.err, "str2ints: write error: File too large\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Reading fails after n bytes: every byte read before it is handled, a line
// cut short by the failure included, then the failure is reported.
TEST(process, read_fails_midway)
{
    const std::string in = random_numbers(7, 200000, 8);
    for (const long n : {1L, 50L, 99L, 100L, 65536L, 65600L, 150001L}) {
        SCOPED_TRACE("fails after " + std::to_string(n) + " bytes");
        const result r = run({.input = in, .fail_read = n});
        EXPECT_EQ(r.out, model::filter(in.substr(0, static_cast<std::size_t>(n))));
        EXPECT_EQ(r.err, "str2ints: read error: Input/output error\n");
        EXPECT_EQ(r.status, 1);
    }
}

// With its output on a terminal, a line is answered while input stays open.
// What a terminal shows until it has shown lines newlines, or nothing more
// comes for 20 seconds.
std::string read_lines(int fd, std::size_t lines)
{
    std::string got;
    pollfd pfd{fd, POLLIN, 0};
    while (static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) < lines && poll(&pfd, 1, 20000) == 1) {
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// At a terminal each line is answered as soon as it is whole: one line,
// then several short ones in one write followed by the start of another,
// which must not be waited for.  The first of the several goes by the
// one-line path (when "1 2" was answered nothing more had been read); the
// five after it weigh enough for every form's window (20, where avx2 asks
// 18), and the build that counts windows says that one was taken.
TEST(process, terminal_answers_each_line)
{
    for (const char *exe : {FAULTS_EXE, FAULTS_AVX2_EXE}) {
        SCOPED_TRACE(exe);
        char windows_path[] = "/tmp/str2ints-windows-XXXXXX";
        const int windows_fd = mkstemp(windows_path);
        ASSERT_GE(windows_fd, 0);
        const std::string windows_env = "STR2INTS_WINDOWS="s + windows_path;
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        int in[2];
        ASSERT_EQ(pipe(in), 0);

        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(slave, 1);
            close(in[1]);
            putenv(const_cast<char *>(windows_env.c_str()));
            execl(exe, exe, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(slave);
        ASSERT_EQ(write(in[1], "1 2\n", 4), 4);
        EXPECT_EQ(read_lines(master, 1), "*2**2*1 2 \n");
        const std::string several = "3 3 3\n4 4 4\n5 5 5\n6 6 6\n7 7 7\n8 8 8\n-9";
        ASSERT_EQ(write(in[1], several.data(), several.size()), static_cast<ssize_t>(several.size()));
        EXPECT_EQ(read_lines(master, 6),
                  "*3**4*3 3 3 \n*3**4*4 4 4 \n*3**4*5 5 5 \n*3**4*6 6 6 \n*3**4*7 7 7 \n*3**4*8 8 8 \n");
        ASSERT_EQ(write(in[1], "\n", 1), 1);
        EXPECT_EQ(read_lines(master, 1), "*1**0*-9 \n");
        close(in[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string windows = read_all(windows_fd);
        close(windows_fd);
        unlink(windows_path);
        if (has_window()) {
            EXPECT_GT(windows.empty() ? 0 : std::stol(windows), 0) << "no window taken";
        }
    }
}

// Output into a pipe is written out before the program waits for more
// input: a producer that sends a line and then waits gets its output back
// before it sends the next, in every form (the output is not a terminal,
// so nothing else writes a line at once).
TEST(process, pipe_gets_each_line_before_more_input)
{
    for (const char *exe : builds()) {
        SCOPED_TRACE(exe);
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(exe, exe, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        ASSERT_EQ(write(in[1], "1 2\n", 4), 4);
        EXPECT_EQ(read_lines(out[0], 1), "*2**2*1 2 \n");
        ASSERT_EQ(write(in[1], "3\n4\n5\n", 6), 6);
        EXPECT_EQ(read_lines(out[0], 3), "*1**0*3 \n*1**0*4 \n*1**0*5 \n");
        close(in[1]);
        EXPECT_EQ(read_lines(out[0], 1), "");
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
