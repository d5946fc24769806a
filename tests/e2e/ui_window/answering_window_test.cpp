// The Setwell window keeps answering while the device is slow: during an
// operator search (every AT answer slowed down by the emulator), a round trip
// to the PIN tab and back, and English from the language menu, all done with
// the mouse and keys (xdotool). A probe lays a small window of its own over a
// blank spot of the tool every 50 ms and times until the tool has painted the
// spot again; Read and Apply stay off as long as the search runs. Run by
// scripts/screenshots under Xvfb; skipped in the headless test runs.
//
// Robust on a loaded machine: the slow answers make every freeze of the UI
// thread last seconds (the search alone some 8 s, a read of the network page
// some 5 s), while the bound asserted is a generous kRepaintBoundMs; the
// figures (the longest repaint, the repaints over 300 ms) are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/language.h"
#include "emulator/modem_emulator.h"
#include "platform/ui/model.h"
#include "platform/ui/test_driver.h"
#include "platform/win/clock.h"
#include "tests/e2e/ui_window/repaint_probe.h"
#include "tests/support/real_window.h"
#include "tests/support/tool_test_env.h"
#include "tools/vx520/network_page.h"
#include "tools/vx520/vx520_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far above a repaint on a busy machine, far below the freezes of a UI thread
// that waits for the slow device.
constexpr long kRepaintBoundMs = 2000;
// What the window should do; counted and printed, not asserted.
constexpr long kRepaintGoalMs = 300;
// Real time of each slowed AT answer and of each half of the operator scan.
constexpr uint32_t kSlowAnswerMs = 400;
constexpr uint32_t kScanHalfMs = 4000;

long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct AnsweringApp : tooltest::DrivenApp {
    std::vector<long> latencies;
    // times the buttons were seen on during the search, and samples taken
    int buttonsOnDuringSearch = 0;
    int buttonSamples = 0;

    static bool Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

    void Drive(CVX520ModemSettingDlg* dlg)
    {
        HWND d = ui::test::WaitForDialog(IDD_VX520_MODEM_SETTING);
        tooltest::MappedWindow window;
        if (!d || !tooltest::FirstMappedWindow(mappedLog, &window)) {
            failures.push_back("no mapped window");
            return;
        }
        auto net = [&](int id) { return ui::test::FindControl(IDD_VX520_NETWORK_PAGE, id); };
        HWND read = ui::test::Control(d, IDC_VX520_READ);
        HWND apply = ui::test::Control(d, IDC_VX520_APPLY);
        HWND tab = ui::test::Control(d, IDC_VX520_TAB);
        CVX520ModemSettingNetworkSettingPage* page = dlg->m_pNetworkPage;
        // the first read is in and the watch has let the search on (manual selection)
        if (!ui::test::WaitUntil([&] { return ui::test::Text(net(IDC_NET_APN_EDIT)) == L"internet"; }, 60000) ||
            !ui::test::WaitUntil([&] { return ui::test::IsEnabled(net(IDC_NET_SEARCH)) && ui::test::IsEnabled(read); },
                                 60000)) {
            failures.push_back("the first read did not come");
            return;
        }
        // from now on every answer is slow, the scan slower still
        modemsim::Fault slow;
        slow.kind = modemsim::FaultKind::Slow;
        slow.delayMs = static_cast<uint32_t>(kSlowAnswerMs / TimeScale());
        slow.times = -1;
        emulator->InjectAtFault("", slow);
        const auto half = static_cast<uint32_t>(kScanHalfMs / TimeScale());
        emulator->SetScanTimes(half, half);

        // the probe's spot: the blank margin left of the tab sheet
        RepaintProbe probe;
        if (!probe.Open(window.xid, 4, window.height / 2)) {
            failures.push_back("no probe");
            return;
        }
        probe.Start();
        Expect(tooltest::ClickInWindow(window, tooltest::FieldCentre(d, net(IDC_NET_SEARCH), window)),
               "click on Search");
        Expect(ui::test::WaitUntil([&] { return page->m_nSearchThreads.load() > 0; }), "the search starts");
        const auto searchStart = Clock::now();
        auto searching = [&] { return page->m_nSearchThreads.load() > 0; };
        // Read and Apply sampled until the search ends, whatever is clicked meanwhile
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            // past the press's own handling
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            while (sampling && searching()) {
                const bool on = ui::test::IsEnabled(read) || ui::test::IsEnabled(apply);
                if (on && searching())
                    ++buttonsOnDuringSearch;
                ++buttonSamples;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // to the PIN tab and back
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Expect(tooltest::ClickInWindow(window, tooltest::TabItemCentre(d, tab, window, 1)), "click on the PIN tab");
        Expect(ui::test::WaitUntil([&] { return ui::test::Selection(tab) == 1; }, 30000), "the PIN tab shows");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        Expect(tooltest::ClickInWindow(window, tooltest::TabItemCentre(d, tab, window, 0)), "click on the network tab");
        Expect(ui::test::WaitUntil([&] { return ui::test::Selection(tab) == 0; }, 30000), "the network tab shows");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Expect(searching(), "the search still runs after the round trip (" + std::to_string(MsSince(searchStart)) +
                                " ms): make the scan slower");
        // English from the language menu: its title, then its item by the keys
        const std::vector<std::wstring> items = ui::test::MenuItems(d);
        int english = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].find(L"English") != std::wstring::npos || items[i].find(L"英語") != std::wstring::npos)
                english = static_cast<int>(i);
        Expect(english >= 0, "an English item in the menu");
        std::string keys;
        for (int i = 0; i <= english; ++i)
            keys += " Down";
        Expect(tooltest::ClickInWindow(window, POINT{15, 12}, " sleep 0.3 key" + keys + " Return"),
               "English from the menu");
        const CString englishSearch = ReadLanguageString(kVX520Section, L"NETWORK_SELECTION_SEARCH",
                                                         g_strWorkFolder + L"/" + kEnglishLanguageFile);
        Expect(ui::test::WaitUntil([&] { return ui::test::Text(net(IDC_NET_SEARCH)) == englishSearch.GetString(); },
                                   60000),
               "the network page in English");
        Expect(ui::test::WaitUntil([&] { return !searching(); }, 120000), "the search ends");
        const size_t readsBefore = emulator->CountAtLines("AT+ZSNT?");
        sampling = false;
        sampler.join();
        // the read the round trip asked for comes after the search, then the buttons
        Expect(ui::test::WaitUntil([&] { return ui::test::IsEnabled(read) && ui::test::IsEnabled(apply); }, 120000),
               "Read and Apply back after the search");
        Expect(ui::test::WaitUntil([&] { return emulator->CountAtLines("AT+ZSNT?") > readsBefore; }, 120000),
               "the network read after the search ends");
        Expect(ui::test::WaitUntil([&] { return ui::test::IsEnabled(tab); }, 120000), "the tabs back");
        // a little longer: what a UI thread still owes shows here
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        probe.Stop();
        latencies = probe.Latencies();
        emulator->ClearFaults();
    }

    BOOL InitInstance() override
    {
        auto* dlg = new CVX520ModemSettingDlg();
        tooltest::RunDriven(*this, dlg, IDD_VX520_MODEM_SETTING, [&] { Drive(dlg); });
        delete dlg;
        return FALSE;
    }
};

TEST(AnsweringWindow, PaintsAndKeepsTheButtonsOffThroughATabRoundTripAndALanguageSwitchDuringASlowSearch)
{
    const std::string log = tooltest::RealWindowLog();
    if (log.empty())
        GTEST_SKIP() << "needs a display and SETWELL_UI_MAPPED_LOG (scripts/screenshots)";
    tooltest::Workplace place;
    auto emulator = tooltest::StartSearchReadyEmulator(place, "ui-answering");

    AnsweringApp app;
    app.RunExpectingNoFailure(log, emulator.get());

    const long longest = app.latencies.empty() ? -1 : *std::max_element(app.latencies.begin(), app.latencies.end());
    const auto over = std::count_if(app.latencies.begin(), app.latencies.end(),
                                    [](long ms) { return ms > kRepaintGoalMs; });
    std::printf("repaint probes: %zu, longest %ld ms, over %ld ms: %ld\n", app.latencies.size(), longest,
                kRepaintGoalMs, static_cast<long>(over));
    // the probe ran all along (one round is some 60 ms when the tool answers)
    EXPECT_GE(app.latencies.size(), 20u);
    EXPECT_LT(longest, kRepaintBoundMs) << ::testing::PrintToString(app.latencies);
    EXPECT_GT(app.buttonSamples, 20);
    EXPECT_EQ(app.buttonsOnDuringSearch, 0) << "of " << app.buttonSamples << " samples";
    emulator->Stop();
    place.Remove();
}

}  // namespace
