// The emulator's serial ports: the ptys, their readers and the DIAG port's answers.
#include "emulator/modem_emulator_impl.h"

namespace modemsim {

bool ModemEmulator::Impl::OpenPty(PtyPort& port, std::string* error) {
    port.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (port.master < 0 || ::grantpt(port.master) != 0 || ::unlockpt(port.master) != 0) {
        if (error) *error = "cannot open a pseudo-terminal";
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(port.master, name, sizeof name) != 0) {
        if (error) *error = "cannot name the pseudo-terminal";
        return false;
    }
    port.slave = ::open(name, O_RDWR | O_NOCTTY);
    if (port.slave < 0) {
        if (error) *error = "cannot open the pseudo-terminal slave";
        return false;
    }
    termios tio{};
    ::tcgetattr(port.slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(port.slave, TCSANOW, &tio);
    port.link = dir + "/COM" + std::to_string(port.com);
    ::unlink(port.link.c_str());
    if (::symlink(name, port.link.c_str()) != 0) {
        if (error) *error = "cannot link " + port.link;
        return false;
    }
    return true;
}

void ModemEmulator::Impl::ClosePty(PtyPort& port) {
    if (!port.link.empty()) ::unlink(port.link.c_str());
    std::lock_guard<std::mutex> lock(port.writeMu);
    if (port.master >= 0) ::close(port.master);
    if (port.slave >= 0) ::close(port.slave);
    port.master = port.slave = -1;
}

void ModemEmulator::Impl::Drain() {
    std::lock_guard<std::mutex> lock(portsMu);
    // the reader normally takes the answer at once; a whole real second at
    // least for one held up on a busy machine
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000 + ScaledMs(500));
    for (auto& p : ports) {
        while (std::chrono::steady_clock::now() < end) {
            if (p->slave < 0) break;
            // a poll first moves what was written but not yet handed to the
            // line into its queue, which the count below would miss
            pollfd pending{p->slave, POLLIN, 0};
            ::poll(&pending, 1, 0);
            int queued = 0;
            if (::ioctl(p->slave, TIOCINQ, &queued) != 0 || queued == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

void ModemEmulator::Impl::Write(PtyPort& port, const std::string& text) {
    std::lock_guard<std::mutex> lock(port.writeMu);
    WriteAll(port.master, text.data(), text.size());
}

void ModemEmulator::Impl::ClearOrphanedFlag(PtyPort& port) {
    int exclusive = 0;
    char name[128] = {};
    if (::ioctl(port.slave, TIOCGEXCL, &exclusive) != 0 || !exclusive ||
        ::ptsname_r(port.master, name, sizeof name) != 0 || FlockHeldOn(name))
        return;
    ::ioctl(port.slave, TIOCNXCL);
    // a tool that took the port meanwhile keeps its flag
    if (FlockHeldOn(name)) ::ioctl(port.slave, TIOCEXCL);
}

void ModemEmulator::Impl::ServePort(PtyPort& port) {
    std::string line;
    std::vector<uint8_t> frame;
    char buf[4096];
    auto flagCheck = std::chrono::steady_clock::now();
    while (!port.stop.load()) {
        if (std::chrono::steady_clock::now() >= flagCheck) {
            ClearOrphanedFlag(port);
            flagCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        pollfd pfd{port.master, POLLIN, 0};
        int r = ::poll(&pfd, 1, 10);
        if (r <= 0 || !(pfd.revents & POLLIN)) continue;
        ssize_t n = ::read(port.master, buf, sizeof buf);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n && !port.stop.load(); ++i) {
            unsigned char b = static_cast<unsigned char>(buf[i]);
            if (port.which == Port::Diag) {
                if (b != 0x7E) {
                    if (frame.size() < 8192) frame.push_back(b);
                } else if (!frame.empty()) {
                    HandleDiagFrame(port, frame);
                    frame.clear();
                }
            } else if (b == '\r' || b == '\n') {
                if (!line.empty()) LineArrived(port, line);
                line.clear();
            } else if (line.size() < 4096) {
                line += static_cast<char>(b);
            }
        }
    }
}

void ModemEmulator::Impl::LineArrived(PtyPort& port, const std::string& line) {
    std::unique_lock<std::mutex> lock(port.queueMu);
    if (port.dropping) return;
    const bool echoNow = port.echo && EchoTiming() == EchoMode::OnArrival;
    if (echoNow) {
        std::string stray;
        {
            std::lock_guard<std::mutex> state(mu);
            const std::string upper = UpperAscii(line);
            Fault fault;
            if (TakeFault(atFaults, [&](const AtFaultRule& r) { return r.fault.kind == FaultKind::BeforeEcho && upper.compare(0, r.prefix.size(), r.prefix) == 0; }, &fault))
                stray = fault.text.empty() ? kDefaultBeforeEcho : fault.text;
        }
        Write(port, stray + line + "\r");
    }
    port.queue.emplace_back(line, echoNow);
    port.queueCv.notify_all();
}

void ModemEmulator::Impl::HandleDiagFrame(PtyPort& port, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet;
    Fault fault;
    bool faulty = false;
    DiagAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mu);
        if (!UnframeDiagPacket(body, &packet)) {
            ++badDiagFrames;  // a bad frame gets no answer
            return;
        }
        diagRequests.push_back(packet);
        int code = packet.empty() ? -1 : packet[0];
        faulty = TakeFault(diagFaults, [&](const DiagFaultRule& r) { return r.code < 0 || r.code == code; }, &fault);
        bool swallowed = faulty && (fault.kind == FaultKind::NoAnswer || fault.kind == FaultKind::Garbage || fault.kind == FaultKind::Vanish);
        if (!swallowed) answer = RunDiagPacket(state, packet);
    }
    std::vector<uint8_t> out = FrameDiagPacket(answer.packet);
    if (faulty) {
        switch (fault.kind) {
            case FaultKind::NoAnswer: return;
            case FaultKind::Vanish: VanishNow(); return;
            case FaultKind::Garbage: {
                std::string g = fault.text.empty() ? std::string("\x13\x37\xbe\xef\x7e", 5) : fault.text;
                Write(port, g);
                return;
            }
            case FaultKind::Slow:
            case FaultKind::Late:
                if (!Nap(fault.delayMs, port.stop)) return;
                break;
            case FaultKind::Partial: out.resize(out.size() / 2); break;
            case FaultKind::LeadingFlag: out.insert(out.begin(), 0x7E); break;
            case FaultKind::EventFirst: {
                std::vector<uint8_t> event(fault.text.begin(), fault.text.end());
                std::vector<uint8_t> framed = FrameDiagPacket(event.empty() ? kDefaultDiagEvent : event);
                out.insert(out.begin(), framed.begin(), framed.end());
                break;
            }
            case FaultKind::WrongCrc: {
                std::vector<uint8_t> raw = answer.packet;
                uint16_t bad = static_cast<uint16_t>(Crc16X25(raw.data(), raw.size()) ^ 0x5A5A);
                raw.push_back(static_cast<uint8_t>(bad & 0xFF));
                raw.push_back(static_cast<uint8_t>(bad >> 8));
                out = EscapeDiagBytes(raw);
                break;
            }
            case FaultKind::UnsolicitedBefore:
            case FaultKind::UnsolicitedInside: {
                // an event report ahead of the answer
                std::vector<uint8_t> event(fault.text.begin(), fault.text.end());
                if (event.empty()) event = kDefaultDiagEvent;
                std::vector<uint8_t> ev = FrameDiagPacket(event);
                Write(port, std::string(ev.begin(), ev.end()));
                break;
            }
            default: break;
        }
    }
    Write(port, std::string(out.begin(), out.end()));
    if (answer.after == AfterAnswer::Restart) RestartAfterAnswer(CurrentModeLocked());
}

}  // namespace modemsim
