// Probing a serial port nothing else names: does it answer AT, stream NMEA
// sentences, or give a CRC-valid DIAG answer? A role a probe found is kept
// for the port's plug-in, so the once-a-second listings never probe it again;
// "no answer" is asked again with a growing pause, as a modem that was just
// plugged in or switched may take seconds before it answers.
#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/portlib/portlib_internal.h"
#include "platform/portlib/at_grammar.h"
#include "platform/win/clock.h"

namespace kestle_portlib {
namespace {

// A probe is one window: "AT\r" first, then, when nothing answered it by
// half the window, the DIAG question; an answer to either counts to the end.
constexpr uint32_t kProbeMs = 1000;   // the window of a first probe, device time
constexpr uint32_t kReprobeMs = 800;  // of a later one
constexpr uint32_t kFirstPauseMs = 1000;  // program time before a silent port is asked again; doubles
constexpr int kRetries = 4;               // then the port is left alone

struct Learnt {
    std::string plug;
    PortRole role = PortRole::Unknown;
    int silent = 0;        // probes in a row that got no answer
    uint32_t retryAt = 0;  // program time of the next probe when silent
};

std::mutex g_learntLock;  // held only to read or write the table, never during a probe
std::map<std::string, Learnt> g_learnt;  // by devnode
std::map<std::string, std::shared_ptr<std::mutex>> g_probing;  // by devnode: one probe of a port at a time
std::atomic<int> g_probes{0};

uint16_t Crc16X25(const std::string& data)
{
    uint16_t crc = 0xFFFF;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>(~crc);
}

std::string Frame(const std::string& packet)
{
    const uint16_t crc = Crc16X25(packet);
    const std::string raw = packet + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
    std::string out;
    for (char c : raw) {
        if (c == '\x7E' || c == '\x7D') {
            out += '\x7D';
            out += static_cast<char>(c ^ 0x20);
        } else {
            out += c;
        }
    }
    return out + '\x7E';
}

bool CrcValidFrame(std::string_view reply)
{
    const size_t start = reply.find_first_not_of('\x7E');
    if (start == std::string_view::npos)
        return false;
    const size_t end = reply.find('\x7E', start);
    if (end == std::string_view::npos)
        return false;
    std::string packet;
    for (size_t i = start; i < end; ++i) {
        if (reply[i] == '\x7D' && i + 1 < end)
            packet += static_cast<char>(reply[++i] ^ 0x20);
        else
            packet += reply[i];
    }
    if (packet.size() < 3)
        return false;
    const uint16_t crc = Crc16X25(packet.substr(0, packet.size() - 2));
    return static_cast<unsigned char>(packet[packet.size() - 2]) == (crc & 0xFF) &&
           static_cast<unsigned char>(packet[packet.size() - 1]) == (crc >> 8);
}

bool HasNmeaSentence(const std::string& text)
{
    for (size_t at = text.find('$'); at != std::string::npos && at + 6 <= text.size(); at = text.find('$', at + 1)) {
        if (text[at + 1] == 'G' && std::isupper(static_cast<unsigned char>(text[at + 2])) &&
            std::isupper(static_cast<unsigned char>(text[at + 3])))
            return true;
    }
    return false;
}

}  // namespace

bool AtAnswered(const std::string& text)
{
    return AtAnyFinalCode(text, AtIsOk);
}

namespace {

// The index of a pseudo-terminal's slave (its number under /dev/pts), else -1.
int PtyIndex(dev_t device)
{
    const unsigned majorNumber = major(device);
    return majorNumber >= 136 && majorNumber <= 143 ? static_cast<int>((majorNumber - 136) * 256 + minor(device)) : -1;
}

// True when the descriptor (a /dev/ptmx one) is the master of pseudo-terminal index.
bool IsMasterOf(const std::string& fdinfo, int index)
{
    FILE* file = std::fopen(fdinfo.c_str(), "r");
    if (!file)
        return false;
    char line[128];
    int found = -1;
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "tty-index: %d", &found) == 1)
            break;
    }
    std::fclose(file);
    return found == index;
}

}  // namespace

bool OpenElsewhere(int fd)
{
    struct stat mine;
    if (::fstat(fd, &mine) != 0)
        return false;
    const int ptyIndex = PtyIndex(mine.st_rdev);
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (dirent* process = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0])) || self == process->d_name)
            continue;
        const std::string base = std::string("/proc/") + process->d_name;
        DIR* dir = ::opendir((base + "/fd").c_str());
        if (!dir)
            continue;  // another user's, or gone
        bool holds = false, playsTheDevice = false;
        while (dirent* entry = ::readdir(dir)) {
            const std::string link = base + "/fd/" + entry->d_name;
            char target[32];
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
            struct stat st;
            // only links to device files can be the tty
            if (n < 5 || std::string_view(target, 5) != "/dev/")
                continue;
            const std::string_view name(target, static_cast<size_t>(n));
            if (ptyIndex >= 0 && (name == "/dev/ptmx" || name == "/dev/pts/ptmx")) {
                playsTheDevice = playsTheDevice || IsMasterOf(base + "/fdinfo/" + entry->d_name, ptyIndex);
                continue;
            }
            if (::stat(link.c_str(), &st) == 0 && st.st_dev == mine.st_dev && st.st_ino == mine.st_ino)
                holds = true;
        }
        ::closedir(dir);
        // the emulator keeps the slave open beside its master, as the machine keeps a real port
        if (holds && !playsTheDevice) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

namespace {

constexpr std::string_view kAtQuestion = "AT\r";

// A port that echoes gives back our own bytes first: the echo of "AT\r" and
// the DIAG request are no answer (an echoed request even passes the CRC check).
PortRole Judge(const std::string& answer, size_t diagFrom, const std::string& diagRequest)
{
    std::string theirs = answer.substr(0, std::min(diagFrom, answer.size()));
    if (theirs.compare(0, kAtQuestion.size(), kAtQuestion) == 0)
        theirs.erase(0, kAtQuestion.size());
    std::string diag = diagFrom < answer.size() ? answer.substr(diagFrom) : std::string();
    for (size_t at = diag.find(diagRequest); !diagRequest.empty() && at != std::string::npos;
         at = diag.find(diagRequest, at))
        diag.erase(at, diagRequest.size());
    theirs += diag;
    if (AtAnswered(theirs))
        return PortRole::At;
    if (HasNmeaSentence(theirs))
        return PortRole::Gps;
    // a version request; any CRC-valid answer will do (some answer "AT" with an error frame)
    if (CrcValidFrame(theirs) || CrcValidFrame(diag))
        return PortRole::Diag;
    return PortRole::Unknown;
}

// Asks the two questions within one window on an open tty. Input already
// waiting on a port opened afresh is another program's (a tty keeps no input
// while nobody has it open): it is left to them and the port is not asked.
PortRole ProbeOn(int fd, uint32_t windowMs, bool ownDescriptor, bool* othersInput)
{
    *othersInput = false;
    int waiting = 0;
    if (ownDescriptor) {
        ::tcflush(fd, TCIFLUSH);  // what came behind our own last exchange
    } else if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
        *othersInput = true;
        return PortRole::Unknown;
    }
    ++g_probes;
    if (::write(fd, kAtQuestion.data(), kAtQuestion.size()) != static_cast<ssize_t>(kAtQuestion.size()))
        return PortRole::Unknown;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto half = start + std::chrono::milliseconds(TimeoutScaledMs(windowMs / 2));
    const auto deadline = start + std::chrono::milliseconds(TimeoutScaledMs(windowMs));
    const std::string diagRequest = Frame(std::string(1, '\0'));
    std::string answer;
    size_t diagFrom = std::string::npos;
    char chunk[512];
    PortRole role = PortRole::Unknown;
    while ((role = Judge(answer, diagFrom, diagRequest)) == PortRole::Unknown && answer.size() < 4096) {
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        if (diagFrom == std::string::npos && now >= half) {
            diagFrom = answer.size();
            if (::write(fd, diagRequest.data(), diagRequest.size()) != static_cast<ssize_t>(diagRequest.size()))
                break;
        }
        const auto until = diagFrom == std::string::npos ? half : deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 1)));
        if (ready < 0 || (ready > 0 && (p.revents & (POLLERR | POLLNVAL))))
            break;
        if (ready == 0)
            continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            answer.append(chunk, static_cast<size_t>(n));
        else if (n == 0 && (p.revents & POLLHUP))
            break;
        else if (n == 0)
            ::poll(nullptr, 0, 10);
    }
    // only what followed our own questions: the rest of the answers
    ::tcflush(fd, TCIOFLUSH);
    return role;
}

const char* RoleWord(PortRole role)
{
    return role == PortRole::At ? "AT" : role == PortRole::Gps ? "GPS" : role == PortRole::Diag ? "DIAG" : "no answer";
}

// Unknown with *refused set when the port could not be had (kBusy, kDenied,
// kNoPort) or an exchange of ours runs on it now (kTimeout).
PortRole Probe(const UsbPort& port, uint32_t windowMs, int* refused)
{
    *refused = kOk;
    PortRole role = PortRole::Unknown;
    // ours already (a tool opened it before its first listing): asked through
    // our descriptor between two exchanges, never waiting for one
    bool othersInput = false;
    if (SerialDeviceOpen(port.devnode, port.plug)) {
        switch (ProbeHeldPort(port.devnode, port.plug,
                              [&](int fd) { role = ProbeOn(fd, windowMs, true, &othersInput); })) {
        case HeldProbe::Probed:
            DebugLine("KESTLE: probed " + port.devnode + " (open here): " + RoleWord(role) + "\n");
            return role;
        case HeldProbe::InExchange:
            DebugLine("KESTLE: " + port.devnode + ": in an exchange: not known yet\n");
            *refused = kTimeout;
            return PortRole::Unknown;
        case HeldProbe::NotHeld:
            break;
        }
    }
    const int fd = OpenSerialDevice(port.devnode);
    if (fd < 0) {
        *refused = -fd;
        return PortRole::Unknown;
    }
    role = ProbeOn(fd, windowMs, false, &othersInput);
    CloseSerialDevice(fd);
    if (othersInput) {
        DebugLine(OpenFailureLine(port.devnode, kBusy));
        DebugLine("KESTLE: " + port.devnode + ": input of another program waits on it: not probed\n");
        *refused = kBusy;
        return PortRole::Unknown;
    }
    DebugLine("KESTLE: probed " + port.devnode + ": " + RoleWord(role) + "\n");
    return role;
}

}  // namespace

uint32_t SilentPauseMs(int silent)
{
    return silent < 1 || silent > kRetries ? 0 : kFirstPauseMs << (silent - 1);
}

PortRole CachedProbe(const UsbPort& port, int* refused)
{
    int ignored = kOk;
    int& refusal = refused ? *refused : ignored;
    refusal = kOk;
    if (port.devnode.empty())
        return PortRole::Unknown;
    std::shared_ptr<std::mutex> portLock;
    {
        std::lock_guard<std::mutex> hold(g_learntLock);
        auto& slot = g_probing[port.devnode];
        if (!slot)
            slot = std::make_shared<std::mutex>();
        portLock = slot;
    }
    // a second listing waits for the probe of this port in progress and takes its answer
    std::lock_guard<std::mutex> probing(*portLock);
    bool again = false;
    {
        std::lock_guard<std::mutex> hold(g_learntLock);
        auto it = g_learnt.find(port.devnode);
        again = it != g_learnt.end() && it->second.plug == port.plug;
        if (again && (it->second.role != PortRole::Unknown || it->second.silent > kRetries ||
                      static_cast<int32_t>(GetTickCount() - it->second.retryAt) < 0))
            return it->second.role;
    }
    const PortRole role = Probe(port, again ? kReprobeMs : kProbeMs, &refusal);
    if (refusal != kOk)
        return role;  // not known yet: asked again on the next listing
    std::lock_guard<std::mutex> hold(g_learntLock);
    Learnt& learnt = g_learnt[port.devnode];
    learnt.silent = again && role == PortRole::Unknown ? learnt.silent + 1 : role == PortRole::Unknown ? 1 : 0;
    learnt.plug = port.plug;
    learnt.role = role;
    learnt.retryAt = GetTickCount() + SilentPauseMs(std::min(std::max(learnt.silent, 1), kRetries));
    if (role != PortRole::Unknown) {
        // a device that begins to answer may have woken its other ports: a
        // port left alone gets one more round
        for (auto& [devnode, other] : g_learnt) {
            if (other.plug == port.plug && other.silent > kRetries) {
                other.silent = 1;
                other.retryAt = GetTickCount();
            }
        }
    }
    return role;
}

int ProbeCount() { return g_probes; }

}  // namespace kestle_portlib
