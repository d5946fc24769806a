#pragma once
// Where a person clicks in a real window: the framework logs each mapped
// window ("0xID WxH caption", a box's texts after tabs) to
// SETWELL_UI_MAPPED_LOG, and a control's place follows from the model's
// pixels (the menu bar sits above the client area).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/modem_emulator.h"
#include "platform/ui/model.h"
#include "platform/ui/test_driver.h"
#include "tests/support/tool_test_env.h"

namespace tooltest {

struct MappedWindow {
    std::string xid;
    int height = 0;
};

// The first window in the log, once there is one.
inline bool FirstMappedWindow(const std::string& log, MappedWindow* out)
{
    return ui::test::WaitUntil([&] {
        std::ifstream in(log);
        std::string line;
        if (!std::getline(in, line) || line.find(' ') == std::string::npos)
            return false;
        out->xid = line.substr(0, line.find(' '));
        const std::string size = line.substr(line.find(' ') + 1);
        out->height = std::atoi(size.substr(size.find('x') + 1).c_str());
        return true;
    });
}

// A control's field in its top-level window as X has it (a drop-down list's
// field is its closed height).
inline RECT FieldRect(HWND top, HWND control, const MappedWindow& window)
{
    int x = 0, y = 0, w = 0, h = 0, baseY = 13, modelHeight = 0;
    ui::WithNode(top, [&](ui::Node& n) {
        baseY = n.baseY;
        modelHeight = n.rect.bottom - n.rect.top;
    });
    ui::WithNode(control, [&](ui::Node& n) {
        w = n.rect.right - n.rect.left;
        h = n.rect.bottom - n.rect.top;
        if (n.kind == ui::WndKind::ComboBox)
            h = std::min(h, baseY + 9);
    });
    for (HWND c = control; c && c != top;) {
        HWND parent = nullptr;
        ui::WithNode(c, [&](ui::Node& n) {
            x += n.rect.left;
            y += n.rect.top;
            parent = n.parent;
        });
        c = parent;
    }
    const int menu = window.height - modelHeight;
    return RECT{x, y + menu, x + w, y + menu + h};
}

// The centre of that field.
inline POINT FieldCentre(HWND top, HWND control, const MappedWindow& window)
{
    const RECT r = FieldRect(top, control, window);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The centre of a tab control's item index in the top-level window as X has it.
inline POINT TabItemCentre(HWND top, HWND tab, const MappedWindow& window, int index)
{
    POINT centre = FieldCentre(top, tab, window);
    RECT item{}, whole{};
    ui::WithNode(tab, [&](ui::Node& n) {
        item = ui::TabItemRectLocked(n, index);
        whole = n.rect;
    });
    const int left = centre.x - (whole.right - whole.left) / 2;
    const int topEdge = centre.y - (whole.bottom - whole.top) / 2;
    return POINT{left + (item.left + item.right) / 2, topEdge + (item.top + item.bottom) / 2};
}

// A click there with xdotool, then what follows it (" key ..." or " type ...").
inline bool ClickInWindow(const MappedWindow& window, POINT at, const std::string& then = "")
{
    const std::string command = "xdotool mousemove --window " + window.xid + " " + std::to_string(at.x) + " " +
                                std::to_string(at.y) + " click 1" + then + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The mapped-window log of a real-window run; empty when the run is
// headless or has no display (the test then skips).
inline std::string RealWindowLog()
{
    const char* ui = std::getenv("SETWELL_UI");
    const char* display = std::getenv("DISPLAY");
    const char* log = std::getenv("SETWELL_UI_MAPPED_LOG");
    if ((ui && std::string(ui) == "headless") || !display || !*display || !log)
        return "";
    return log;
}

// The application of a real-window test: a driver works its window from
// another thread and notes in words what it found wrong.
struct DrivenApp : CWinApp {
    std::string mappedLog;
    modemsim::ModemEmulator* emulator = nullptr;
    std::vector<std::string> failures;
    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            failures.push_back(what);
    }
    // Runs it (AfxWinMain); it must end as a tool ends, with nothing found wrong.
    void RunExpectingNoFailure(const std::string& log, modemsim::ModemEmulator* device)
    {
        mappedLog = log;
        emulator = device;
        EXPECT_EQ(AfxWinMain(), 0);
        EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    }
};

// Setwell's workplace and an emulator that offers two operators, on manual
// selection: the tool opens ready for an operator search.
inline std::unique_ptr<modemsim::ModemEmulator> StartSearchReadyEmulator(Workplace& place, const char* name)
{
    place.Make(name);
    place.WriteToolConfig();
    g_strLanguageFilePath.clear();
    auto emulator = place.StartEmulator();
    emulator->SetOperators({{1, "Alpha", "A", "44010", 7}, {1, "Beta", "B", "44020", 2}});
    emulator->SetNetworkSelect(0, 1);
    return emulator;
}

// Runs dialog modal on this thread (the UI thread) while drive works it from
// another; then the boxes still up are answered and the dialog of templateId
// closed by its close box, as a person ends the tool.
template <class Dialog>
void RunDriven(CWinApp& app, Dialog* dialog, UINT templateId, const std::function<void()>& drive)
{
    std::thread driver([&] {
        drive();
        HWND d = ui::test::FindDialog(templateId);
        std::thread answering([] {
            for (int i = 0; i < 10 && ui::test::AnswerPopup(200); ++i) {
            }
        });
        if (d)
            ui::test::PressCloseBox(d);
        answering.join();
    });
    app.m_pMainWnd = dialog;
    dialog->DoModal();
    app.m_pMainWnd = nullptr;
    driver.join();
}

}  // namespace tooltest
