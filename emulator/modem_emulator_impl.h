#pragma once
// Inside the modem emulator: its state, its helpers and the one Impl its files
// share. modem_emulator.cpp publishes the device, runs the control thread and
// the public calls; emulator_ports.cpp the serial ports and the DIAG port;
// emulator_at_timeline.cpp the AT worker and its timeline; emulator_servers.cpp
// the web server and the CD drive.
#include "emulator/modem_emulator.h"
#include "emulator/text_case.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "emulator/at_interpreter.h"
#include "emulator/device_state.h"
#include "emulator/diag_responder.h"
#include "emulator/goform_handler.h"
#include "emulator/hdlc.h"
#include "emulator/http_wire.h"
#include "platform/win/clock.h"
#include "platform/win/named_mutex.h"

namespace modemsim {

inline const char kDefaultAtGarbage[] = "\x01\xfe#%$garbage\x7f\r\n";
inline const char kDefaultUnsolicitedBefore[] = "\r\n+CREG: 1\r\n";
inline const char kDefaultUnsolicitedInside[] = "\r\nRING\r\n";
inline const char kDefaultBeforeEcho[] = "\r\nOK\r\n";
inline const char kDefaultTwoLineUnsolicited[] = "\r\n+CMT: \"+15551234567\",,\"26/12/11,05:00:00+00\"\r\nHello there\r\n";
inline const std::vector<uint8_t> kDefaultDiagEvent = {0x60, 0x00, 0x01};

inline std::string JoinBursts(const AtAnswer& answer) {
    std::string all;
    for (const auto& b : answer.bursts) all += b.text;
    return all;
}

// Where a line of its own goes into an answer: before its final result line.
inline size_t FinalLineStart(const std::string& all) {
    size_t at = all.size() > 2 ? all.rfind("\r\n", all.size() - 3) : std::string::npos;
    return at == std::string::npos ? 0 : at;
}

inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
inline const char kCdromCommand[] = "99000000000000000000";

// Sleeps programMs of program time in small steps; false when stop was raised.
inline bool Nap(uint32_t programMs, const std::atomic<bool>& stop) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(programMs));
    while (!stop.load()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(5)));
    }
    return false;
}

// Writes all bytes to a non-blocking fd; gives up when nobody drains it.
inline void WriteAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    int stalls = 0;
    while (length > 0 && fd >= 0) {
        ssize_t n = ::write(fd, p, length);
        if (n > 0) {
            p += n;
            length -= static_cast<size_t>(n);
            stalls = 0;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && ++stalls < 200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            return;
        }
    }
}

inline bool WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text) {
    std::string tmp = dir + "/." + name + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    return ::rename(tmp.c_str(), (dir + "/" + name).c_str()) == 0;
}

struct PtyPort {
    Port which = Port::At;
    int com = 0;
    int master = -1;
    int slave = -1;  // held open so the master never sees a hang-up between clients
    std::string link;
    std::atomic<bool> stop{false};
    std::mutex writeMu;
    std::thread thread;
    // AT lines: the reader queues them, the worker takes them up one at a time
    std::thread worker;
    std::thread unsolicited;  // AT: the timeline's unsolicited lines
    std::mutex queueMu;
    std::condition_variable queueCv;
    std::deque<std::pair<std::string, bool>> queue;  // line, echoed on arrival
    bool dropping = false;                            // busy: arriving lines are lost
    // an answer held back until behind the next one (worker thread only)
    std::string heldAnswer;
    uint32_t heldDelayMs = 0;
    std::atomic<bool> echo{true};
};

struct AtFaultRule {
    std::string prefix;
    Fault fault;
};
struct DiagFaultRule {
    int code;
    Fault fault;
};
struct HttpFaultRule {
    std::string key;
    Fault fault;
};

// Takes the first rule that matches and counts one use off it.
template <typename Rules, typename Match>
inline bool TakeFault(Rules& rules, Match match, Fault* out) {
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (!match(*it)) continue;
        *out = it->fault;
        if (it->fault.times > 0 && --it->fault.times == 0) rules.erase(it);
        return true;
    }
    return false;
}

enum class ControlKind { Restart, Unplug, Replug, SetModeNow, Quit };

struct ControlCommand {
    ControlKind kind;
    Mode mode = Mode::Modem;
    bool drainFirst = false;  // let an answer that is still queued reach the reader
    uint64_t ticket = 0;
};

struct ModemEmulator::Impl {
    EmulatorOptions opts;
    std::string dir;
    bool madeDir = false;
    bool started = false;

    mutable std::mutex mu;
    mutable std::condition_variable changed;
    DeviceState state;
    bool attached = false;  // answering on its ports and servers
    bool visible = false;   // attached and shown in the listing (what waiters see)
    int restartCount = 0;

    std::vector<std::string> atLines;
    std::vector<HttpRequest> httpRequests;
    std::vector<std::vector<uint8_t>> diagRequests;
    int badDiagFrames = 0;
    std::vector<CdromCommand> cdromCommands;

    std::vector<AtFaultRule> atFaults;
    AtTimeline timeline;
    std::vector<DiagFaultRule> diagFaults;
    std::vector<HttpFaultRule> httpFaults;

    std::mutex portsMu;
    std::vector<std::unique_ptr<PtyPort>> ports;

    std::mutex controlMu;
    std::condition_variable controlCv;
    std::deque<ControlCommand> controlQueue;
    uint64_t nextTicket = 1;
    uint64_t doneTicket = 0;
    std::thread controlThread;

    std::atomic<bool> shutdown{false};
    int httpListen = -1;
    int httpPort = 0;
    int cdromListen = -1;
    std::thread serverThread;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex connMu;
    std::vector<Connection> connections;

    // --- publishing and control (modem_emulator.cpp) ---------------------
    std::vector<std::string> WebHosts() const;
    std::string ListingFor(Mode mode) const;
    bool BringUp(Mode mode, bool afterRestart, std::string* error);
    void TearDown();
    Mode CurrentModeLocked() const;
    uint64_t Post(ControlCommand c);
    void PostAndWait(ControlCommand c);
    void RunControl();
    void RestartAfterAnswer(Mode mode) { Post(ControlCommand{ControlKind::Restart, mode, true}); }
    void VanishNow();

    // --- serial ports (emulator_ports.cpp) ----------------------------------
    bool OpenPty(PtyPort& port, std::string* error);
    static void ClosePty(PtyPort& port);
    // Gives the reader of an answer that is still queued a moment to take it.
    void Drain();
    void Write(PtyPort& port, const std::string& text);
    // A real tty loses its exclusive flag when its last holder closes it; this
    // one stays open here, so the flag goes once no process holds the port's
    // lock (a tool killed, or crashed, before it could clear it).
    static void ClearOrphanedFlag(PtyPort& port);
    void ServePort(PtyPort& port);
    // A line in: echoed now when the modem echoes on arrival, then queued for
    // the worker, or lost while the modem is busy and drops lines.
    void LineArrived(PtyPort& port, const std::string& line);
    void HandleDiagFrame(PtyPort& port, const std::vector<uint8_t>& body);

    // --- AT timeline (emulator_at_timeline.cpp) -----------------------------
    EchoMode EchoTiming();
    // The timeline's unsolicited lines, one every unsolicitedMs while it is set.
    void SendUnsolicitedLines(PtyPort& port);
    void TakeUpAtLines(PtyPort& port);
    // Naps while the modem is busy with a late answer; a dropping modem loses
    // the lines that arrive meanwhile.
    bool BusyNap(PtyPort& port, uint32_t ms, bool drop);
    void HandleAtLine(PtyPort& port, const std::string& line, bool echoedOnArrival);

    // --- web server and CD drive (emulator_servers.cpp) ---------------------
    bool OpenServers(std::string* error);
    void RunServers();
    void ServeCdrom(int fd);
    bool WebUp() const;
    void ServeHttp(int fd);
    void ReapConnections(bool all);
};

}  // namespace modemsim
