// A dialog's device jobs run one at a time in the order posted, its inputs
// stay off until the last job that holds them has ended, and a close drops
// what waits and stops what runs.
#include "app/device_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "app/input_hold.h"
#include "device/device_lock.h"
#include "platform/ui/test_driver.h"

namespace {

// A job that waits for its gate before it ends, and says when it runs.
struct GatedJob {
    std::promise<void> gate;
    std::shared_future<void> opened{gate.get_future().share()};
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    CDeviceQueue::Job Body()
    {
        return [this] {
            started = true;
            opened.wait();
            ended = true;
        };
    }
};

// Counts the holds and releases the queue makes of the inputs.
struct InputsSeen {
    std::atomic<int> holds{0};
    std::atomic<int> releases{0};
    bool Held() const { return holds.load() > releases.load(); }
    void Watch(CDeviceQueue& queue)
    {
        queue.SetInputs([this] { ++holds; }, [this] { ++releases; });
    }
};

constexpr UINT kEndsTemplate = 9503;
constexpr UINT kJobEnded = WM_USER + 77;
constexpr int kButton = 3101;
const ui::DialogTemplate kEndsPage = {
    kEndsTemplate, L"ends", 200, 100, L"MS Shell Dlg", 8, WS_POPUP | WS_CAPTION | WS_SYSMENU,
    {{kButton, ui::ControlKind::Button, L"Go", 7, 7, 60, 14, WS_VISIBLE | WS_TABSTOP}}};
UI_TEMPLATE_FILE(device_queue_test, {&kEndsPage}, {});

// A window that notes each end the queue tells it of, with whether its
// button was on when it heard.
class CEndsDialog : public CDialog {
public:
    CEndsDialog() : CDialog(kEndsTemplate) {}
    std::mutex lock;
    std::vector<std::pair<WPARAM, bool>> ends;

protected:
    afx_msg LRESULT OnJobEnded(WPARAM kind, LPARAM)
    {
        CWnd* button = GetDlgItem(kButton);
        std::lock_guard<std::mutex> hold(lock);
        ends.push_back({kind, button && button->IsWindowEnabled()});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEndsDialog, CDialog)
    ON_MESSAGE(kJobEnded, &CEndsDialog::OnJobEnded)
END_MESSAGE_MAP()

}  // namespace

TEST(DeviceQueue, JobsRunOneAtATimeInTheOrderPosted)
{
    CDeviceQueue queue;
    std::mutex lock;
    std::vector<std::string> seen;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    GatedJob first;
    ASSERT_TRUE(queue.Post(1, first.Body(), false));
    ASSERT_TRUE(ui::test::WaitUntil([&] { return first.started.load(); }));
    // posted while the first still runs, in this order
    constexpr int kJobs = 8;
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(queue.Post(2 + i % 2, [&, i] {
            const int now = ++inside;
            int high = most.load();
            while (now > high && !most.compare_exchange_weak(high, now)) {
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                seen.push_back("start " + std::to_string(i));
            }
            // a second job started meanwhile would be counted inside
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                std::lock_guard<std::mutex> hold(lock);
                seen.push_back("end " + std::to_string(i));
            }
            --inside;
        }, false));
    }
    EXPECT_TRUE(queue.Pending(2));
    EXPECT_TRUE(queue.Running(1));
    EXPECT_FALSE(queue.Running(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_TRUE(seen.empty()) << "a job ran beside the first";
    }
    first.gate.set_value();
    ASSERT_TRUE(ui::test::WaitUntil([&] { return !queue.Pending(2) && !queue.Pending(3); }));
    std::vector<std::string> expected;
    for (int i = 0; i < kJobs; ++i) {
        expected.push_back("start " + std::to_string(i));
        expected.push_back("end " + std::to_string(i));
    }
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(most.load(), 1);
}

// Each step: post a gated job (holding or not), or open the gate of the job
// posted at that step and wait for its end; then whether the inputs are off.
TEST(DeviceQueue, InputsComeBackWhenTheLastHoldingJobEnds)
{
    struct Step {
        char op;    // P post holding, N post not holding, O open the gate of job `job`
        int job;    // for O: the step that posted it
        bool held;  // after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two holders, the first ends first",
         {{'P', 0, true}, {'P', 0, true}, {'O', 0, true}, {'O', 1, false}}},
        {"a job that does not hold keeps nothing off",
         {{'N', 0, false}, {'P', 0, true}, {'O', 0, true}, {'O', 1, false}}},
        {"a holder behind one that does not hold",
         {{'P', 0, true}, {'N', 0, true}, {'P', 0, true}, {'O', 0, true}, {'O', 1, true}, {'O', 2, false}}},
        {"a hold after the last release takes them again",
         {{'P', 0, true}, {'O', 0, false}, {'P', 0, true}, {'O', 2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceQueue queue;
        InputsSeen inputs;
        inputs.Watch(queue);
        std::vector<std::unique_ptr<GatedJob>> jobs(c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.op == 'O') {
                GatedJob& job = *jobs[static_cast<size_t>(s.job)];
                job.gate.set_value();
                ASSERT_TRUE(ui::test::WaitUntil([&] { return job.ended.load(); }));
                // the queue's own bookkeeping of the end follows the job's body
                ASSERT_TRUE(ui::test::WaitUntil([&] { return !queue.Running(static_cast<int>(s.job)); }));
            } else {
                jobs[i] = std::make_unique<GatedJob>();
                ASSERT_TRUE(queue.Post(static_cast<int>(i), jobs[i]->Body(), s.op == 'P'));
            }
            EXPECT_EQ(inputs.Held(), s.held) << "step " << i + 1;
            EXPECT_LE(inputs.holds.load() - inputs.releases.load(), 1) << "step " << i + 1;
        }
        queue.Close();
    }
}

// A close drops the jobs that wait, tells the running one to stop (its next
// exchange fails unsent) and gives the inputs back.
TEST(DeviceQueue, CloseDropsTheQueuedJobsAndStopsTheRunningOne)
{
    CDeviceQueue queue;
    InputsSeen inputs;
    inputs.Watch(queue);
    std::atomic<bool> started{false};
    std::atomic<bool> stopSeen{false};
    std::atomic<bool> queuedRan{false};
    ASSERT_TRUE(queue.Post(1, [&] {
        started = true;
        while (!ExchangeStopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopSeen = true;
    }, true));
    ASSERT_TRUE(queue.Post(2, [&] { queuedRan = true; }, true));
    ASSERT_TRUE(ui::test::WaitUntil([&] { return started.load(); }));
    EXPECT_FALSE(ExchangeStopped());
    queue.Close();
    EXPECT_TRUE(stopSeen.load());
    EXPECT_FALSE(queuedRan.load());
    EXPECT_FALSE(inputs.Held());
    EXPECT_TRUE(queue.Stopping());
    EXPECT_FALSE(queue.Post(3, [&] { queuedRan = true; }, false));
    EXPECT_FALSE(queuedRan.load());
}

// The window hears of each end by message, in the order the jobs ran, and
// the inputs are back by the time it hears of the last holding job's end.
TEST(DeviceQueue, TheWindowHearsOfEachEndAfterTheInputsAreBack)
{
    CEndsDialog window;
    std::thread ui([&] { window.DoModal(); });
    HWND d = ui::test::WaitForDialog(kEndsTemplate);
    ASSERT_NE(d, nullptr);
    {
        CDeviceQueue queue;
        queue.SetEndMessage(d, kJobEnded);
        CInputHold hold;
        queue.SetInputs([&] { hold.Hold(&window, {kButton}); }, [&] { hold.Release(); });
        const auto heard = [&](size_t n) {
            return ui::test::WaitUntil([&] {
                std::lock_guard<std::mutex> guard(window.lock);
                return window.ends.size() == n;
            });
        };
        GatedJob first;
        GatedJob second;
        ASSERT_TRUE(queue.Post(1, first.Body(), true));
        ASSERT_TRUE(queue.Post(2, second.Body(), true));
        ASSERT_TRUE(queue.Post(3, [] {}, false));
        EXPECT_FALSE(ui::test::IsEnabled(ui::test::Control(d, kButton)));
        first.gate.set_value();
        ASSERT_TRUE(heard(1));
        second.gate.set_value();
        ASSERT_TRUE(heard(3));
        queue.Close();
    }
    {
        std::lock_guard<std::mutex> guard(window.lock);
        const std::vector<std::pair<WPARAM, bool>> expected = {{1, false}, {2, true}, {3, true}};
        EXPECT_EQ(window.ends, expected);
    }
    ui::test::PressCloseBox(d);
    ui.join();
}
