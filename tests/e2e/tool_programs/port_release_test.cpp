// A tool that ends without its own clean-up (killed, or its standard error a
// closed pipe) leaves the modem's port to the next ordinary user's tool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "emulator/modem_emulator.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

class ToolPortRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to become another user";
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tool-release-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root_ = templ;
        ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
        modemsim::EmulatorOptions options;
        options.dir = root_ + "/device";
        options.mode = modemsim::Mode::Modem;
        emulator_ = std::make_unique<modemsim::ModemEmulator>(options);
        std::string error;
        ASSERT_TRUE(emulator_->Start(&error)) << error;
        char target[128] = {};
        const std::string link = emulator_->DeviceDir() + "/COM" +
                                 std::to_string(emulator_->ComNumber(modemsim::Port::At));
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        tty_ = target;
    }

    void TearDown() override
    {
        if (tool_ > 0) {
            ::kill(tool_, SIGKILL);
            ::waitpid(tool_, nullptr, 0);
        }
        if (emulator_)
            emulator_->Stop();
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }

    // Starts Setwell against the emulator, its standard error into errPath.
    void StartTool(const std::string& errPath)
    {
        tool_ = childproc::Spawn(TEST_BUILD_DIR "/Setwell", {},
                                 {"TMPDIR=" + root_, "XDG_RUNTIME_DIR=" + root_ + "/run",
                                  "XDG_CONFIG_HOME=" + root_ + "/config", "SETWELL_UI=headless",
                                  "SETWELL_TIME_SCALE=0.01", "SETWELL_DEBUG_OUTPUT=stderr",
                                  "KESTLE_DEVICE_DIR=" + emulator_->DeviceDir()},
                                 {"SETWELL_", "KESTLE_"}, errPath);
        ASSERT_GT(tool_, 0);
    }

    int ExclusiveFlag() const
    {
        const int fd = ::open(tty_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // root passes the flag
        int exclusive = -1;
        if (fd >= 0) {
            ::ioctl(fd, TIOCGEXCL, &exclusive);
            ::close(fd);
        }
        return exclusive;
    }

    // Waits for the tool to hold its AT port (or to end); real time, generously.
    bool ToolHoldsThePort()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (ExclusiveFlag() == 1)
                return true;
            if (::waitpid(tool_, &status_, WNOHANG) == tool_) {
                tool_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Another ordinary user's open of the AT port, once the flag is gone
    // (the emulator clears a flag no live program holds within moments).
    bool NobodyOpensThePort()
    {
        const std::string tty = tty_;
        const pid_t next = ::fork();
        if (next == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(100);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < end) {
                const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (fd >= 0)
                    ::_exit(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::_exit(1);
        }
        int status = -1;
        return next > 0 && ::waitpid(next, &status, 0) == next && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string root_;
    std::string tty_;
    std::unique_ptr<modemsim::ModemEmulator> emulator_;
    pid_t tool_ = -1;
    int status_ = 0;
};

TEST_F(ToolPortRelease, KilledToolLeavesThePortToTheNextUser)
{
    ASSERT_EQ(0, ::chown(tty_.c_str(), kNobody, kNobody));
    StartTool(root_ + "/tool.err");
    ASSERT_TRUE(ToolHoldsThePort());
    ::kill(tool_, SIGKILL);
    ::waitpid(tool_, nullptr, 0);
    tool_ = -1;
    EXPECT_TRUE(NobodyOpensThePort());
}

// Its standard error a pipe nobody reads any more: the tool goes on, ends
// with its own status when closed, and leaves the port free.
TEST_F(ToolPortRelease, ClosedErrorPipeChangesNothing)
{
    ASSERT_EQ(0, ::chown(tty_.c_str(), kNobody, kNobody));
    // the tool's standard error is opened while the read end still exists;
    // the read end closes at its exec and here
    int pipeEnds[2];
    ASSERT_EQ(0, ::pipe2(pipeEnds, O_CLOEXEC));
    StartTool("/proc/self/fd/" + std::to_string(pipeEnds[1]));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ASSERT_TRUE(ToolHoldsThePort()) << "the tool ended: " << (WIFSIGNALED(status_) ? "signal " : "status ")
                                    << (WIFSIGNALED(status_) ? WTERMSIG(status_) : WEXITSTATUS(status_));
    ::kill(tool_, SIGTERM);
    EXPECT_EQ(0, childproc::WaitExit(tool_, 60000));
    tool_ = -1;
    EXPECT_TRUE(NobodyOpensThePort());
}

}  // namespace
