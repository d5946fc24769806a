#pragma once
// A tool run modally in a real window while a driver thread works it, as the
// real-window tests of the tools do: the fixture (skipped without a display),
// the keys and window facts they use. Run by scripts/screenshots under Xvfb.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/language.h"
#include "platform/ui/test_driver.h"
#include "platform/win/debug_output.h"
#include "tests/support/real_window.h"
#include "tests/support/tool_test_env.h"
#include "tools/vx520/network_page.h"
#include "tools/vx520/vx520_dialog.h"

namespace toolwindow {

using namespace ui::test;

inline std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline bool Key(const tooltest::MappedWindow& window, const std::string& keys)
{
    return std::system(("xdotool key --window " + window.xid + " " + keys + " 2>/dev/null").c_str()) == 0;
}

// "X Y W H" of an X window, from xwininfo
inline bool Geometry(const std::string& xid, int* x, int* y, int* w, int* h)
{
    FILE* p = ::popen(("xwininfo -id " + xid + " 2>/dev/null").c_str(), "r");
    if (!p)
        return false;
    char line[256];
    int found = 0;
    while (std::fgets(line, sizeof line, p)) {
        found += std::sscanf(line, " Absolute upper-left X: %d", x) == 1;
        found += std::sscanf(line, " Absolute upper-left Y: %d", y) == 1;
        found += std::sscanf(line, " Width: %d", w) == 1;
        found += std::sscanf(line, " Height: %d", h) == 1;
    }
    ::pclose(p);
    return found == 4;
}

// the index-th line's window of the mapped log
inline std::string MappedXid(const std::string& log, size_t index)
{
    std::string id;
    WaitUntil([&] {
        FILE* f = std::fopen(log.c_str(), "r");
        if (!f)
            return false;
        char line[512];
        for (size_t i = 0; std::fgets(line, sizeof line, f); ++i)
            if (i == index) {
                id = std::string(line).substr(0, std::string(line).find(' '));
                break;
            }
        std::fclose(f);
        return !id.empty();
    });
    return id;
}

struct ToolApp : CWinApp {
    std::string mappedLog;
    std::vector<std::string> failures;
    CDialog* tool = nullptr;
    UINT toolId = 0;
    std::function<void(HWND, const tooltest::MappedWindow&)> drive;

    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            failures.push_back(what);
    }
    BOOL InitInstance() override
    {
        std::thread driver([this] {
            HWND d = WaitForDialog(toolId);
            tooltest::MappedWindow window;
            if (!d || !tooltest::FirstMappedWindow(mappedLog, &window))
                failures.push_back("no mapped window");
            else
                drive(d, window);
            std::thread answering([] {
                for (int i = 0; i < 10 && AnswerPopup(200); ++i) {
                }
            });
            if (::IsWindow(d))
                PressCloseBox(d);
            answering.join();
        });
        m_pMainWnd = tool;
        tool->DoModal();
        m_pMainWnd = nullptr;
        driver.join();
        return FALSE;
    }
};

class ToolWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = Env("SETWELL_UI_MAPPED_LOG");
        if (Env("SETWELL_UI") == "headless" || Env("DISPLAY").empty() || log_.empty())
            GTEST_SKIP() << "needs a display and SETWELL_UI_MAPPED_LOG (scripts/screenshots)";
        place_.Make("ui-tool-window");
        place_.WriteToolConfig();
        g_strLanguageFilePath.clear();
        emulator_ = place_.StartEmulator();
    }
    void TearDown() override
    {
        if (emulator_)
            emulator_->Stop();
        place_.Remove();
    }
    void Run(ToolApp& app)
    {
        app.mappedLog = log_;
        EXPECT_EQ(AfxWinMain(), 0);
        EXPECT_TRUE(app.failures.empty()) << ::testing::PrintToString(app.failures);
    }
    std::string log_;
    DebugCapture capture_;
    tooltest::Workplace place_;
    std::unique_ptr<modemsim::ModemEmulator> emulator_;
};

// the Setwell window once its watch pass has found the device and read the page
inline HWND NetworkReady(HWND d, const DebugCapture& capture)
{
    // past the first watch pass, which reads the device for the new connection
    WaitUntil([&] { return capture.Count("Search NMEA Port SUCCESS!") >= 2; }, 60000);
    // the page is filled from the device once the window is up
    HWND auth = FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_AUTH_COMBO);
    WaitUntil([&] { return IsEnabled(Control(d, IDC_VX520_READ)) && IsEnabled(auth); }, 60000);
    WaitIdle(d);
    return FindControl(IDD_VX520_NETWORK_PAGE, IDC_NET_APN_EDIT);
}

}  // namespace toolwindow
