// A tool opened its AT port by number before any listing learnt the port's
// role, and runs a long exchange on it: the listings of its watch loop go on
// meanwhile, on the real back end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/portlib/KestlePortServer.h"
#include "tests/hardware/usb_modem/mock_usb.h"

using namespace hwtest;
using portlib_test::PtyPeer;

namespace {

class ListingDuringAnExchange : public ::testing::Test, protected RealBackEnd {};

TEST_F(ListingDuringAnExchange, ListingGoesOnAndLearnsThePortAfterwards)
{
    portlib_test::HeldExchange slow;
    // the DIAG port named by a udev hint: the AT port is the only one to probe
    MockUsb usb;
    const std::string dev = usb.AddDevice(25, "2031", "0501", 120);
    usb.AddTty(usb.AddInterface(dev, {0, "option", ""}), "ttyUSB80", {"ID_MM_PORT_TYPE_QCDM=1"});
    usb.Serve("ttyUSB80", DiagPort());
    usb.AddTty(usb.AddInterface(dev, {1, "option", ""}), "ttyUSB81");
    usb.Serve("ttyUSB81", slow.Device());

    ASSERT_EQ(0, KestleInitPort(PORT_KIND_AT, "82"));
    ASSERT_TRUE(slow.Start("82"));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> during = Listing();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(slow.Over());  // the 15 s exchange still runs
    EXPECT_LT(ms, 7500.0);      // far from it: a listing that waited would take all of it
    ASSERT_EQ(2u, during.size());
    EXPECT_EQ("USB Serial Port (COM82) option USB\\VID_2031&PID_0501&MI_01", during[1]);  // not known yet
    slow.Release();
    const std::vector<std::string> after = Listing();
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ("USB nmea UI AT Interface (COM82) option USB\\VID_2031&PID_0501&MI_01", after[1]);
    EXPECT_EQ(0, KestleClosePort(PORT_KIND_AT, "82"));
}

}  // namespace
