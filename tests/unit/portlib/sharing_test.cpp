// The modem's ports shared with other programs on plain pseudo-terminals:
// a port another program holds is never opened beside it, its input is left
// to it, a listing never waits for an exchange, and the probe tells its own
// echo from an answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/portlib/KestlePortServer.h"
#include "platform/portlib/portlib_internal.h"
#include "platform/win/clock.h"
#include "tests/unit/portlib/library_debug.h"
#include "tests/unit/portlib/portlib_test_util.h"
#include "tests/support/child_process.h"

using namespace portlib_test;
namespace kp = kestle_portlib;
using kp::PortRole;
using kp::UsbPort;

namespace {

bool IsRoot() { return ::geteuid() == 0; }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A program of its own on a port, in python: a reader that asks "ATI" every
// 200 ms and counts the answers it gets until its standard input ends, or a
// keeper that only has the port open until then.
class PythonHolder {
public:
    enum Kind { kReader, kKeeper };
    PythonHolder(const std::string& tty, bool asNobody, Kind kind = kReader)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            // the user before the exec: a program the user started, whose /proc entries are the user's
            if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(126);
            const std::string script = std::string(kOpen) + (kind == kReader ? kReads : kKeeps);
            ::execlp("python3", "python3", "-c", script.c_str(), tty.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~PythonHolder()
    {
        if (stdin_ >= 0)
            ::close(stdin_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0)
            ::close(stdout_);
    }
    // The next line it writes ("" at its end).
    std::string Line()
    {
        std::string line;
        char c;
        while (::read(stdout_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Ends its rounds after two more; its "sent answered" counts.
    std::string Finish()
    {
        ::close(stdin_);
        stdin_ = -1;
        const std::string counts = Line();
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return counts;
    }

private:
    static constexpr const char* kOpen = R"(
import os, sys, time, select, termios, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
)";
    static constexpr const char* kKeeps = R"(
print('ready', flush=True)
sys.stdin.read()
print(0, 0, flush=True)
)";
    static constexpr const char* kReads = R"(
tty.setraw(fd)
sent = answered = 0
ending = False
rounds_left = 2
while True:
    os.write(fd, b'ATI\r'); sent += 1
    got = b''; end = time.time() + 10
    while b'OK\r\n' not in got and time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r: got += os.read(fd, 512)
    if b'OK\r\n' in got: answered += 1
    if sent == 1: print('ready', flush=True)
    if not ending:
        r, _, _ = select.select([0], [], [], 0.2)
        if r and not os.read(0, 64): ending = True
    else:
        rounds_left -= 1
        if rounds_left == 0: break
print(sent, answered, flush=True)
)";
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

PtyPeer::Handler Identifies()
{
    return [](PtyPeer& peer, const std::string& request) {
        if (request == "ATI\r")
            peer.Write("\r\nKestle\r\n\r\nOK\r\n");
        else if (request.compare(0, 2, "AT") == 0)
            peer.Write("\r\n460001234567890\r\n\r\nOK\r\n");
    };
}

struct HolderCase {
    const char* name;
    bool asNobody;  // the reader and the tool both run as nobody
};

class HeldAtPort : public ::testing::TestWithParam<HolderCase> {};

// A program of the same user (or any, for root) reads the AT port: the tool
// does not open it beside it, says "busy" on standard error, and the reader
// gets every answer it asked for.
TEST_P(HeldAtPort, InitRefusesWithTheBusyLineAndTheHolderLosesNothing)
{
    if (GetParam().asNobody && !IsRoot())
        GTEST_SKIP() << "needs root to become another user";
    PtyPeer peer(Identifies());
    if (GetParam().asNobody) {
        ASSERT_EQ(0, ::chown(peer.SlavePath().c_str(), kNobody, kNobody));
    }
    DeviceFolder folder;
    ASSERT_EQ(0, ::chmod(folder.Path().c_str(), 0755));
    folder.LinkCom(9, peer.SlavePath());
    PythonHolder reader(peer.SlavePath(), GetParam().asNobody);
    ASSERT_EQ("ready", reader.Line());

    TempDir scratch;
    ASSERT_EQ(0, ::chmod(scratch.Path().c_str(), 0777));
    const std::string err = scratch.Path() + "/stderr";
    EXPECT_EQ(0, InChild(
                     [] {
                         if (KestleInitPort(PORT_KIND_AT, "9") != kp::kBusy)
                             return 1;
                         // asked again by a watch loop: still busy, told once
                         return KestleInitPort(PORT_KIND_AT, "9") == kp::kBusy ? 0 : 2;
                     },
                     GetParam().asNobody, err));
    EXPECT_EQ(1u, Occurrences(ReadAll(err), "in use by another program (busy)")) << ReadAll(err);

    std::istringstream counts(reader.Finish());
    int sent = 0, answered = -1;
    counts >> sent >> answered;
    EXPECT_GE(sent, 3);
    EXPECT_EQ(sent, answered);
}

INSTANTIATE_TEST_SUITE_P(Users, HeldAtPort,
                         ::testing::Values(HolderCase{"Root", false}, HolderCase{"Nobody", true}),
                         [](const ::testing::TestParamInfo<HolderCase>& info) { return info.param.name; });

// A booting modem with echo on gives the request back at once and says OK
// only two seconds later: neither echo is taken for an answer, and the port
// is found as the AT port on a later round of its schedule.
TEST(EchoingPort, EchoAtOnceAndOkLaterIsFoundAsAt)
{
    const auto booted = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    PtyPeer peer([booted](PtyPeer& self, const std::string& request) {
        self.Write(request);
        if (request.compare(0, 2, "AT") == 0 && std::chrono::steady_clock::now() >= booted)
            self.Write("\r\nOK\r\n");
    });
    const UsbPort port = PortOn(peer.SlavePath());
    std::vector<PortRole> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end) {
        seen.push_back(kp::CachedProbe(port));
        if (seen.back() != PortRole::Unknown)
            break;
        Sleep(250);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(PortRole::At, seen.back());
    for (PortRole role : seen)
        EXPECT_NE(PortRole::Diag, role);
}

// The probe's echo judge on its own: what comes back of our own bytes is no
// answer, what follows them is.
TEST(EchoingPort, OwnBytesAreNoAnswer)
{
    struct Case {
        const char* name;
        bool echoAt, echoDiag;
        const char* then;
        PortRole role;
    };
    const Case cases[] = {
        {"both echoed, nothing more", true, true, "", PortRole::Unknown},
        {"diag echoed only", false, true, "", PortRole::Unknown},
        {"echoed, then OK", true, true, "\r\nOK\r\n", PortRole::At},
    };
    for (const Case& c : cases) {
        PtyPeer peer([&c](PtyPeer& self, const std::string& request) {
            const bool isAt = request.compare(0, 2, "AT") == 0;
            if ((isAt && c.echoAt) || (!isAt && c.echoDiag))
                self.Write(request);
            if (!isAt && *c.then)
                self.Write(c.then);
        });
        // an answer a loaded machine delivers after the window is asked for again
        const UsbPort port = PortOn(peer.SlavePath());
        PortRole role = kp::CachedProbe(port);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (c.role != PortRole::Unknown && role == PortRole::Unknown && std::chrono::steady_clock::now() < end) {
            Sleep(250);
            role = kp::CachedProbe(port);
        }
        EXPECT_EQ(c.role, role) << c.name;
    }
}

// A tool that opened its AT port before the listing learnt its role runs a
// long exchange: the listing does not wait for it, says "not known yet", and
// asks the port again once the exchange is over.
TEST(ListingDuringAnExchange, ReturnsAtOnceAndAsksLater)
{
    HeldExchange slow;
    PtyPeer peer(slow.Device());
    DeviceFolder folder;
    folder.LinkCom(7, peer.SlavePath());
    ASSERT_EQ(0, KestleInitPort(PORT_KIND_AT, "7"));
    ASSERT_TRUE(slow.Start("7"));
    const UsbPort port = PortOn(folder.Path() + "/COM7");
    const auto start = std::chrono::steady_clock::now();
    int refused = kp::kOk;
    EXPECT_EQ(PortRole::Unknown, kp::CachedProbe(port, &refused));
    const double ms = ElapsedMs(start);
    EXPECT_FALSE(slow.Over());  // the 15 s exchange still runs
    EXPECT_LT(ms, 7500.0);      // far from it: a listing that waited would take all of it
    EXPECT_EQ(kp::kTimeout, refused);
    slow.Release();
    EXPECT_EQ(PortRole::At, kp::CachedProbe(port));
    EXPECT_EQ(0, KestleClosePort(PORT_KIND_AT, "7"));
}

// Another user's program has the port open (no lock, no flag: nothing an
// ordinary user can see) with input waiting: the probe neither drops that
// input nor writes into the session.
TEST(OthersSession, ProbeLeavesItsInputAndSendsNothing)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to become another user";
    PtyPeer peer([](PtyPeer& self, const std::string& request) {
        if (request.compare(0, 2, "AT") == 0)
            self.Write("\r\nOK\r\n");
    });
    ASSERT_EQ(0, ::chmod(peer.SlavePath().c_str(), 0666));
    const int session = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(session, 0);
    termios raw{};
    ASSERT_EQ(0, ::tcgetattr(session, &raw));
    ::cfmakeraw(&raw);
    ASSERT_EQ(0, ::tcsetattr(session, TCSANOW, &raw));
    peer.Write("\r\nRING\r\n");
    for (int waiting = 0, i = 0; waiting < 8 && i < 3000; ++i) {  // the bytes reach the tty's queue
        ::ioctl(session, FIONREAD, &waiting);
        if (waiting < 8)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const UsbPort port = PortOn(peer.SlavePath());
    EXPECT_EQ(0, AsNobody([&] { return kp::CachedProbe(port) == PortRole::Unknown ? 0 : 1; }));
    EXPECT_TRUE(peer.Requests().empty());
    char got[64] = {};
    EXPECT_EQ(8, ::read(session, got, sizeof got));
    EXPECT_EQ("\r\nRING\r\n", std::string(got));
    ::close(session);
    EXPECT_EQ(PortRole::At, kp::CachedProbe(port));  // asked once the session is gone
}

// A silent port is asked again after pauses of 1, 2, 4 and 8 s of program
// time, then left alone. Each call either probes or not; the time read before
// and after it bounds the moment the library decided, so every check is a
// plain consequence of the schedule, whatever the machine's load.
TEST(SilentPortSchedule, PausesOfOneTwoFourAndEightSeconds)
{
    SetTimeoutScale(0.01);  // only silence is waited for here
    PtyPeer silent([](PtyPeer&, const std::string&) {});
    const UsbPort port = PortOn(silent.SlavePath());
    struct Probe {
        uint32_t before, after;  // program time around the call that probed
    };
    std::vector<Probe> probes;
    // 40 s of program time, and longer while a stalled machine has not yet
    // made the calls the five probes need (real time, generously)
    const uint32_t start = GetTickCount();
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (static_cast<int32_t>(GetTickCount() - start) < 40000 ||
           (probes.size() < 5 && std::chrono::steady_clock::now() < realEnd)) {
        const int count = kp::ProbeCount();
        const uint32_t before = GetTickCount();
        kp::CachedProbe(port);
        const uint32_t after = GetTickCount();
        if (kp::ProbeCount() != count) {
            if (!probes.empty()) {
                const uint32_t pause = kp::SilentPauseMs(static_cast<int>(probes.size()));
                // probed: the pause since the last probe's end had passed
                EXPECT_GE(static_cast<int32_t>(after - probes.back().before), static_cast<int32_t>(pause))
                    << "probe " << probes.size();
            }
            probes.push_back({before, after});
        } else if (!probes.empty() && probes.size() <= 4) {
            // not probed: the pause had not passed when the call began
            const uint32_t pause = kp::SilentPauseMs(static_cast<int>(probes.size()));
            EXPECT_LT(static_cast<int32_t>(before - probes.back().after), static_cast<int32_t>(pause))
                << "after probe " << probes.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SetTimeoutScale(0);
    EXPECT_EQ(5u, probes.size());  // the first and four more, then no more
    const uint32_t expected[] = {0, 1000, 2000, 4000, 8000, 0};
    for (int silentRounds = 0; silentRounds <= 5; ++silentRounds)
        EXPECT_EQ(expected[silentRounds], kp::SilentPauseMs(silentRounds)) << silentRounds;
}

// The unnamed ports of every modem are asked in one round: two modems of
// four silent ports each are all being asked at the same moment (one modem
// after the other, the first four would wait for the others in vain).
TEST(ProbeRound, PortsOfEveryModemAreAskedTogether)
{
    constexpr int kPorts = 8;
    std::vector<std::unique_ptr<PtyPeer>> peers;
    std::vector<UsbPort> ports;
    for (int i = 0; i < kPorts; ++i) {
        peers.push_back(std::make_unique<PtyPeer>([](PtyPeer&, const std::string&) {}));
        UsbPort port = PortOn(peers.back()->SlavePath(), i < 4 ? "/usb/round-a" : "/usb/round-b");
        port.device = i < 4 ? "/usb/round-a" : "/usb/round-b";
        port.name = "ttyUSB" + std::to_string(i);
        port.number = i % 4;
        port.driver = "option";
        port.vendor = 0x2031;
        port.product = i < 4 ? 1 : 2;
        ports.push_back(port);
    }
    std::mutex lock;
    std::condition_variable changed;
    int asked = 0;
    std::atomic<int> together{0};
    const auto listing = kp::BuildListing(ports, {}, [&](const UsbPort& port, int* refused) {
        {
            std::unique_lock<std::mutex> hold(lock);
            ++asked;
            changed.notify_all();
            if (changed.wait_for(hold, std::chrono::seconds(10), [&] { return asked == kPorts; }))
                ++together;
        }
        return kp::CachedProbe(port, refused);
    });
    EXPECT_EQ(kPorts, together.load());
    EXPECT_EQ(static_cast<size_t>(kPorts), listing.size());
}

// A modem whose only port left to probe is held by another program gets the
// busy line on standard error once, as the tool's own open would give it.
TEST(ProbeRound, ModemLeftWithoutAtPortBecauseBusyIsToldOnce)
{
    PtyPeer peer([](PtyPeer& self, const std::string&) { self.Write("\r\nOK\r\n"); });
    PythonHolder keeper(peer.SlavePath(), false, PythonHolder::kKeeper);
    ASSERT_EQ("ready", keeper.Line());
    TempDir scratch;
    const std::string err = scratch.Path() + "/stderr";
    UsbPort port = PortOn(peer.SlavePath());
    port.driver = "option";
    port.vendor = 0x2031;
    port.number = 0;
    EXPECT_EQ(0, InChild(
                     [&] {
                         const auto probe = [](const UsbPort& p, int* refused) { return kp::CachedProbe(p, refused); };
                         for (int listing = 0; listing < 3; ++listing)
                             kp::BuildListing({port}, {}, probe);
                         return 0;
                     },
                     false, err));
    keeper.Finish();
    EXPECT_EQ(1u, Occurrences(ReadAll(err), peer.SlavePath() + ": in use by another program (busy)")) << ReadAll(err);
    EXPECT_TRUE(peer.Requests().empty());
}

// The tool of ForcedEnd below: ended by force while an exchange runs on its
// port (the exchange keeps the port's descriptor to the process's end).
TEST(ForcedEndChildEntry, Run)
{
    const char* marker = std::getenv("FORCED_END_MARKER");
    if (!marker)
        GTEST_SKIP() << "the tool of ForcedEnd";
    if (KestleInitPort(PORT_KIND_AT, "8") != 0)
        ::_exit(1);
    std::thread([] {
        unsigned char reply[64];
        int length = sizeof reply;
        KestleReadMsgFromPort_sync(PORT_KIND_AT, "8", reinterpret_cast<const unsigned char*>("AT+HOLD\r"), 8, reply,
                                   &length, 60);
    }).detach();
    // the exchange is under way once the device has the request
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::access(marker, F_OK) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    KestleReleasePorts();  // the forced end: the release, then _exit
    ::_exit(::access(marker, F_OK) == 0 ? 0 : 2);
}

TEST(ForcedEnd, ExclusiveFlagOfAPortInAnExchangeIsCleared)
{
    TempDir scratch;
    const std::string marker = scratch.Path() + "/asked";
    PtyPeer peer([&](PtyPeer&, const std::string& request) {
        if (request == "AT+HOLD\r")
            std::ofstream(marker) << "asked";
    });
    DeviceFolder folder;
    folder.LinkCom(8, peer.SlavePath());
    const int keeper = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(keeper, 0);
    const pid_t tool = childproc::SpawnSelf("ForcedEndChildEntry.Run", {"FORCED_END_MARKER=" + marker});
    ASSERT_GT(tool, 0);
    ASSERT_EQ(0, childproc::WaitExit(tool));
    int exclusive = -1;
    EXPECT_EQ(0, ::ioctl(keeper, TIOCGEXCL, &exclusive));
    EXPECT_EQ(0, exclusive);
    ::close(keeper);
}

// A refused open says whether a running program holds the port or its flag
// was left by one that ended, as far as the user can tell: root sees every
// process, an ordinary user only the locks.
TEST(BusyCause, LiveHolderToldFromAFlagLeftBehind)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to become another user";
    struct Case {
        const char* name;
        bool asNobody;
        bool live;  // the holder keeps its lock; else only its flag is left
        const char* cause;
    };
    const Case cases[] = {
        {"flag left, root", false, false, "its exclusive flag was left by a program that ended"},
        {"flag left, nobody", true, false, "no program holds its lock"},
        {"live holder, root", false, true, "a running program holds it"},
        {"live holder, nobody", true, true, "a running program holds it"},
    };
    for (const Case& c : cases) {
        PtyPeer peer([](PtyPeer&, const std::string&) {});
        ASSERT_EQ(0, ::chown(peer.SlavePath().c_str(), kNobody, kNobody));
        // this process plays the device's end and keeps the tty open, as the machine does
        const int keeper = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(keeper, 0);
        ASSERT_EQ(0, ::ioctl(keeper, TIOCEXCL));
        if (c.live) {
            ASSERT_EQ(0, ::flock(keeper, LOCK_EX | LOCK_NB));
        }
        const std::string path = peer.SlavePath();
        const std::string cause = c.cause;
        EXPECT_EQ(0, InChild(
                         [&] {
                             LibraryDebug debug;
                             if (kp::OpenSerialDevice(path) != -kp::kBusy)
                                 return 1;
                             return debug.Count("in use by another program (busy)") == 1 && debug.Count(cause) == 1
                                        ? 0
                                        : 2;
                         },
                         c.asNobody))
            << c.name;
        ::ioctl(keeper, TIOCNXCL);
        ::close(keeper);
    }
}

}  // namespace
