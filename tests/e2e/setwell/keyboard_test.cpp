// The keyboard on Setwell's own network page, in the headless back end: Tab
// and Shift+Tab go round it with each radio group one stop, and Ctrl+Tab /
// Ctrl+Shift+Tab change the page and move no focus as Tab does.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/test_driver.h"
#include "platform/win/debug_output.h"
#include "tests/e2e/setwell/setwell_fixture.h"
#include "tests/support/network_page_stops.h"

using namespace ui::test;

namespace {

class SetwellKeyboardTest : public setwelltest::SetwellToolTest {
protected:
    // the tool open on a ready device, its network page read and usable
    void OpenReady()
    {
        StartEmulator();
        DebugCapture capture;
        hwnd_ = tool_.Open(IDD_VX520_MODEM_SETTING);
        ASSERT_NE(hwnd_, nullptr);
        dialog_ = tool_.dialog();
        ASSERT_TRUE(WaitUntil([&] { return capture.Count("Search NMEA Port SUCCESS!") >= 2; }));
        ASSERT_TRUE(WaitUntil(
            [&] { return IsEnabled(Item(IDC_VX520_READ)) && IsEnabled(NetItem(IDC_NET_AUTH_COMBO)); }));
        ASSERT_TRUE(PageReadsOver());
    }
};

TEST_F(SetwellKeyboardTest, TabGoesRoundTheNetworkPageWithEachRadioGroupOneStop)
{
    OpenReady();
    HWND apn = NetItem(IDC_NET_APN_EDIT);
    ASSERT_TRUE(SetFocusTo(apn));
    for (bool back : {false, true}) {
        const auto cycle = tooltest::NetworkPageCycle(hwnd_);
        size_t groups = 0;
        for (const auto& stop : cycle)
            groups += stop.size() > 1;
        ASSERT_EQ(groups, 3u) << "the three radio groups are usable";
        for (size_t i = 1; i <= cycle.size(); ++i) {
            size_t at = 0;
            while (at < cycle.size() && !tooltest::FocusOnStop(hwnd_, cycle[at]))
                ++at;
            ASSERT_LT(at, cycle.size()) << "the focus is on a stop: control " << tooltest::ControlIdOf(FocusOf(hwnd_));
            const auto& want = cycle[(at + (back ? cycle.size() - 1 : 1)) % cycle.size()];
            ASSERT_TRUE(PressTab(hwnd_, back));
            ASSERT_TRUE(WaitIdle(hwnd_));
            ASSERT_TRUE(tooltest::FocusOnStop(hwnd_, want))
                << (back ? "Shift+Tab" : "Tab") << " stop " << i << " of " << cycle.size() << ": control "
                << tooltest::ControlIdOf(want[0]) << ", the focus is on " << tooltest::ControlIdOf(FocusOf(hwnd_));
        }
        EXPECT_EQ(FocusOf(hwnd_), apn) << "once round, the focus is back on the APN field";
    }
}

TEST_F(SetwellKeyboardTest, CtrlTabAndCtrlShiftTabChangeThePageNotTheFocus)
{
    OpenReady();
    HWND apn = NetItem(IDC_NET_APN_EDIT);
    ASSERT_TRUE(SetFocusTo(apn));
    // the stops Tab or Shift+Tab would move to from the APN field
    const auto cycle = tooltest::NetworkPageCycle(hwnd_);
    ASSERT_GE(cycle.size(), 3u);
    struct Step {
        bool shift;
        int page;
    };
    for (Step s : {Step{true, 1}, Step{true, 0}, Step{false, 1}, Step{false, 0}}) {
        const std::string keys = s.shift ? "Ctrl+Shift+Tab" : "Ctrl+Tab";
        ASSERT_TRUE(PressKey(FocusOf(hwnd_), VK_TAB, false, s.shift, true)) << keys;
        EXPECT_TRUE(WaitUntil([&] { return Selection(Tab()) == s.page; })) << keys << " shows page " << s.page;
        ASSERT_TRUE(PageReadsOver());
        EXPECT_FALSE(tooltest::FocusOnStop(hwnd_, cycle[1]) || tooltest::FocusOnStop(hwnd_, cycle.back()))
            << keys << " is no Tab: the focus is on control " << tooltest::ControlIdOf(FocusOf(hwnd_));
    }
}

}  // namespace
