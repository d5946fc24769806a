#include "app/device_queue.h"

#include "device/device_lock.h"

CDeviceQueue::~CDeviceQueue() { Close(); }

void CDeviceQueue::SetEndMessage(HWND window, UINT message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_hEndWindow = window;
    m_nEndMessage = message;
}

void CDeviceQueue::SetInputs(std::function<void()> hold, std::function<void()> release)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hold = std::move(hold);
    m_release = std::move(release);
}

bool CDeviceQueue::Post(int kind, Job job, bool holdsInputs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_bStopping)
        return false;
    if (!m_pThread) {
        m_pThread = AfxBeginThread(&CDeviceQueue::Run, this, THREAD_PRIORITY_NORMAL);
        if (!m_pThread)
            return false;
    }
    // the inputs follow the queue under its lock, so that a hold and the
    // last release never cross
    if (holdsInputs && m_nHolding++ == 0 && m_hold)
        m_hold();
    m_jobs.push_back({kind, std::move(job), holdsInputs});
    m_wake.notify_all();
    return true;
}

bool CDeviceQueue::Pending(int kind) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_bRunning && m_nRunningKind == kind)
        return true;
    for (const Entry& entry : m_jobs)
        if (entry.kind == kind)
            return true;
    return false;
}

bool CDeviceQueue::Running(int kind) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bRunning && m_nRunningKind == kind;
}

void CDeviceQueue::WaitWhileRunning(int kind)
{
    CWinThread* thread;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        thread = m_pThread;
    }
    // short joins, each of which handles what the job sends to this thread
    while (thread && Running(kind))
        thread->Join(50);
}

void CDeviceQueue::EndHoldLocked()
{
    if (--m_nHolding == 0 && m_release)
        m_release();
}

void CDeviceQueue::Stop()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_bStopping = true;
    for (const Entry& entry : m_jobs)
        if (entry.holds)
            EndHoldLocked();
    m_jobs.clear();
    m_wake.notify_all();
}

void CDeviceQueue::Close()
{
    Stop();
    CWinThread* thread;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        thread = m_pThread;
    }
    if (thread)
        thread->Join();
}

UINT CDeviceQueue::Run(LPVOID param)
{
    auto* queue = static_cast<CDeviceQueue*>(param);
    SetExchangeStopFlag(&queue->m_bStopping);
    std::unique_lock<std::mutex> lock(queue->m_lock);
    for (;;) {
        queue->m_wake.wait(lock, [&] { return queue->m_bStopping || !queue->m_jobs.empty(); });
        if (queue->m_jobs.empty())
            break;
        Entry entry = std::move(queue->m_jobs.front());
        queue->m_jobs.pop_front();
        queue->m_bRunning = true;
        queue->m_nRunningKind = entry.kind;
        lock.unlock();
        entry.job();
        lock.lock();
        queue->m_bRunning = false;
        if (entry.holds)
            queue->EndHoldLocked();
        // told after the inputs are back, so that the window sees the queue as it is
        if (queue->m_hEndWindow)
            ::PostMessage(queue->m_hEndWindow, queue->m_nEndMessage, static_cast<WPARAM>(entry.kind), 0);
    }
    SetExchangeStopFlag(nullptr);
    return 0;
}
