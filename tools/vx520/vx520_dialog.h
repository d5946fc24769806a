#pragma once
// The VX520 modem setting tool: a tab sheet with the network page and a PIN
// page that follows the SIM state, and Read / Apply buttons that act on the
// current tab. A watch pass follows the AT port and the SIM each second.
// Whatever reads or writes the device (the watch pass, the page reads, Read,
// Apply, the operator search, the PIN page refresh) is a job of the dialog's
// device queue: one at a time, in the order asked.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/device_queue.h"
#include "app/input_hold.h"
#include "app/tab_sheet.h"
#include "app/tool_dialog_frame.h"
#include "device/port_manager.h"

class CVX520ModemSettingNetworkSettingPage;
class CVX520PinPage;

constexpr UINT IDD_VX520_MODEM_SETTING = 146;
constexpr int IDC_VX520_TAB = 1404;
constexpr int IDC_VX520_READ = 1402;
constexpr int IDC_VX520_APPLY = 1379;

// Posted by the watch thread and the PIN pages; handled on the UI thread.
#ifndef WM_SWITCH_PIN_PAGE
#define WM_SWITCH_PIN_PAGE (WM_USER + 1001)
#endif
// Sent by the device queue's PIN page read: the page swapped in on the UI
// thread, in order with the fills; the answer is its kind + 1, 0 for none.
#define WM_VX520_SWAP_PIN_PAGE (WM_USER + 1002)

// SIM state from the AT+CPIN? answer.
enum VX520SimState : int {
    SIM_STATE_UNKNOWN = 0,
    SIM_STATE_NOT_INSERTED = 1,
    SIM_STATE_BUSY = 2,
    SIM_STATE_PIN = 3,
    SIM_STATE_PUK = 4,
    SIM_STATE_READY = 5,
    SIM_STATE_FAILURE = 9,
};

// Which page the PIN tab holds.
enum VX520PinPageKind : int {
    PIN_PAGE_SETTING = 0,
    PIN_PAGE_ENTRY = 1,
    PIN_PAGE_MODIFY = 2,
    PIN_PAGE_PUK = 3,
    PIN_PAGE_SIM_FAIL = 4,
    PIN_PAGE_KIND_COUNT = 5,
};

// The SIM state an AT+CPIN? answer names (any case); first hit of the table wins.
int SimStateFromCpinAnswer(const char* answer);
// The PIN page kind of a SIM state; -1 when the state leaves the kind as it is.
int PinPageKindForSimState(int simState);

class CVX520ModemSettingDlg : public CToolDialogFrame {
public:
    explicit CVX520ModemSettingDlg(CWnd* parent = nullptr);
    ~CVX520ModemSettingDlg() override;

    BOOL OnInitDialog() override;
    // The modal loop, then the wait for the threads that read the device.
    INT_PTR DoModal() override;
    void DoDataExchange(CDataExchange* dx) override;
    CString ReadOwnString(const wchar_t* key) const override;

    // The watch thread: a watch pass on the device queue each second (the
    // parameter is the dialog; nothing happens for null).
    static UINT WatchVX520Device(LPVOID dialog);
    // Device queue jobs of the Read and Apply buttons, for the tab pressed on.
    void ReadParameters(int tab);
    void ApplyParameters(int tab);

    int ReadPinState();
    bool IsSimReady();
    int QuerySimState();
    void SelectPinPageKind();
    // UI thread: the PIN page of m_nPinPageKind, swapped in and filled as a page read
    void ShowPinPage();
    void RefreshPinPage();
    int ApplyPinPage();
    // UI thread: the shown PIN page's texts again, a job that holds nothing.
    void PostPinRefresh();
    void CreateVX520Pages();
    int SetVX520TabTitles();
    void SetVX520ButtonTexts();
    void SetPinTabTitle();

    // the tab control's current selection
    int CurrentTab() const;

    // pages, owned by the dialog and there from its construction on
    CVX520ModemSettingNetworkSettingPage* m_pNetworkPage = nullptr;
    // the PIN page of a kind (VX520PinPageKind)
    CVX520PinPage& PinPage(int kind) const { return *m_pinPages[static_cast<size_t>(kind)]; }

    CMarlPortManager m_portManager;
    CTabSheet m_tabSheet;

    // written by the device queue's jobs and the UI thread
    std::atomic<int> m_nSimState{SIM_STATE_UNKNOWN};
    std::atomic<int> m_nPinPageKind{PIN_PAGE_SETTING};
    std::atomic<int> m_nPinRefreshFlag{0};
    std::atomic<int> m_nPendingModifyFlag{0};
    std::atomic<bool> m_bSimQueried{false};
    // device queue only (the watch passes)
    int m_nDevicePresent = 0;
    int m_nPrevDevicePresent = 0;

    // The kinds of the device queue's jobs.
    enum DeviceJob : int {
        JOB_WATCH = 1,
        JOB_PAGE_READ,    // a tab change's, a language switch's or a PIN page switch's read
        JOB_PIN_REFRESH,  // the PIN page's texts, no exchange
        JOB_WORKER,       // Read or Apply
        JOB_SEARCH,       // the operator search
    };
    // Page reads, Read and Apply hold Read, Apply, the tab control and the
    // network page's inputs from the ask to their end: the window keeps
    // painting, and no click lands on a page being read or written.
    CInputHold m_inputHold;
    CDeviceQueue m_deviceQueue;
    // A page read asked for that has not ended, also one waiting for the device.
    bool PageReadRunning() const { return m_deviceQueue.Pending(JOB_PAGE_READ); }
    // The same, or a PIN page refresh.
    bool PageReadsPending() const { return PageReadRunning() || m_deviceQueue.Pending(JOB_PIN_REFRESH); }
    // The PIN page's refresh at work (not one that waits).
    bool PinRefreshRunning() const { return m_deviceQueue.Running(JOB_PIN_REFRESH); }
    // A Read or Apply asked for that has not ended, also one still waiting.
    bool WorkerRunning() const override { return m_deviceQueue.Pending(JOB_WORKER); }

protected:
    afx_msg void OnDestroy();
    afx_msg void OnVX520TabChange(NMHDR* header, LRESULT* result);
    afx_msg void OnReadButton();
    afx_msg void OnApplyButton();
    afx_msg LRESULT OnSwitchPinPage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSwapPinPage(WPARAM wParam, LPARAM lParam);
    afx_msg void SelectJapanese();
    afx_msg void SelectEnglish();

    DECLARE_MESSAGE_MAP()

private:
    void SelectLanguage(BYTE flag);
    // Read and Apply: refused while one waits or runs, or while an operator
    // search does on the network tab; else queued behind what is asked.
    void PostParametersJob(void (CVX520ModemSettingDlg::*work)(int tab));
    // The close box waits for a Read or Apply at work.
    void WaitForWorker() override;
    // A job that holds the inputs.
    void PostPageRead(std::function<void()> read);
    // The tab change's read of the network page.
    void PostNetworkRead();
    // one watch cycle; false when the stop flag ended it
    bool WatchCycle();
    // its steps
    void ShowDeviceGone(CVX520ModemSettingNetworkSettingPage* page);
    void ShowDevicePresent(CVX520ModemSettingNetworkSettingPage* page, int tab);
    void EnableNetworkPageForSim(CVX520ModemSettingNetworkSettingPage* page);
    void EnableAuthInputs(CVX520ModemSettingNetworkSettingPage* page);
    // A PIN page refresh when one is due on the PIN tab; the tab as it is then.
    int RefreshPinPage(int tab);
    // The device has just come: the current tab's first read.
    void ReadArrivedDevice(CVX520ModemSettingNetworkSettingPage* page, int tab);
    // UI thread: the page of m_nPinPageKind in the PIN tab; false when none
    bool SwapPinPage();
    // indexed by VX520PinPageKind
    std::array<std::unique_ptr<CVX520PinPage>, PIN_PAGE_KIND_COUNT> m_pinPages;
};

// Factory of the dispatcher (tool type 8).
CDialog* CreateVX520ModemSettingDlg();
