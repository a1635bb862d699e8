// The built-in warning presentation: where someone at the controlling terminal can
// answer, it shows the caption and both lines there in UTF-8 and blocks until Enter;
// otherwise it writes one line to standard error and goes on. Each case runs in a child process of its own session,
// so that the test controls whether it has a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "talpiren.h"

namespace {

// Reads what fd offers within timeout_ms (until it closes, the wanted text appears or
// the time is up).
std::string read_for(int fd, int timeout_ms, const std::string& until = {}) {
    std::string out;
    char buf[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) {
            return out;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            return out;
        }
        out.append(buf, static_cast<size_t>(n));
        if (!until.empty() && out.find(until) != std::string::npos) {
            return out;
        }
    }
}

int wait_child(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DefaultWarning, WithoutATerminalWritesOneLineToStandardErrorAndGoesOn) {
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setsid();  // a new session has no controlling terminal
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        SET_WARNING_HANDLER(nullptr);
        const double r = *AIBD_VOR_STEUERN(0.0, 7.0, 3.25, 100.0, 120.0);
        ::_exit(r == 0.0 ? 0 : 1);
    }
    ::close(err[1]);
    const std::string shown = read_for(err[0], 10000);
    ::close(err[0]);
    EXPECT_EQ(wait_child(pid), 0) << "the call answers 0 without waiting for anyone";
    EXPECT_EQ(shown,
              "talpiren: Achtung: Steuersatz liegt nicht im Bereich 0-100% !!! Bitte "
              "\xC3\xBC" "berpr\xC3\xBC" "fen Sie die Eingabewerte\n"
              "talpiren: Achtung: Kurs ist gleich 0 !!! Berechnung kann nicht erfolgen !\n");
}

// Where the warning runs: whether the process has the pseudo-terminal as its
// controlling terminal, what its standard input is, and whether it runs in the
// terminal's foreground process group or as a background job.
enum class Input { terminal, dev_null, other_terminal };

struct PromptCase {
    bool controlling_terminal;
    Input input;
    bool background;
    bool prompts;
    const char* why;
};

// Runs AIBD_VOR_STEUERN(100, 6, 5, 100, 120), which warns once about the tax rate, in a
// child process of a session of its own set up as c says. The child answers through
// a pipe with the result, or with "stopped" if the terminal stopped it.
TEST(DefaultWarning, PromptsOnlyWhereSomeoneAtTheTerminalCanAnswer) {
    const PromptCase cases[] = {
        {true, Input::terminal, false, true, "input from the terminal, in the foreground"},
        {true, Input::dev_null, false, false, "input redirected from /dev/null"},
        {true, Input::other_terminal, false, false,
         "input from a terminal that is not the controlling one"},
        {true, Input::terminal, true, false,
         "a background job: reading the terminal would stop it"},
        {false, Input::terminal, false, false, "a terminal as input, but no controlling one"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.why);
        int master = -1, slave = -1, other_master = -1, other_slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(::openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
        int err[2], done[2];
        ASSERT_EQ(::pipe(err), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setsid();
            if (c.controlling_terminal) {
                ::ioctl(slave, TIOCSCTTY, 0);  // its foreground group is now this one
            }
            const int input = c.input == Input::terminal         ? slave
                              : c.input == Input::other_terminal ? other_slave
                                                                 : ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::close(master);
            ::close(other_master);
            auto run = [&] {
                SET_WARNING_HANDLER(nullptr);
                const double r = *AIBD_VOR_STEUERN(100.0, 6.0, 5.0, 100.0, 120.0);
                char line[64];
                const int n = std::snprintf(line, sizeof line, "%.17g\n", r);
                (void)!::write(done[1], line, static_cast<size_t>(n));
            };
            if (!c.background) {
                run();
                ::_exit(0);
            }
            // The job in a process group of its own, which is not the terminal's
            // foreground group; its parent reports if the terminal stops it.
            const pid_t job = ::fork();
            if (job == 0) {
                ::setpgid(0, 0);
                run();
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(job, &status, WUNTRACED);
            if (WIFSTOPPED(status)) {
                (void)!::write(done[1], "stopped\n", 8);
                ::kill(job, SIGKILL);
                ::waitpid(job, &status, 0);
            }
            ::_exit(0);
        }
        ::close(slave);
        ::close(other_slave);
        ::close(err[1]);
        ::close(done[1]);
        if (c.prompts) {
            const std::string screen = read_for(master, 10000, "[ OK ]");
            EXPECT_NE(screen.find("Steuersatz liegt nicht im Bereich 0-100% !!!"),
                      std::string::npos)
                << screen;
            EXPECT_NE(screen.find("Bitte \xC3\xBC" "berpr\xC3\xBC" "fen Sie die Eingabewerte"),
                      std::string::npos)
                << "each 0xFC of the text reads as a UTF-8 u-umlaut";
            EXPECT_EQ(read_for(done[0], 300), "") << "the call must not return before Enter";
            ASSERT_EQ(::write(master, "\n", 1), 1);
        }
        const std::string result = read_for(done[0], 10000, "\n");
        if (result.empty()) {
            ::kill(pid, SIGKILL);  // waiting for an answer nobody can give
        }
        EXPECT_EQ(wait_child(pid), 0);
        // A bond at par on a coupon date yields its coupon; with nothing above the
        // running yield to gross up, the pre-tax yield is 6 too, up to the iteration's
        // tolerance magnified five times by the gross-up 1 / (1 − 1.2).
        if (result.empty()) {
            ADD_FAILURE() << "the call did not return";
        } else if (result == "stopped\n") {
            ADD_FAILURE() << "the terminal stopped the background job";
        } else {
            EXPECT_NEAR(std::stod(result), 6.0, 1e-4);
        }
        const std::string line = read_for(err[0], 1000);
        if (c.prompts) {
            EXPECT_EQ(line, "");
        } else {
            EXPECT_EQ(line,
                      "talpiren: Achtung: Steuersatz liegt nicht im Bereich 0-100% !!! Bitte "
                      "\xC3\xBC" "berpr\xC3\xBC" "fen Sie die Eingabewerte\n");
            EXPECT_EQ(read_for(master, 200), "") << "nothing on the terminal";
        }
        for (int fd : {master, other_master, err[0], done[0]}) {
            ::close(fd);
        }
    }
}

}  // namespace
