// Tool windows as a window manager and a person see them: a box is a modal
// dialog transient for its tool, the operator list draws the row a person
// clicks as selected, and a focused read-only field draws its focus (the
// last two read from the screen). Run by
// scripts/screenshots under Xvfb; skipped headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/prompt_dialogs.h"
#include "emulator/modem_emulator.h"
#include "platform/ui/test_driver.h"
#include "tests/e2e/ui_window/tool_window.h"
#include "tests/e2e/ui_window/x_window.h"
#include "tests/support/real_window.h"
#include "tools/diag/dlg_function.h"
#include "tools/vx520/network_page.h"
#include "tools/vx520/vx520_dialog.h"

namespace {

using namespace ui::test;
using namespace toolwindow;

class ToolWindow : public ToolWindowTest {};

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(ToolWindow, BoxesAreModalDialogsTransientForTheirTool)
{
    ToolApp app;
    app.tool = CreateVX520ModemSettingDlg();
    app.toolId = IDD_VX520_MODEM_SETTING;
    app.drive = [&](HWND d, const tooltest::MappedWindow& window) {
        NetworkReady(d, capture_);
        struct Box {
            const char* name;
            std::function<void()> show;
        };
        const Box boxes[] = {
            {"prompt", [] { ShowPromptInfo(L"Set Successfully!", L"Attention"); }},
            {"message box", [&] { app.tool->MessageBox(L"Set Successfully!", L"Attention", MB_ICONINFORMATION); }},
        };
        size_t mapped = 1;
        for (const Box& b : boxes) {
            std::thread box(b.show);
            auto popup = WaitForPopup();
            app.Expect(popup.has_value(), std::string(b.name) + " is up");
            const std::string xid = MappedXid(app.mappedLog, mapped++);
            const std::string owner = xwindow::TransientFor(xid);
            app.Expect(owner == window.xid, std::string(b.name) + ": WM_TRANSIENT_FOR is " + owner + ", the tool " +
                                                 window.xid);
            app.Expect(Holds(xwindow::AtomNames(xid, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"),
                       std::string(b.name) + " is dialog-typed");
            app.Expect(Holds(xwindow::AtomNames(xid, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"),
                       std::string(b.name) + " is modal");
            if (popup)
                ClosePopup(*popup);
            box.join();
        }
        // the tool itself belongs to no window
        app.Expect(xwindow::TransientFor(window.xid).empty(), "the tool is no transient");
    };
    Run(app);
}

TEST_F(ToolWindow, OperatorListDrawsTheClickedRowSelected)
{
    emulator_->SetOperators(
        {{1, "Alpha", "A", "44010", 7}, {1, "Beta", "B", "44020", 2}, {3, "Gamma", "G", "44030", 0}});
    emulator_->SetNetworkSelect(0, 1);   // manual selection: Search is on
    ToolApp app;
    app.tool = CreateVX520ModemSettingDlg();
    app.toolId = IDD_VX520_MODEM_SETTING;
    app.drive = [&](HWND d, const tooltest::MappedWindow& window) {
        NetworkReady(d, capture_);
        HWND search = FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_SEARCH);
        HWND list = FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_OPERATOR_LIST);
        app.Expect(WaitUntil([&] { return IsEnabled(search); }, 60000), "Search is on");
        app.Expect(tooltest::ClickInWindow(window, tooltest::FieldCentre(d, search, window)), "click on Search");
        app.Expect(WaitUntil([&] { return Rows(list).size() == 3; }, 120000), "the search fills the list");
        if (!app.failures.empty())
            return;
        WaitIdle(d);
        // the back end's rows under their header: the 8-point font's pixel
        // size (11) plus 8 for the header, plus 6 for a row, inside a 1-pixel frame
        const RECT field = tooltest::FieldRect(d, list, window);
        const int header = 11 + 8, rowHeight = 11 + 6;
        auto rowSpot = [&](int row) {
            return POINT{field.left + 6, field.top + 1 + header + row * rowHeight + rowHeight / 2};
        };
        auto drawnSelected = [&](int row) {
            const POINT at = rowSpot(row);
            const long pixel = xwindow::PixelAt(window.xid, at.x, at.y);
            return pixel >= 0 && pixel != 0xFFFFFF;
        };
        for (int row : {0, 1, 0, 2}) {
            app.Expect(tooltest::ClickInWindow(window, rowSpot(row)), "click on row " + std::to_string(row));
            app.Expect(WaitUntil([&] { return Selection(list) == row; }), "the model takes row " + std::to_string(row));
            WaitIdle(d);
            // the model's row and only it, once the window has caught up
            app.Expect(WaitUntil([&] {
                           for (int r = 0; r < 3; ++r)
                               if (drawnSelected(r) != (r == row))
                                   return false;
                           return true;
                       }),
                       "row " + std::to_string(row) + " is drawn selected, and no other");
            if (!app.failures.empty())
                return;
        }
    };
    Run(app);
}

TEST_F(ToolWindow, FocusedReadOnlyFieldDrawsItsFocus)
{
    ToolApp app;
    app.tool = new CDlgFunction();
    app.toolId = IDD_DIAG_FUNCTION;
    app.drive = [&](HWND d, const tooltest::MappedWindow& window) {
        HWND first = Control(d, IDC_DIAG_INTEGRATE_VERSION);
        HWND second = Control(d, IDC_DIAG_BD_OUT_VERSION);
        // a dotted frame inside the field's border: black along its top
        auto framed = [&](HWND field) {
            const RECT r = tooltest::FieldRect(d, field, window);
            for (int x = r.left + 2; x < r.left + 16; ++x)
                if (xwindow::PixelAt(window.xid, x, r.top + 2) == 0)
                    return true;
            return false;
        };
        WaitIdle(d);
        app.Expect(!framed(first) && !framed(second), "no frame before the focus comes");
        app.Expect(SetFocusTo(first), "focus to the first version box");
        app.Expect(WaitUntil([&] { return framed(first); }), "the focused version box draws its focus");
        // Tab as the X server delivers it moves the focus, and its frame, on
        app.Expect(Key(window, "Tab"), "Tab typed");
        app.Expect(WaitUntil([&] { return FocusOf(d) == second; }), "Tab moves to the next version box");
        app.Expect(WaitUntil([&] { return framed(second) && !framed(first); }), "the frame moves with the focus");
    };
    Run(app);
    delete app.tool;
}

}  // namespace
