// Real windows while the device is slow or silent, worked with the mouse
// (xdotool) as a person does:
// - Setwell: an operator search with a round trip to the PIN tab and back
//   during it; once the search and the read the return asked for are over,
//   the list still holds the operators found;
// - DiagPanel: a button's operation with a silent diagnostic port; a probe
//   lays a small window over a blank spot of the tool every 50 ms and times
//   until the tool has painted it again, while the operation runs.
// Run by scripts/screenshots under Xvfb (with SETWELL_UI_SHOT_DIR, each test
// saves a picture of its window at the end); skipped in the headless runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/modem_emulator.h"
#include "platform/ui/test_driver.h"
#include "platform/win/clock.h"
#include "tests/e2e/ui_window/repaint_probe.h"
#include "tests/support/real_window.h"
#include "tests/support/tool_test_env.h"
#include "tools/diag/dlg_function.h"
#include "tools/vx520/network_page.h"
#include "tools/vx520/vx520_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest a window may stay unpainted while a device operation runs: far
// above a repaint on a busy machine, far below the freeze of a UI thread that
// waits for the silent port (the read's three tries of 2 s each).
constexpr long kUnpaintedMostMs = 2000;
// What the window should do; counted and printed, not asserted.
constexpr long kRepaintGoalMs = 300;
// Real time of each half of the slowed operator scan.
constexpr uint32_t kScanHalfMs = 4000;

// A picture of the window into SETWELL_UI_SHOT_DIR, when it is set.
void SaveShot(const tooltest::MappedWindow& window, const std::string& name)
{
    const char* dir = std::getenv("SETWELL_UI_SHOT_DIR");
    if (!dir || !*dir)
        return;
    const std::string command = "import -window " + window.xid + " " + dir + "/" + name + ".png 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        std::printf("no picture %s\n", name.c_str());
}

struct SearchRoundTripApp : tooltest::DrivenApp {
    size_t rowsAfter = 0;

    void Drive(CVX520ModemSettingDlg* dlg)
    {
        HWND d = ui::test::WaitForDialog(IDD_VX520_MODEM_SETTING);
        tooltest::MappedWindow window;
        if (!d || !tooltest::FirstMappedWindow(mappedLog, &window)) {
            failures.push_back("no mapped window");
            return;
        }
        CVX520ModemSettingNetworkSettingPage* page = dlg->m_pNetworkPage;
        auto net = [&](int id) { return ui::test::FindControl(IDD_VX520_NETWORK_PAGE, id); };
        HWND tab = ui::test::Control(d, IDC_VX520_TAB);
        if (!ui::test::WaitUntil([&] { return ui::test::Text(net(IDC_NET_APN_EDIT)) == L"internet"; }, 60000) ||
            !ui::test::WaitUntil([&] { return ui::test::IsEnabled(net(IDC_NET_SEARCH)); }, 60000)) {
            failures.push_back("the first read did not come");
            return;
        }
        const auto half = static_cast<uint32_t>(kScanHalfMs / TimeScale());
        emulator->SetScanTimes(half, half);
        auto searching = [&] { return page->m_nSearchThreads.load() > 0; };

        Expect(tooltest::ClickInWindow(window, tooltest::FieldCentre(d, net(IDC_NET_SEARCH), window)),
               "click on Search");
        Expect(ui::test::WaitUntil(searching), "the search starts");
        Expect(tooltest::ClickInWindow(window, tooltest::TabItemCentre(d, tab, window, 1)), "click on the PIN tab");
        Expect(ui::test::WaitUntil([&] { return ui::test::Selection(tab) == 1 && !dlg->PinRefreshRunning(); },
                                   30000),
               "the PIN tab shows");
        Expect(tooltest::ClickInWindow(window, tooltest::TabItemCentre(d, tab, window, 0)),
               "click on the network tab");
        Expect(ui::test::WaitUntil([&] { return ui::test::Selection(tab) == 0; }, 30000), "the network tab shows");
        Expect(searching(), "the search still runs after the round trip: make the scan slower");
        const size_t readsBefore = emulator->CountAtLines("AT+ZSNT?");
        Expect(ui::test::WaitUntil([&] { return !searching(); }, 120000), "the search ends");
        // the read the return to the network tab asked for, after the search
        Expect(ui::test::WaitUntil([&] { return emulator->CountAtLines("AT+ZSNT?") > readsBefore; }, 120000),
               "the network read after the search");
        Expect(ui::test::WaitUntil([&] { return !dlg->PageReadsPending() && ui::test::IsEnabled(tab); }, 120000),
               "the read over");
        ui::test::WaitIdle(d);
        rowsAfter = ui::test::Rows(net(IDC_NET_OPERATOR_LIST)).size();
        SaveShot(window, "search-round-trip");
    }

    BOOL InitInstance() override
    {
        auto* dlg = new CVX520ModemSettingDlg();
        tooltest::RunDriven(*this, dlg, IDD_VX520_MODEM_SETTING, [&] { Drive(dlg); });
        delete dlg;
        return FALSE;
    }
};

struct SilentDiagApp : tooltest::DrivenApp {
    std::vector<long> latencies;
    std::string boxText;

    void Drive()
    {
        HWND d = ui::test::WaitForDialog(IDD_DIAG_FUNCTION);
        tooltest::MappedWindow window;
        if (!d || !tooltest::FirstMappedWindow(mappedLog, &window)) {
            failures.push_back("no mapped window");
            return;
        }
        // the diagnostic port takes every request and answers none
        emulator->InjectDiagFault(-1, {modemsim::FaultKind::NoAnswer, "", 0, 500, -1});
        // the probe's spot: the blank margin left of the group boxes
        RepaintProbe probe;
        if (!probe.Open(window.xid, 3, window.height / 2)) {
            failures.push_back("no probe");
            return;
        }
        probe.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Expect(tooltest::ClickInWindow(window,
                                       tooltest::FieldCentre(d, ui::test::Control(d, IDC_DIAG_READ_IMEI), window)),
               "click on Read IMEI");
        // the read waits seconds for the port: the picture shows it under way
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SaveShot(window, "diagpanel-operation");
        // the box comes once the operation has returned
        auto box = ui::test::WaitForPopup(120000);
        probe.Stop();
        latencies = probe.Latencies();
        Expect(box.has_value(), "a box tells the failure");
        if (box) {
            boxText = std::string(box->text.begin(), box->text.end());
            ui::test::ClosePopup(*box);
        }
        emulator->ClearFaults();
    }

    BOOL InitInstance() override
    {
        auto* dlg = new CDlgFunction();
        tooltest::RunDriven(*this, dlg, IDD_DIAG_FUNCTION, [&] { Drive(); });
        delete dlg;
        return FALSE;
    }
};

}  // namespace

TEST(OperationWindow, OperatorsFoundStayThroughATabRoundTripDuringTheSearch)
{
    const std::string log = tooltest::RealWindowLog();
    if (log.empty())
        GTEST_SKIP() << "needs a display and SETWELL_UI_MAPPED_LOG (scripts/screenshots)";
    tooltest::Workplace place;
    auto emulator = tooltest::StartSearchReadyEmulator(place, "ui-search-trip");

    SearchRoundTripApp app;
    app.RunExpectingNoFailure(log, emulator.get());
    EXPECT_EQ(app.rowsAfter, 2u);
    emulator->Stop();
    place.Remove();
}

TEST(OperationWindow, DiagPanelPaintsWhileAnOperationWaitsForASilentPort)
{
    const std::string log = tooltest::RealWindowLog();
    if (log.empty())
        GTEST_SKIP() << "needs a display and SETWELL_UI_MAPPED_LOG (scripts/screenshots)";
    tooltest::Workplace place;
    place.Make("ui-diag-silent");
    modemsim::EmulatorOptions options;
    options.mode = modemsim::Mode::Modem;
    auto emulator = place.StartEmulator(options);
    ASSERT_TRUE(emulator->WaitForMode(modemsim::Mode::Modem, 10000));

    SilentDiagApp app;
    app.RunExpectingNoFailure(log, emulator.get());

    const long longest = app.latencies.empty() ? -1 : *std::max_element(app.latencies.begin(), app.latencies.end());
    const auto over = std::count_if(app.latencies.begin(), app.latencies.end(),
                                    [](long ms) { return ms > kRepaintGoalMs; });
    std::printf("repaint probes: %zu, longest %ld ms, over %ld ms: %ld\n", app.latencies.size(), longest,
                kRepaintGoalMs, static_cast<long>(over));
    // the read waits seconds for the silent port; the probe ran all along
    EXPECT_GE(app.latencies.size(), 10u);
    EXPECT_LE(longest, kUnpaintedMostMs) << ::testing::PrintToString(app.latencies);
    EXPECT_EQ(app.boxText, "ReadIMEI Fail!");
    emulator->Stop();
    place.Remove();
}
