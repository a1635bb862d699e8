// The built-in warning presentation: on the controlling terminal it shows the caption
// and both lines in UTF-8 and blocks until Enter; without a terminal it writes one line
// to standard error and goes on. Each case runs in a child process of its own session,
// so that the test controls whether it has a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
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

TEST(DefaultWarning, OnATerminalShowsTheBoxAndBlocksUntilEnter) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);  // the pseudo-terminal becomes the controlling terminal
        ::close(master);
        ::close(done[0]);
        SET_WARNING_HANDLER(nullptr);
        const double r = *AIBD_VOR_STEUERN(100.0, 6.0, 5.0, 100.0, 120.0);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%.17g\n", r);
        (void)!::write(done[1], line, static_cast<size_t>(n));
        ::_exit(0);
    }
    ::close(slave);
    ::close(done[1]);
    const std::string screen = read_for(master, 10000, "[ OK ]");
    EXPECT_NE(screen.find("Achtung"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Steuersatz liegt nicht im Bereich 0-100% !!!"), std::string::npos);
    EXPECT_NE(screen.find("Bitte \xC3\xBC" "berpr\xC3\xBC" "fen Sie die Eingabewerte"),
              std::string::npos)
        << "each 0xFC of the text reads as a UTF-8 u-umlaut";
    EXPECT_NE(screen.find("[ OK ]"), std::string::npos);
    EXPECT_EQ(read_for(done[0], 300), "") << "the call must not return before Enter";

    ASSERT_EQ(::write(master, "\n", 1), 1);
    const std::string result = read_for(done[0], 10000, "\n");
    EXPECT_EQ(wait_child(pid), 0);
    // A bond at par on a coupon date yields its coupon; with nothing above the running
    // yield to gross up, the pre-tax yield is 6 too, up to the iteration's tolerance
    // magnified five times by the gross-up 1 / (1 − 1.2).
    ASSERT_FALSE(result.empty());
    EXPECT_NEAR(std::stod(result), 6.0, 1e-4);
    ::close(master);
    ::close(done[0]);
}

}  // namespace
