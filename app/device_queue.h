#pragma once
// One thread that runs a dialog's device jobs one at a time, in the order they
// were posted: two exchanges of one dialog never meet on the device, and what
// the user asked first reaches it first. The window hears of each job's end
// by a posted message (wParam: the job's kind). The inputs a job holds go off
// at its post, on the posting thread, so that no click comes in between, and
// come back when the last holding job, queued or running, has ended.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/ui/afx.h"

class CDeviceQueue {
public:
    using Job = std::function<void()>;

    CDeviceQueue() = default;
    ~CDeviceQueue();
    CDeviceQueue(const CDeviceQueue&) = delete;
    CDeviceQueue& operator=(const CDeviceQueue&) = delete;

    // Before the first post: the window told of each end (none: nobody), and
    // what holding and giving back the inputs does.
    void SetEndMessage(HWND window, UINT message);
    void SetInputs(std::function<void()> hold, std::function<void()> release);

    // Queues job behind every job posted before; false once the queue closes.
    bool Post(int kind, Job job, bool holdsInputs);
    // A job of kind queued or running / running.
    bool Pending(int kind) const;
    bool Running(int kind) const;
    // Until no job of kind runs; messages sent to this thread are handled meanwhile.
    void WaitWhileRunning(int kind);

    // Drops the queued jobs and tells the running one to stop (its exchanges
    // fail from then on, unsent); returns at once.
    void Stop();
    // Stop, then waits for the running job and the thread.
    void Close();
    bool Stopping() const { return m_bStopping.load(); }

private:
    struct Entry {
        int kind;
        Job job;
        bool holds;
    };
    static UINT Run(LPVOID queue);
    // under m_lock: one holding job fewer, the inputs back after the last
    void EndHoldLocked();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Entry> m_jobs;
    bool m_bRunning = false;
    int m_nRunningKind = 0;
    int m_nHolding = 0;
    std::atomic<bool> m_bStopping{false};
    CWinThread* m_pThread = nullptr;
    HWND m_hEndWindow = nullptr;
    UINT m_nEndMessage = 0;
    std::function<void()> m_hold;
    std::function<void()> m_release;
};
