// The emulator's web server and CD drive socket, one thread per connection.
#include "emulator/modem_emulator_impl.h"

namespace modemsim {

bool ModemEmulator::Impl::OpenServers(std::string* error) {
    httpListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (httpListen < 0 || ::bind(httpListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(httpListen, 16) != 0 ||
        ::getsockname(httpListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (error) *error = "cannot listen on loopback";
        return false;
    }
    httpPort = ntohs(addr.sin_port);

    std::string path = dir + "/cdrom";
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    if (path.size() >= sizeof un.sun_path) {
        if (error) *error = "device folder path too long for the cdrom socket";
        return false;
    }
    std::memcpy(un.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    cdromListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (cdromListen < 0 || ::bind(cdromListen, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0 || ::listen(cdromListen, 8) != 0) {
        if (error) *error = "cannot make the cdrom socket";
        return false;
    }
    return true;
}

void ModemEmulator::Impl::RunServers() {
    while (!shutdown.load()) {
        pollfd fds[2] = {{httpListen, POLLIN, 0}, {cdromListen, POLLIN, 0}};
        if (::poll(fds, 2, 10) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            auto done = std::make_shared<std::atomic<bool>>(false);
            bool http = i == 0;
            std::lock_guard<std::mutex> lock(connMu);
            connections.push_back(Connection{std::thread([this, fd, done, http] {
                                                 if (http) ServeHttp(fd);
                                                 else ServeCdrom(fd);
                                                 ::close(fd);
                                                 *done = true;
                                             }),
                                             done});
        }
        ReapConnections(false);
    }
}

void ModemEmulator::Impl::ServeCdrom(int fd) {
    std::string line;
    if (!ReadLine(fd, &line, shutdown)) return;
    CdromCommand c;
    size_t a = line.find(' ');
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b != std::string::npos) {
        c.vendor = line.substr(0, a);
        c.product = line.substr(a + 1, b - a - 1);
        c.command = line.substr(b + 1);
    }
    auto bare = [](std::string id) {
        id = UpperAscii(id);
        if (id.rfind("0X", 0) == 0) id = id.substr(2);
        return id;
    };
    bool switchNow = false;
    {
        std::lock_guard<std::mutex> lock(mu);
        if (!attached) {
            cdromCommands.push_back(c);
            return;  // nothing is there to answer
        }
        c.accepted = bare(c.vendor) == bare(opts.vendorId) && bare(c.product) == ProductIdOf(state.mode) && c.command == kCdromCommand;
        cdromCommands.push_back(c);
        switchNow = c.accepted && state.mode != Mode::Modem;
    }
    std::string reply = c.accepted ? "0\n" : "1\n";
    WriteAll(fd, reply.data(), reply.size());
    if (switchNow) Post(ControlCommand{ControlKind::Restart, Mode::Modem, false});
}

bool ModemEmulator::Impl::WebUp() const {
    std::lock_guard<std::mutex> lock(mu);
    return attached && state.mode == Mode::NetCard;
}

void ModemEmulator::Impl::ServeHttp(int fd) {
    HttpRequest request;
    if (!ReadHttpRequest(fd, &request, shutdown)) return;
    Fault fault;
    bool faulty;
    WebAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mu);
        httpRequests.push_back(request);
        if (!attached || state.mode != Mode::NetCard) return;
        std::string key = UpperAscii(GoformKeyOf(request));
        std::string path = UpperAscii(request.path);
        faulty = TakeFault(httpFaults, [&](const HttpFaultRule& r) { return r.key.empty() || r.key == path || (!key.empty() && r.key == key); }, &fault);
        bool swallowed = faulty && fault.kind != FaultKind::Slow && fault.kind != FaultKind::Partial;
        if (!swallowed) answer = RunGoform(state, request);
    }
    if (faulty) {
        switch (fault.kind) {
            case FaultKind::HttpStatus: WriteHttpResponse(fd, fault.httpStatus, fault.text); return;
            case FaultKind::NoAnswer: WaitForPeerClose(fd, 60000, shutdown); return;
            case FaultKind::Vanish: {
                VanishNow();
                // the request ends with the device gone, as with a modem that
                // restarts on it: a client that asks again at once finds no server
                std::unique_lock<std::mutex> lock(mu);
                changed.wait_for(lock, std::chrono::seconds(60), [&] { return !attached || shutdown; });
                return;
            }
            case FaultKind::Garbage: {
                std::string g = fault.text.empty() ? "\x01\x02 not http \xff\r\n\r\n" : fault.text;
                WriteAll(fd, g.data(), g.size());
                return;
            }
            case FaultKind::Partial: WriteHttpPartial(fd, answer.status, answer.body); return;
            case FaultKind::Slow:
                if (!Nap(fault.delayMs, shutdown) || !WebUp()) return;
                break;
            default: break;
        }
    }
    WriteHttpResponse(fd, answer.status, answer.body);
    if (answer.after == AfterAnswer::Restart) Post(ControlCommand{ControlKind::Restart, answer.restartMode, false});
}

void ModemEmulator::Impl::ReapConnections(bool all) {
    std::vector<Connection> finished;
    {
        std::lock_guard<std::mutex> lock(connMu);
        for (auto it = connections.begin(); it != connections.end();) {
            if (all || it->done->load()) {
                finished.push_back(std::move(*it));
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) c.thread.join();
}

}  // namespace modemsim
