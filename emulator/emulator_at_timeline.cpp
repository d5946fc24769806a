// The emulator's AT worker: lines taken up one at a time, answered on the
// timeline (echo, late answers, busy spells, unsolicited lines).
#include "emulator/modem_emulator_impl.h"

namespace modemsim {

EchoMode ModemEmulator::Impl::EchoTiming() {
    std::lock_guard<std::mutex> lock(mu);
    return timeline.echo;
}

void ModemEmulator::Impl::SendUnsolicitedLines(PtyPort& port) {
    static const char* const lines[] = {"\r\n+CREG: 1\r\n", "\r\n+CSQ: 21,99\r\n", "\r\nRING\r\n"};
    for (size_t next = 0; !port.stop.load();) {
        uint32_t ms;
        {
            std::lock_guard<std::mutex> lock(mu);
            ms = timeline.unsolicitedMs;
        }
        if (ms == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!Nap(ms, port.stop)) return;
        Write(port, lines[next++ % 3]);
    }
}

void ModemEmulator::Impl::TakeUpAtLines(PtyPort& port) {
    for (;;) {
        std::pair<std::string, bool> next;
        {
            std::unique_lock<std::mutex> lock(port.queueMu);
            port.queueCv.wait(lock, [&] { return port.stop.load() || !port.queue.empty(); });
            if (port.stop.load()) return;
            next = std::move(port.queue.front());
            port.queue.pop_front();
        }
        HandleAtLine(port, next.first, next.second);
    }
}

bool ModemEmulator::Impl::BusyNap(PtyPort& port, uint32_t ms, bool drop) {
    if (drop) {
        std::lock_guard<std::mutex> lock(port.queueMu);
        port.dropping = true;
    }
    const bool done = Nap(ms, port.stop);
    std::lock_guard<std::mutex> lock(port.queueMu);
    port.dropping = false;
    return done;
}

void ModemEmulator::Impl::HandleAtLine(PtyPort& port, const std::string& line, bool echoedOnArrival) {
    Fault fault;
    bool faulty;
    bool echoLine;
    uint32_t lineMs;
    AtAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mu);
        atLines.push_back(line);
        lineMs = timeline.lineMs;
        std::string upper = UpperAscii(line);
        faulty = TakeFault(atFaults, [&](const AtFaultRule& r) { return upper.compare(0, r.prefix.size(), r.prefix) == 0; }, &fault);
        bool swallowed = faulty && (fault.kind == FaultKind::NoAnswer || fault.kind == FaultKind::Garbage || fault.kind == FaultKind::Vanish);
        // the line is echoed as it came, before an ATE0 in it takes effect
        echoLine = port.echo && !echoedOnArrival && timeline.echo != EchoMode::OnArrival;
        bool echo = port.echo;
        if (!swallowed) answer = RunAtCommand(state, line, echo);
        port.echo = echo;
        if (!swallowed && upper == "ATS3?" && timeline.sync != SyncReply::Answered)
            answer.bursts = timeline.sync == SyncReply::Error ? std::vector<AtBurst>{AtBurst{0, "\r\nERROR\r\n"}}
                                                               : std::vector<AtBurst>{};
    }
    if (faulty && fault.kind == FaultKind::NoAnswer) return;
    // a stray code and the echo in one write, as they stand on the line
    std::string head;
    if (faulty && fault.kind == FaultKind::BeforeEcho) head = fault.text.empty() ? kDefaultBeforeEcho : fault.text;
    if (echoLine) head += line + "\r";
    if (!head.empty()) Write(port, head);
    if (lineMs > 0 && !Nap(lineMs, port.stop)) return;
    if (faulty) {
        switch (fault.kind) {
            case FaultKind::Garbage: Write(port, fault.text.empty() ? kDefaultAtGarbage : fault.text); return;
            case FaultKind::Vanish: VanishNow(); return;
            case FaultKind::Slow:
            case FaultKind::Late:
            case FaultKind::LateDropping:
                if (!BusyNap(port, fault.delayMs, fault.kind == FaultKind::LateDropping)) return;
                break;
            case FaultKind::UnsolicitedBefore: Write(port, fault.text.empty() ? kDefaultUnsolicitedBefore : fault.text); break;
            case FaultKind::Partial: {
                std::string all = JoinBursts(answer);
                Write(port, all.substr(0, all.size() / 2));
                return;
            }
            case FaultKind::UnsolicitedInside:
            case FaultKind::TwoLineUnsolicited: {
                const char* standard = fault.kind == FaultKind::UnsolicitedInside ? kDefaultUnsolicitedInside : kDefaultTwoLineUnsolicited;
                std::string all = JoinBursts(answer);
                // between the information lines and the final result code
                size_t at = FinalLineStart(all);
                answer.bursts = {AtBurst{0, all.substr(0, at) + (fault.text.empty() ? standard : fault.text) + all.substr(at)}};
                break;
            }
            case FaultKind::OkOnly: answer.bursts = {AtBurst{0, "\r\nOK\r\n"}}; break;
            case FaultKind::AfterNextAnswer:
                port.heldAnswer = JoinBursts(answer);
                port.heldDelayMs = fault.delayMs;
                return;
            case FaultKind::NulBytes: {
                std::string all = JoinBursts(answer);
                size_t at = FinalLineStart(all);
                answer.bursts = {AtBurst{0, std::string(1, '\0') + all.substr(0, at) + std::string(1, '\0') + all.substr(at)}};
                break;
            }
            case FaultKind::LfLineEnds:
                for (auto& b : answer.bursts) b.text = Replaced(b.text, "\r\n", "\n");
                break;
            default: break;
        }
    }
    for (const auto& burst : answer.bursts) {
        if (burst.delayMs > 0 && !Nap(burst.delayMs, port.stop)) return;
        Write(port, burst.text);
    }
    if (!port.heldAnswer.empty()) {
        if (!Nap(port.heldDelayMs, port.stop)) return;
        Write(port, std::exchange(port.heldAnswer, std::string()));
    }
    if (answer.after == AfterAnswer::Restart) RestartAfterAnswer(answer.restartMode);
}

}  // namespace modemsim
