#include "emulator/modem_emulator_impl.h"

namespace modemsim {

const char* ProductIdOf(Mode mode) {
    switch (mode) {
        case Mode::Modem: return "0125";
        case Mode::NetCard: return "0126";
        case Mode::Cdrom: return "0127";
    }
    return "0125";
}

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Modem: return "modem";
        case Mode::NetCard: return "netcard";
        case Mode::Cdrom: return "cdrom";
    }
    return "modem";
}

const char* SimStateName(SimState sim) {
    switch (sim) {
        case SimState::Ready: return "ready";
        case SimState::Pin: return "pin";
        case SimState::Puk: return "puk";
        case SimState::None: return "none";
        case SimState::Busy: return "busy";
        case SimState::Fail: return "fail";
    }
    return "ready";
}

bool ParseMode(const std::string& text, Mode* mode) {
    for (Mode m : {Mode::Modem, Mode::NetCard, Mode::Cdrom}) {
        if (text == ModeName(m)) {
            *mode = m;
            return true;
        }
    }
    return false;
}

bool ParseSimState(const std::string& text, SimState* sim) {
    for (SimState s : {SimState::Ready, SimState::Pin, SimState::Puk, SimState::None, SimState::Busy, SimState::Fail}) {
        if (text == SimStateName(s)) {
            *sim = s;
            return true;
        }
    }
    return false;
}

std::vector<std::string> ModemEmulator::Impl::WebHosts() const {
    std::vector<std::string> hosts{opts.webHost};
    for (const auto& h : opts.moreWebHosts)
        if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
    return hosts;
}

std::string ModemEmulator::Impl::ListingFor(Mode mode) const {
    std::string vid = opts.vendorId;
    std::string usb = "USB\\VID_" + vid + "&PID_" + ProductIdOf(mode);
    std::string text;
    if (mode == Mode::Modem) {
        text += "Kestle Diagnostics Interface (COM" + std::to_string(opts.diagCom) + ") " + usb + "&MI_00\n";
        text += "Kestle USB nmea UI AT Interface (COM" + std::to_string(opts.atCom) + ") " + usb + "&MI_01\n";
        text += "Kestle USB Modem (COM" + std::to_string(opts.modemCom) + ") " + usb + "&MI_02\n";
    } else if (mode == Mode::NetCard) {
        text += "Windows Mobile-based Internet Sharing Device usb_rndisx " + usb + "&MI_00\n";
    }
    text += "USB Mass Storage Device Kestle CD-ROM " + usb + "\n";
    return text;
}

bool ModemEmulator::Impl::BringUp(Mode mode, bool afterRestart, std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mu);
        state.mode = mode;
        state.modeAfterReboot.reset();
        // a restarted SIM with PIN verification on asks for its PIN again
        if (afterRestart && state.pinVerification && state.sim == SimState::Ready) state.sim = SimState::Pin;
        state.offline = false;
    }
    std::vector<std::unique_ptr<PtyPort>> made;
    if (mode == Mode::Modem) {
        for (auto [which, com] : {std::pair{Port::Diag, opts.diagCom}, {Port::At, opts.atCom}, {Port::Modem, opts.modemCom}}) {
            auto port = std::make_unique<PtyPort>();
            port->which = which;
            port->com = com;
            bool ok = OpenPty(*port, error);
            made.push_back(std::move(port));
            if (!ok) {
                for (auto& p : made) ClosePty(*p);
                return false;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        for (auto& p : made) p->echo = timeline.echo != EchoMode::Off;
    }
    for (auto& p : made) {
        PtyPort* raw = p.get();
        p->thread = std::thread([this, raw] { ServePort(*raw); });
        if (p->which != Port::Diag) p->worker = std::thread([this, raw] { TakeUpAtLines(*raw); });
        if (p->which == Port::At) p->unsolicited = std::thread([this, raw] { SendUnsolicitedLines(*raw); });
    }
    {
        std::lock_guard<std::mutex> lock(portsMu);
        ports = std::move(made);
    }
    std::string http;
    if (mode == Mode::NetCard)
        for (const auto& host : WebHosts()) http += host + " " + std::to_string(httpPort) + "\n";
    {
        // answering before the listing shows it, so a reader of the listing finds it there
        std::lock_guard<std::mutex> lock(mu);
        attached = true;
    }
    WriteFileAtomically(dir, "http", http);
    WriteFileAtomically(dir, "listing", ListingFor(mode));
    {
        std::lock_guard<std::mutex> lock(mu);
        visible = true;
        if (afterRestart) ++restartCount;
    }
    changed.notify_all();
    return true;
}

void ModemEmulator::Impl::TearDown() {
    WriteFileAtomically(dir, "listing", "");
    WriteFileAtomically(dir, "http", "");
    {
        std::lock_guard<std::mutex> lock(mu);
        attached = false;
        visible = false;
    }
    std::vector<std::unique_ptr<PtyPort>> gone;
    {
        std::lock_guard<std::mutex> lock(portsMu);
        gone = std::move(ports);
        ports.clear();
    }
    for (auto& p : gone) {
        std::lock_guard<std::mutex> lock(p->queueMu);
        p->stop = true;
        p->queueCv.notify_all();
    }
    for (auto& p : gone) {
        if (p->thread.joinable()) p->thread.join();
        if (p->worker.joinable()) p->worker.join();
        if (p->unsolicited.joinable()) p->unsolicited.join();
    }
    for (auto& p : gone) ClosePty(*p);
    changed.notify_all();
}

uint64_t ModemEmulator::Impl::Post(ControlCommand c) {
    std::lock_guard<std::mutex> lock(controlMu);
    c.ticket = nextTicket++;
    controlQueue.push_back(c);
    controlCv.notify_all();
    return c.ticket;
}

void ModemEmulator::Impl::PostAndWait(ControlCommand c) {
    if (!started) return;
    uint64_t ticket = Post(c);
    std::unique_lock<std::mutex> lock(controlMu);
    controlCv.wait(lock, [&] { return doneTicket >= ticket; });
}

void ModemEmulator::Impl::RunControl() {
    using Clock = std::chrono::steady_clock;
    bool comeBackPending = false;
    bool unplugged = false;
    Mode comeBackMode = state.mode;
    Clock::time_point comeBackAt{};
    for (;;) {
        ControlCommand c;
        {
            std::unique_lock<std::mutex> lock(controlMu);
            if (comeBackPending) {
                controlCv.wait_until(lock, comeBackAt, [&] { return !controlQueue.empty(); });
            } else {
                controlCv.wait(lock, [&] { return !controlQueue.empty(); });
            }
            if (controlQueue.empty()) {
                lock.unlock();
                comeBackPending = false;
                if (!unplugged) {
                    BringUp(comeBackMode, true, nullptr);
                }
                continue;
            }
            c = controlQueue.front();
            controlQueue.pop_front();
        }
        bool isAttached;
        {
            std::lock_guard<std::mutex> lock(mu);
            isAttached = attached;
        }
        switch (c.kind) {
            case ControlKind::Restart:
                if (c.drainFirst) Drain();
                if (isAttached) TearDown();
                if (!unplugged) {
                    comeBackPending = true;
                    comeBackMode = c.mode;
                    uint32_t ms;
                    {
                        std::lock_guard<std::mutex> lock(mu);
                        ms = opts.restartMs;
                    }
                    comeBackAt = Clock::now() + std::chrono::milliseconds(ScaledMs(ms));
                }
                break;
            case ControlKind::Unplug:
                if (isAttached) {
                    std::lock_guard<std::mutex> lock(mu);
                    comeBackMode = state.mode;
                }
                unplugged = true;
                if (isAttached) TearDown();
                break;
            case ControlKind::Replug:
                unplugged = false;
                if (!isAttached) {
                    comeBackPending = false;
                    BringUp(comeBackMode, true, nullptr);
                }
                break;
            case ControlKind::SetModeNow:
                if (isAttached) TearDown();
                comeBackMode = c.mode;
                if (!unplugged) {
                    comeBackPending = false;
                    BringUp(c.mode, false, nullptr);
                } else {
                    std::lock_guard<std::mutex> lock(mu);
                    state.mode = c.mode;
                }
                break;
            case ControlKind::Quit: break;
        }
        {
            std::lock_guard<std::mutex> lock(controlMu);
            doneTicket = c.ticket;
        }
        controlCv.notify_all();
        if (c.kind == ControlKind::Quit) return;
    }
}

void ModemEmulator::Impl::VanishNow() {
    Mode mode;
    {
        std::lock_guard<std::mutex> lock(mu);
        mode = state.mode;
    }
    Post(ControlCommand{ControlKind::Restart, mode, false});
}

Mode ModemEmulator::Impl::CurrentModeLocked() const {
    std::lock_guard<std::mutex> lock(mu);
    return state.mode;
}


ModemEmulator::ModemEmulator(EmulatorOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->opts = std::move(options);
    impl_->state = DefaultDeviceState();
    impl_->state.mode = impl_->opts.mode;
    PutSimInState(impl_->state, impl_->opts.sim);
}

ModemEmulator::~ModemEmulator() { Stop(); }

bool ModemEmulator::Start(std::string* error) {
    Impl& d = *impl_;
    if (d.started) return true;
    if (d.opts.dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/modemsim-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) {
            if (error) *error = "cannot make a device folder";
            return false;
        }
        d.dir = buf.data();
        d.madeDir = true;
    } else {
        d.dir = d.opts.dir;
        struct stat st{};
        if (::lstat(d.dir.c_str(), &st) != 0) {
            if (::mkdir(d.dir.c_str(), 0700) != 0) {
                if (error) *error = "cannot make " + d.dir;
                return false;
            }
            d.madeDir = true;
        } else if (!S_ISDIR(st.st_mode)) {
            if (error) *error = d.dir + " is not a folder";
            return false;
        } else if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
            // another user could swap the port links and files under the tools
            if (error)
                *error = d.dir + (st.st_uid != ::geteuid() ? " is not your own folder" : " may be written by others") +
                         ": use a new folder (mktemp -d)";
            return false;
        }
    }
    d.shutdown = false;
    if (!d.OpenServers(error) || !d.BringUp(d.state.mode, false, error)) {
        d.started = true;
        Stop();
        return false;
    }
    d.serverThread = std::thread([&d] { d.RunServers(); });
    d.controlThread = std::thread([&d] { d.RunControl(); });
    d.started = true;
    return true;
}

void ModemEmulator::Stop() {
    Impl& d = *impl_;
    if (!d.started) return;
    if (d.controlThread.joinable()) {
        d.Post(ControlCommand{ControlKind::Quit});
        d.controlThread.join();
    }
    d.TearDown();
    d.shutdown = true;
    if (d.serverThread.joinable()) d.serverThread.join();
    d.ReapConnections(true);
    if (d.httpListen >= 0) ::close(d.httpListen);
    if (d.cdromListen >= 0) ::close(d.cdromListen);
    d.httpListen = d.cdromListen = -1;
    for (const char* name : {"listing", "http", "cdrom", ".listing.tmp", ".http.tmp"}) ::unlink((d.dir + "/" + name).c_str());
    if (d.madeDir) ::rmdir(d.dir.c_str());
    d.started = false;
}

const std::string& ModemEmulator::DeviceDir() const { return impl_->dir; }

Mode ModemEmulator::CurrentMode() const { return impl_->CurrentModeLocked(); }

bool ModemEmulator::Attached() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->visible;
}

void ModemEmulator::SetMode(Mode mode) {
    if (!impl_->started) {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->state.mode = mode;
        return;
    }
    impl_->PostAndWait(ControlCommand{ControlKind::SetModeNow, mode});
}

void ModemEmulator::SwitchMode(Mode mode) { impl_->PostAndWait(ControlCommand{ControlKind::Restart, mode}); }
void ModemEmulator::Restart() { impl_->PostAndWait(ControlCommand{ControlKind::Restart, CurrentMode()}); }
void ModemEmulator::Unplug() { impl_->PostAndWait(ControlCommand{ControlKind::Unplug}); }
void ModemEmulator::Replug() { impl_->PostAndWait(ControlCommand{ControlKind::Replug}); }

void ModemEmulator::SetRestartMs(uint32_t ms) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->opts.restartMs = ms;
}

bool ModemEmulator::WaitForMode(Mode mode, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(TimeoutScaledMs(timeoutMs)),
                                   [&] { return impl_->visible && impl_->state.mode == mode; });
}

bool ModemEmulator::WaitForAttached(bool attached, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(TimeoutScaledMs(timeoutMs)), [&] { return impl_->visible == attached; });
}

bool ModemEmulator::WaitForRestarts(int count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(TimeoutScaledMs(timeoutMs)),
                                   [&] { return impl_->visible && impl_->restartCount >= count; });
}

int ModemEmulator::RestartCount() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->restartCount;
}

int ModemEmulator::ComNumber(Port port) const {
    switch (port) {
        case Port::Diag: return impl_->opts.diagCom;
        case Port::At: return impl_->opts.atCom;
        case Port::Modem: return impl_->opts.modemCom;
    }
    return 0;
}

std::string ModemEmulator::WebHost() const { return impl_->opts.webHost; }

int ModemEmulator::WebPort() const { return impl_->WebUp() ? impl_->httpPort : 0; }

// --- state access -----------------------------------------------------------

#define WITH_STATE std::lock_guard<std::mutex> lock(impl_->mu); DeviceState& s = impl_->state

void ModemEmulator::SetSim(SimState sim) {
    WITH_STATE;
    PutSimInState(s, sim);
}
SimState ModemEmulator::Sim() const { WITH_STATE; return s.sim; }
void ModemEmulator::SetPinCodes(const std::string& pin, const std::string& puk) { WITH_STATE; s.pin = pin; s.puk = puk; }
std::string ModemEmulator::PinCode() const { WITH_STATE; return s.pin; }
void ModemEmulator::SetPinCounters(int pinLeft, int pukLeft) { WITH_STATE; s.pinLeft = pinLeft; s.pukLeft = pukLeft; }
std::pair<int, int> ModemEmulator::PinCounters() const { WITH_STATE; return {s.pinLeft, s.pukLeft}; }
void ModemEmulator::SetPinVerification(bool on) { WITH_STATE; s.pinVerification = on; }
bool ModemEmulator::PinVerification() const { WITH_STATE; return s.pinVerification; }
void ModemEmulator::SetImsi(const std::string& imsi) { WITH_STATE; s.imsi = imsi; }
void ModemEmulator::SetGid1(const std::string& hex) { WITH_STATE; s.gid1 = hex; }

void ModemEmulator::SetPdpContext(const PdpContext& context) { WITH_STATE; s.contexts[context.cid] = context; }
void ModemEmulator::DeletePdpContext(int cid) { WITH_STATE; s.contexts.erase(cid); }
std::vector<PdpContext> ModemEmulator::PdpContexts() const {
    WITH_STATE;
    std::vector<PdpContext> out;
    for (const auto& [cid, c] : s.contexts) out.push_back(c);
    return out;
}
void ModemEmulator::SetNetworkSelect(int mode, int selection, int order) { WITH_STATE; s.networkSelect = {mode, selection, order}; }
std::array<int, 3> ModemEmulator::NetworkSelect() const { WITH_STATE; return s.networkSelect; }
void ModemEmulator::SetOperators(const std::vector<Operator>& operators) { WITH_STATE; s.operators = operators; }
std::vector<Operator> ModemEmulator::Operators() const { WITH_STATE; return s.operators; }
std::pair<std::string, int> ModemEmulator::SelectedOperator() const { WITH_STATE; return {s.selectedNumeric, s.selectedAct}; }
void ModemEmulator::SetRoaming(bool on) { WITH_STATE; s.roaming = on; }
bool ModemEmulator::Roaming() const { WITH_STATE; return s.roaming; }
void ModemEmulator::SetLocks(bool apnLock, bool actLock, bool roamLock) {
    WITH_STATE;
    s.apnLock = apnLock;
    s.actLock = actLock;
    s.roamLock = roamLock;
}
void ModemEmulator::SetDeviceFlags(const std::array<int, 4>& flags) { WITH_STATE; s.flags = flags; }
std::array<int, 4> ModemEmulator::DeviceFlags() const { WITH_STATE; return s.flags; }
std::string ModemEmulator::BandLock() const { WITH_STATE; return s.band; }
void ModemEmulator::SetAuthProfile(const AuthProfile& profile) { WITH_STATE; s.auth[9] = profile; }
AuthProfile ModemEmulator::GetAuthProfile() const {
    WITH_STATE;
    auto it = s.auth.find(9);
    return it == s.auth.end() ? AuthProfile{} : it->second;
}
bool ModemEmulator::CpeModeLeft() const { WITH_STATE; return s.cpeLeft; }
void ModemEmulator::SetCpeExitResult(int result) { WITH_STATE; s.cpeExitResult = result; }
void ModemEmulator::SetScanTimes(uint32_t listDelayMs, uint32_t okDelayMs) {
    WITH_STATE;
    s.scanListDelayMs = listDelayMs;
    s.scanOkDelayMs = okDelayMs;
}

void ModemEmulator::SetNvItem(uint16_t item, const std::vector<uint8_t>& data) {
    WITH_STATE;
    std::vector<uint8_t> v(kNvItemSize, 0);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), kNvItemSize), v.begin());
    s.nv[item] = v;
}
std::vector<uint8_t> ModemEmulator::NvItem(uint16_t item) const {
    WITH_STATE;
    auto it = s.nv.find(item);
    return it == s.nv.end() ? std::vector<uint8_t>(kNvItemSize, 0) : it->second;
}
void ModemEmulator::SetImei(const std::string& imei15) { WITH_STATE; s.nv[kImeiNvItem] = PackImei(imei15); }
std::string ModemEmulator::Imei() const {
    WITH_STATE;
    auto it = s.nv.find(kImeiNvItem);
    return it == s.nv.end() ? "" : UnpackImei(it->second);
}
void ModemEmulator::SetVersions(const std::array<std::string, 9>& versions) { WITH_STATE; s.versions = versions; }
void ModemEmulator::SetNvWriteStatus(uint16_t status) { WITH_STATE; s.nvWriteStatus = status; }
bool ModemEmulator::AutoRunOpen() const { WITH_STATE; return s.autoRun; }
int ModemEmulator::DownloadMode() const { WITH_STATE; return s.downloadMode; }

void ModemEmulator::SetWebSetting(const std::string& key, const std::string& value) { WITH_STATE; s.web[key] = value; }
std::string ModemEmulator::WebSetting(const std::string& key) const {
    WITH_STATE;
    auto it = s.web.find(key);
    return it == s.web.end() ? "" : it->second;
}
void ModemEmulator::SetWebApnProfiles(const std::vector<WebApnProfile>& profiles) { WITH_STATE; s.apnProfiles = profiles; }
std::vector<WebApnProfile> ModemEmulator::WebApnProfiles() const { WITH_STATE; return s.apnProfiles; }
std::string ModemEmulator::UploadedRestoreFile() const { WITH_STATE; return s.uploadedRestoreFile; }

#undef WITH_STATE

// --- received ---------------------------------------------------------------

std::vector<std::string> ModemEmulator::AtLines() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->atLines;
}
size_t ModemEmulator::CountAtLines(const std::string& prefix, bool anyCase) const {
    const std::string wanted = anyCase ? UpperAscii(prefix) : prefix;
    std::lock_guard<std::mutex> lock(impl_->mu);
    size_t n = 0;
    for (const std::string& line : impl_->atLines)
        n += (anyCase ? UpperAscii(line) : line).rfind(wanted, 0) == 0;
    return n;
}
std::vector<HttpRequest> ModemEmulator::HttpRequests() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->httpRequests;
}
std::vector<std::vector<uint8_t>> ModemEmulator::DiagRequests() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->diagRequests;
}
int ModemEmulator::BadDiagFrames() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->badDiagFrames;
}
std::vector<CdromCommand> ModemEmulator::CdromCommands() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->cdromCommands;
}
void ModemEmulator::ClearReceived() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->atLines.clear();
    impl_->httpRequests.clear();
    impl_->diagRequests.clear();
    impl_->badDiagFrames = 0;
    impl_->cdromCommands.clear();
}

// --- faults -----------------------------------------------------------------

void ModemEmulator::InjectAtFault(const std::string& commandPrefix, const Fault& fault) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->atFaults.push_back(AtFaultRule{UpperAscii(commandPrefix), fault});
}
void ModemEmulator::InjectDiagFault(int code, const Fault& fault) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->diagFaults.push_back(DiagFaultRule{code, fault});
}
void ModemEmulator::InjectHttpFault(const std::string& key, int status, int times) {
    Fault f;
    f.kind = FaultKind::HttpStatus;
    f.httpStatus = status;
    f.times = times;
    InjectHttpFault(key, f);
}
void ModemEmulator::InjectHttpFault(const std::string& key, const Fault& fault) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->httpFaults.push_back(HttpFaultRule{UpperAscii(key), fault});
}
void ModemEmulator::SetAtTimeline(const AtTimeline& timeline) {
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->timeline = timeline;
    }
    std::lock_guard<std::mutex> lock(impl_->portsMu);
    for (auto& p : impl_->ports) p->echo = timeline.echo != EchoMode::Off;
}
AtTimeline ModemEmulator::GetAtTimeline() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->timeline;
}
void ModemEmulator::ClearFaults() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->atFaults.clear();
    impl_->diagFaults.clear();
    impl_->httpFaults.clear();
}

void ModemEmulator::SendUnsolicited(Port port, const std::string& text) {
    std::lock_guard<std::mutex> lock(impl_->portsMu);
    for (auto& p : impl_->ports)
        if (p->which == port) impl_->Write(*p, text);
}

}  // namespace modemsim
