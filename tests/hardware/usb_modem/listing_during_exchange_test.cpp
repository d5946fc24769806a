// A tool opened its AT port by number before any listing learnt the port's
// role, and runs a long exchange on it: the listings of its watch loop go on
// meanwhile, on the real back end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/portlib/KestlePortServer.h"
#include "tests/hardware/usb_modem/mock_usb.h"

using namespace hwtest;
using portlib_test::PtyPeer;

namespace {

class ListingDuringAnExchange : public ::testing::Test, protected RealBackEnd {};

TEST_F(ListingDuringAnExchange, ListingGoesOnAndLearnsThePortAfterwards)
{
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false, release = false;
    PtyPeer::Handler at = [&](PtyPeer& peer, const std::string& request) {
        if (request == "AT+SLOW\r") {
            std::unique_lock<std::mutex> hold(lock);
            asked = true;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(30), [&] { return release; });
            peer.Write("\r\nOK\r\n");
        } else if (request.compare(0, 2, "AT") == 0) {
            peer.Write("\r\nOK\r\n");
        }
    };
    // the DIAG port named by a udev hint: the AT port is the only one to probe
    MockUsb usb;
    const std::string dev = usb.AddDevice(25, "2031", "0501", 120);
    usb.AddTty(usb.AddInterface(dev, {0, "option", ""}), "ttyUSB80", {"ID_MM_PORT_TYPE_QCDM=1"});
    usb.Serve("ttyUSB80", DiagPort());
    usb.AddTty(usb.AddInterface(dev, {1, "option", ""}), "ttyUSB81");
    usb.Serve("ttyUSB81", at);

    ASSERT_EQ(0, KestleInitPort(PORT_KIND_AT, "82"));
    std::atomic<bool> exchangeOver{false};
    std::thread exchange([&] {
        unsigned char reply[64];
        int length = sizeof reply;
        KestleReadMsgFromPort_sync(PORT_KIND_AT, "82", reinterpret_cast<const unsigned char*>("AT+SLOW\r"), 8, reply,
                                   &length, 15);
        exchangeOver = true;
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return asked; }));
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> during = Listing();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(exchangeOver.load());  // the 15 s exchange still runs
    EXPECT_LT(ms, 1500.0);
    ASSERT_EQ(2u, during.size());
    EXPECT_EQ("USB Serial Port (COM82) option USB\\VID_2031&PID_0501&MI_01", during[1]);  // not known yet
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
        changed.notify_all();
    }
    exchange.join();
    const std::vector<std::string> after = Listing();
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ("USB nmea UI AT Interface (COM82) option USB\\VID_2031&PID_0501&MI_01", after[1]);
    EXPECT_EQ(0, KestleClosePort(PORT_KIND_AT, "82"));
}

}  // namespace
