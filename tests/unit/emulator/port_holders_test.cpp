// The emulator's ports behave as a real modem's towards the programs that use
// them: a tool's exclusive flag goes with the tool however it ended, and the
// device folder is the caller's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "emulator/modem_emulator.h"
#include "platform/portlib/KestlePortServer.h"

namespace {

using namespace modemsim;

constexpr uid_t kNobody = 65534;

std::string PrivateFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/port-holders-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// The tty behind the emulator's COM link.
std::string TtyOf(const ModemEmulator& emu, Port port)
{
    char target[128] = {};
    const std::string link = emu.DeviceDir() + "/COM" + std::to_string(emu.ComNumber(port));
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

int ExclusiveFlag(const std::string& tty)
{
    const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // root passes the flag
    int exclusive = -1;
    if (fd >= 0) {
        ::ioctl(fd, TIOCGEXCL, &exclusive);
        ::close(fd);
    }
    return exclusive;
}

// Waits (real time, generously) until the flag has the value; false if it never did.
bool FlagBecomes(const std::string& tty, int value)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (ExclusiveFlag(tty) == value)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A tool that takes the port as the port library does and is then killed:
// the next ordinary user's tool opens the port, as on a real modem once the
// killed tool's descriptor is gone.
TEST(EmulatorPortHolders, FlagOfAKilledToolGoesWithIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user and to read the flag";
    ModemEmulator emu;
    std::string error;
    ASSERT_TRUE(emu.Start(&error)) << error;
    const std::string tty = TtyOf(emu, Port::At);
    ASSERT_FALSE(tty.empty());
    ASSERT_EQ(0, ::chown(tty.c_str(), kNobody, kNobody));

    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
            ::_exit(1);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    ::close(ready[0]);
    ::close(ready[1]);
    // while the tool lives, its flag stays
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1, ExclusiveFlag(tty));

    ::kill(tool, SIGKILL);
    ::waitpid(tool, nullptr, 0);
    EXPECT_TRUE(FlagBecomes(tty, 0));

    const pid_t next = ::fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(next, ::waitpid(next, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    emu.Stop();
}

// The device folder named with --dir must be the caller's own and written by
// nobody else: another user could swap the port links under the tools.
TEST(EmulatorDeviceFolder, FolderOfAnotherUserOrWritableByOthersIsRefused)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        bool starts;
    };
    const Case cases[] = {
        {"own private folder", 0700, false, true},
        {"own folder others may read", 0755, false, true},
        {"writable by everyone", 0777, false, false},
        {"writable by the group", 0770, false, false},
        {"another user's folder", 0700, true, false},
    };
    for (const Case& c : cases) {
        if (c.otherOwner && ::geteuid() != 0)
            continue;
        const std::string dir = PrivateFolder();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(0, ::chmod(dir.c_str(), c.mode));
        if (c.otherOwner) {
            ASSERT_EQ(0, ::chown(dir.c_str(), kNobody, kNobody));
        }
        EmulatorOptions options;
        options.dir = dir;
        ModemEmulator emu(options);
        std::string error;
        EXPECT_EQ(c.starts, emu.Start(&error)) << c.name << ": " << error;
        if (!c.starts) {
            EXPECT_NE(std::string::npos, error.find(dir)) << c.name;
        }
        emu.Stop();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
}

}  // namespace
