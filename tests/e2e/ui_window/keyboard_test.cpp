// The keyboard in real windows, as the X server delivers it (xdotool): Tab
// and Shift+Tab round Setwell's network page, a radio group as one stop with
// the arrows inside it, Ctrl+Tab / Ctrl+PageDown through the carrier setting
// tool's pages, and a result box centred over its tool. The focus is read
// from the model. Run by scripts/screenshots under Xvfb; skipped headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/language.h"
#include "app/prompt_dialogs.h"
#include "platform/ui/test_driver.h"
#include "platform/win/debug_output.h"
#include "tests/e2e/ui_window/tool_window.h"
#include "tests/support/network_page_stops.h"
#include "tests/support/real_window.h"
#include "tests/support/tool_test_env.h"
#include "tools/carriersetting/carrier_setting_dlg.h"
#include "tools/vx520/network_page.h"
#include "tools/vx520/vx520_dialog.h"

namespace {

using namespace ui::test;
using namespace toolwindow;

class KeyboardWindow : public ToolWindowTest {};

TEST_F(KeyboardWindow, TabGoesRoundSetwellsNetworkPage)
{
    ToolApp app;
    app.tool = CreateVX520ModemSettingDlg();
    app.toolId = IDD_VX520_MODEM_SETTING;
    app.drive = [&](HWND d, const tooltest::MappedWindow& window) {
        HWND apn = NetworkReady(d, capture_);
        app.Expect(SetFocusTo(apn), "focus to the APN field");
        app.Expect(WaitUntil([&] { return FocusOf(d) == apn; }), "the APN field has the focus");
        // the page may still change what is enabled: the stops are taken anew before each key
        for (bool back : {false, true}) {
            const size_t rounds = tooltest::NetworkPageCycle(d).size();
            app.Expect(rounds >= 8, "the page has its controls: " + std::to_string(rounds));
            for (size_t i = 1; i <= rounds; ++i) {
                const auto cycle = tooltest::NetworkPageCycle(d);
                size_t at = 0;
                while (at < cycle.size() && !tooltest::FocusOnStop(d, cycle[at]))
                    ++at;
                app.Expect(at < cycle.size(),
                           "the focus is on a stop: " + std::to_string(tooltest::ControlIdOf(FocusOf(d))));
                app.Expect(cycle.size() == rounds, "the page changed under the keys");
                if (!app.failures.empty())
                    return;
                const auto& want = cycle[(at + (back ? cycle.size() - 1 : 1)) % cycle.size()];
                app.Expect(Key(window, back ? "shift+Tab" : "Tab"), "Tab typed");
                app.Expect(WaitUntil([&] { return tooltest::FocusOnStop(d, want); }),
                           std::string(back ? "Shift+Tab" : "Tab") + " stop " + std::to_string(i) + " of " +
                               std::to_string(cycle.size()) + ": control " +
                               std::to_string(tooltest::ControlIdOf(want[0])) + ", the focus is on " +
                               std::to_string(tooltest::ControlIdOf(FocusOf(d))));
                if (!app.failures.empty())
                    return;
            }
            app.Expect(FocusOf(d) == apn, "once round, the focus is back on the APN field");
        }
    };
    Run(app);
}

TEST_F(KeyboardWindow, ArrowsMoveInsideARadioGroup)
{
    ToolApp app;
    app.tool = CreateVX520ModemSettingDlg();
    app.toolId = IDD_VX520_MODEM_SETTING;
    app.drive = [&](HWND d, const tooltest::MappedWindow& window) {
        NetworkReady(d, capture_);
        HWND all = FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_MODE_ALL);
        HWND lte = FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_MODE_LTE);
        HWND enable = FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_ROAMING_ENABLE);
        HWND disable = FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_ROAMING_DISABLE);
        // a click on the unchecked button checks it and gives it the focus
        HWND other = IsChecked(all) ? lte : all;
        app.Expect(tooltest::ClickInWindow(window, tooltest::FieldCentre(d, other, window)), "click on a mode");
        app.Expect(WaitUntil([&] { return FocusOf(d) == other && IsChecked(other); }), "the clicked radio is focused");
        if (other == lte) {
            app.Expect(Key(window, "Left"), "Left typed");
            app.Expect(WaitUntil([&] { return FocusOf(d) == all && IsChecked(all); }), "Left to 4G/LTE/3G/GSM");
        }
        app.Expect(Key(window, "Right"), "Right typed");
        app.Expect(WaitUntil([&] { return FocusOf(d) == lte && IsChecked(lte) && !IsChecked(all); }),
                   "Right moves to 4G/LTE and checks it");
        app.Expect(Key(window, "Down"), "Down typed");
        app.Expect(WaitUntil([&] { return FocusOf(d) == all && IsChecked(all); }), "Down wraps round the group");
        app.Expect(Key(window, "Left"), "Left typed");
        app.Expect(WaitUntil([&] { return FocusOf(d) == lte && IsChecked(lte); }), "Left wraps back");
        // one Tab leaves the group for the next one, at its checked button
        HWND roaming = IsChecked(disable) ? disable : enable;
        app.Expect(Key(window, "Tab"), "Tab typed");
        app.Expect(WaitUntil([&] { return FocusOf(d) == roaming; }), "one Tab leaves the group");
        app.Expect(Key(window, "shift+Tab"), "Shift+Tab typed");
        app.Expect(WaitUntil([&] { return FocusOf(d) == lte; }), "Shift+Tab comes back to the checked button");
    };
    Run(app);
}

TEST_F(KeyboardWindow, CtrlTabChangesTheCarrierSettingPage)
{
    ToolApp app;
    app.tool = new CMarlModemSettingDlg();
    app.toolId = IDD_MARL_MODEM_SETTING;
    app.drive = [&](HWND d, const tooltest::MappedWindow& window) {
        HWND tab = Control(d, IDC_MARL_SETTING_TAB);
        app.Expect(Items(tab).size() >= 2, "the tool has two pages");
        WaitIdle(d);
        struct Step {
            const char* keys;
            int page;
        };
        for (Step s : {Step{"ctrl+Tab", 1}, Step{"ctrl+shift+Tab", 0}, Step{"ctrl+Next", 1}, Step{"ctrl+Prior", 0},
                       Step{"ctrl+Prior", 1}}) {
            app.Expect(Key(window, s.keys), s.keys);
            app.Expect(WaitUntil([&] { return Selection(tab) == s.page; }),
                       std::string(s.keys) + " shows page " + std::to_string(s.page));
            WaitIdle(d);
        }
    };
    Run(app);
    delete app.tool;
}

TEST_F(KeyboardWindow, ResultBoxOpensCentredOverItsTool)
{
    ToolApp app;
    app.tool = CreateVX520ModemSettingDlg();
    app.toolId = IDD_VX520_MODEM_SETTING;
    app.drive = [&](HWND d, const tooltest::MappedWindow& window) {
        NetworkReady(d, capture_);
        std::thread box([] { ShowPromptInfo(L"Set Successfully!", L"Attention"); });
        auto popup = WaitForPopup();
        app.Expect(popup.has_value(), "the box is up");
        const std::string boxXid = MappedXid(app.mappedLog, 1);
        int ox = 0, oy = 0, ow = 0, oh = 0, bx = 0, by = 0, bw = 0, bh = 0;
        app.Expect(Geometry(window.xid, &ox, &oy, &ow, &oh), "the tool's geometry");
        app.Expect(WaitUntil([&] { return Geometry(boxXid, &bx, &by, &bw, &bh) && bw > 0; }), "the box's geometry");
        const int dx = (bx + bw / 2) - (ox + ow / 2), dy = (by + bh / 2) - (oy + oh / 2);
        app.Expect(std::abs(dx) <= 2 && std::abs(dy) <= 2,
                   "box at " + std::to_string(bx) + "," + std::to_string(by) + " " + std::to_string(bw) + "x" +
                       std::to_string(bh) + " over " + std::to_string(ox) + "," + std::to_string(oy) + " " +
                       std::to_string(ow) + "x" + std::to_string(oh));
        if (popup)
            ClosePopup(*popup);
        box.join();
    };
    Run(app);
}

}  // namespace
