#include "tools/vx520/vx520_dialog.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "app/app_paths.h"
#include "app/device_tries.h"
#include "app/language.h"
#include "app/port_operation.h"
#include "app/prompt_dialogs.h"
#include "device/at_ops_sim.h"
#include "device/device_lock.h"
#include "platform/win/clock.h"
#include "platform/win/debug_output.h"
#include "tools/vx520/network_page.h"
#include "tools/vx520/pin_pages.h"

UI_USE_TEMPLATE_FILE(vx520_dialog);

namespace {

constexpr const wchar_t* kRefusalText = L"The program has been running. Cannot open it again!";
constexpr const wchar_t* kRefusalCaption = L"Modem Setting Tool for K415NQ";
constexpr int kCpinAnswerRoom = 1024;

// Network page controls that follow the device and the SIM.
constexpr int kSettingControls[] = {IDC_NET_MODE_HEADING,    IDC_NET_MODE_ALL,        IDC_NET_MODE_LTE,
                                    IDC_NET_PROFILE_HEADING, IDC_NET_APN_LABEL,       IDC_NET_APN_EDIT,
                                    IDC_NET_ROAMING_HEADING, IDC_NET_ROAMING_ENABLE,  IDC_NET_ROAMING_DISABLE,
                                    IDC_NET_ROAMING_WARNING, IDC_NET_SELECTION_HEADING, IDC_NET_SELECTION_AUTO,
                                    IDC_NET_SELECTION_MANUAL, IDC_NET_LIST_HEADING};
constexpr int kDialogButtons[] = {IDC_VX520_READ, IDC_VX520_APPLY};
// The dialog's inputs a holding device job keeps off.
constexpr int kDialogInputs[] = {IDC_VX520_READ, IDC_VX520_APPLY, IDC_VX520_TAB};
constexpr int kSearchControls[] = {IDC_NET_SEARCH, IDC_NET_OPERATOR_LIST};
// Network page inputs a page read, Read or Apply reads or fills: off meanwhile.
constexpr int kWorkerInputs[] = {IDC_NET_SEARCH,         IDC_NET_OPERATOR_LIST,    IDC_NET_MODE_ALL,
                                 IDC_NET_MODE_LTE,       IDC_NET_ROAMING_ENABLE,   IDC_NET_ROAMING_DISABLE,
                                 IDC_NET_SELECTION_AUTO, IDC_NET_SELECTION_MANUAL, IDC_NET_APN_EDIT,
                                 IDC_NET_AUTH_COMBO,     IDC_NET_USER_EDIT,        IDC_NET_PASSWORD_EDIT};

struct CpinText {
    const char* text;
    int state;
};
// First hit wins; "ready" also covers "sim ready".
constexpr CpinText kCpinTexts[] = {
    {"sim not insert", SIM_STATE_NOT_INSERTED}, {"sim busy", SIM_STATE_BUSY}, {"sim failure", SIM_STATE_FAILURE},
    {"sim pin", SIM_STATE_PIN},                 {"sim puk", SIM_STATE_PUK},   {"ready", SIM_STATE_READY},
};

CVX520ModemSettingDlg* FromParam(LPVOID param) { return static_cast<CVX520ModemSettingDlg*>(param); }

// An input a device job holds takes the state at the release.
void EnableItem(CVX520ModemSettingNetworkSettingPage* page, int id, bool enabled) { page->EnableInput(id, enabled); }

template <class Window, size_t N>
void EnableItems(Window* window, const int (&ids)[N], bool enabled)
{
    for (int id : ids)
        EnableItem(window, id, enabled);
}

void HideAuthControls(CWnd* page)
{
    for (int id : kNetworkAuthControls)
        if (CWnd* control = page->GetDlgItem(id))
            control->ShowWindow(SW_HIDE);
}

// Read and Apply; while a device job holds them, the state is kept for the
// release. An operator search waiting or at work keeps them off.
void EnableButtons(CVX520ModemSettingDlg* dialog, bool enabled)
{
    enabled = enabled && !dialog->m_deviceQueue.Pending(CVX520ModemSettingDlg::JOB_SEARCH);
    for (int id : kDialogButtons)
        dialog->m_inputHold.Enable(dialog, id, enabled);
}

}  // namespace

int SimStateFromCpinAnswer(const char* answer)
{
    if (!answer)
        return SIM_STATE_UNKNOWN;
    std::string lower(answer);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const CpinText& entry : kCpinTexts)
        if (lower.find(entry.text) != std::string::npos)
            return entry.state;
    return SIM_STATE_UNKNOWN;
}

int PinPageKindForSimState(int simState)
{
    switch (simState) {
    case 0: case 1: case 2: case 5: case 6: case 7: case 8:
        return PIN_PAGE_SETTING;
    case SIM_STATE_PIN:
        return PIN_PAGE_ENTRY;
    case SIM_STATE_PUK:
        return PIN_PAGE_PUK;
    case SIM_STATE_FAILURE:
        return PIN_PAGE_SIM_FAIL;
    default:
        return -1;
    }
}

BEGIN_MESSAGE_MAP(CVX520ModemSettingDlg, CToolDialogFrame)
    ON_WM_DESTROY()
    ON_NOTIFY(TCN_SELCHANGE, IDC_VX520_TAB, &CVX520ModemSettingDlg::OnVX520TabChange)
    ON_BN_CLICKED(IDC_VX520_READ, &CVX520ModemSettingDlg::OnReadButton)
    ON_BN_CLICKED(IDC_VX520_APPLY, &CVX520ModemSettingDlg::OnApplyButton)
    ON_MESSAGE(WM_SWITCH_PIN_PAGE, &CVX520ModemSettingDlg::OnSwitchPinPage)
    ON_MESSAGE(WM_VX520_SWAP_PIN_PAGE, &CVX520ModemSettingDlg::OnSwapPinPage)
    ON_COMMAND(ID_LANGUAGE_JAPANESE_136, &CVX520ModemSettingDlg::SelectJapanese)
    ON_COMMAND(ID_LANGUAGE_ENGLISH_136, &CVX520ModemSettingDlg::SelectEnglish)
    ON_COMMAND(ID_LANGUAGE_JAPANESE_138, &CVX520ModemSettingDlg::SelectJapanese)
    ON_COMMAND(ID_LANGUAGE_ENGLISH_138, &CVX520ModemSettingDlg::SelectEnglish)
END_MESSAGE_MAP()

CVX520ModemSettingDlg::CVX520ModemSettingDlg(CWnd* parent) : CToolDialogFrame(IDD_VX520_MODEM_SETTING, parent)
{
    m_pszLanguageSection = kVX520Section;
    m_pfnWatchProc = &CVX520ModemSettingDlg::WatchVX520Device;
    CreateVX520Pages();
    m_pNetworkPage->m_pInputHold = &m_inputHold;
}

CVX520ModemSettingDlg::~CVX520ModemSettingDlg()
{
    // nothing may still use a page once it is deleted
    StopWatchThread();
    m_deviceQueue.Close();
    delete m_pNetworkPage;
    m_pNetworkPage = nullptr;
    m_nDevicePresent = 0;
    m_nPrevDevicePresent = 0;
}

void CVX520ModemSettingDlg::OnDestroy()
{
    // the window goes at once: the job at work sends nothing after the
    // exchange under way, the jobs queued are dropped, and the queue is
    // waited for once the window has gone (the pages' controls the job still
    // touches are gone too, which does no harm)
    m_nStopFlag = 1;
    m_deviceQueue.Stop();
    CToolDialogFrame::OnDestroy();
}

INT_PTR CVX520ModemSettingDlg::DoModal()
{
    INT_PTR result = CToolDialogFrame::DoModal();
    m_deviceQueue.Close();
    return result;
}

void CVX520ModemSettingDlg::CreateVX520Pages()
{
    m_pNetworkPage = new CVX520ModemSettingNetworkSettingPage();
    m_pinPages[PIN_PAGE_SETTING] = std::make_unique<CVX520ModemSettingPinSettingPage>();
    m_pinPages[PIN_PAGE_ENTRY] = std::make_unique<CVX520ModemSettingToolPinPage>(IDD_VX520_PIN_ENTRY_PAGE);
    m_pinPages[PIN_PAGE_MODIFY] = std::make_unique<CVX520ModemSettingModifyPinPage>();
    m_pinPages[PIN_PAGE_PUK] = std::make_unique<CVX520ModemSettingToolPUKPage>(IDD_VX520_PUK_ENTRY_PAGE);
    m_pinPages[PIN_PAGE_SIM_FAIL] = std::make_unique<CVX520ModemSettingToolPinFail>(IDD_VX520_SIM_FAIL_PAGE);
}

void CVX520ModemSettingDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_VX520_TAB, m_tabSheet);
}

CString CVX520ModemSettingDlg::ReadOwnString(const wchar_t* key) const { return ReadVX520String(key); }

int CVX520ModemSettingDlg::CurrentTab() const { return m_tabSheet.GetCurSel(); }

BOOL CVX520ModemSettingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hMutex = CheckSingleInstance(this, single_instance::kVX520ModemSetting, RefusalStyle::MessageBox, kRefusalText,
                                   kRefusalCaption);
    m_strWorkFolder = g_strWorkFolder;
    ReleaseLanguageFile(this, IDR_LANGUAGE_JAPANESE, kJapaneseLanguageFile);
    ReleaseLanguageFile(this, IDR_LANGUAGE_ENGLISH, kEnglishLanguageFile);

    m_nLanguageFlag = LANGUAGE_JAPANESE;
    g_strLanguageFilePath = m_strWorkFolder + L"/" + kJapaneseLanguageFile;
    SetWindowText(ReadOwnString(L"TITLE"));
    if (m_menuJapanese.LoadMenu(IDR_MENU_JAPANESE))
        SetMenu(&m_menuJapanese);

    SetVX520ButtonTexts();
    SetVX520TabTitles();
    m_pNetworkPage->SetNetworkPageTexts();
    m_deviceQueue.SetInputs(
        [this] { m_inputHold.Hold({CInputHold::Of(this, kDialogInputs), CInputHold::Of(m_pNetworkPage, kWorkerInputs)}); },
        [this] { m_inputHold.Release(); });
    m_pNetworkPage->m_postSearch = [this] {
        CVX520ModemSettingNetworkSettingPage* page = m_pNetworkPage;
        if (!m_deviceQueue.Post(JOB_SEARCH, [page] { CVX520ModemSettingNetworkSettingPage::CountedSearchThread(page); },
                                false))
            return false;
        // Read and Apply off from the press on, whatever page is shown until the search ends
        EnableButtons(this, false);
        return true;
    };

    m_nDevicePresent = 0;
    m_nPrevDevicePresent = 0;
    // the buttons wait for the first pass, which reads the PIN page's state
    EnableButtons(this, false);
    m_nPinRefreshFlag = 1;
    StartWatchThread(&CVX520ModemSettingDlg::WatchVX520Device);
    return TRUE;
}

void CVX520ModemSettingDlg::SetVX520ButtonTexts()
{
    SetDlgItemText(IDC_VX520_READ, ReadOwnString(L"BUTTON_READ_INFO"));
    SetDlgItemText(IDC_VX520_APPLY, ReadOwnString(L"BUTTON_WRITE_INFO"));
}

int CVX520ModemSettingDlg::SetVX520TabTitles()
{
    m_tabSheet.AddPage(ReadOwnString(L"NetworkSetting_TITLE"), m_pNetworkPage, IDD_VX520_NETWORK_PAGE);
    m_tabSheet.AddPage(ReadOwnString(L"PinSetting_TITLE"), &PinPage(PIN_PAGE_SETTING), IDD_VX520_PIN_SETTING_PAGE);
    m_tabSheet.ShowPages();
    return 1;
}

void CVX520ModemSettingDlg::SetPinTabTitle()
{
    CString title = ReadOwnString(L"PinSetting_TITLE");
    m_tabSheet.SetPageTitle(title, IDD_VX520_PIN_SETTING_PAGE);
    m_tabSheet.SetPageTitle(title, PinPage(m_nPinPageKind).TemplateId());
}

// ---- watch thread ----------------------------------------------------------

UINT CVX520ModemSettingDlg::WatchVX520Device(LPVOID param)
{
    CVX520ModemSettingDlg* dlg = FromParam(param);
    if (!dlg)
        return 0;
    CDeviceQueue& queue = dlg->m_deviceQueue;
    constexpr DWORD kPassWaitSlice = 50;
    while (!dlg->StopRequested()) {
        // one pass waits at most: behind a Read, only one comes after it
        if (!queue.Pending(JOB_WATCH) && !queue.Post(JOB_WATCH, [dlg] {
                if (!dlg->StopRequested())
                    dlg->WatchCycle();
            }, false))
            break;
        // the next pass a second after this one's end
        while (queue.Pending(JOB_WATCH) && dlg->WatchPause(kPassWaitSlice)) {
        }
        if (!dlg->WatchPause(1000))
            break;
    }
    dlg->WatchEnded();
    return 0;
}

namespace {

// The network page's inputs while the SIM is ready, short of the locked ones
// and the user authentication.
void EnableUnlockedInputs(CVX520ModemSettingNetworkSettingPage* page)
{
    EnableItem(page, IDC_NET_MODE_HEADING, true);
    if (!page->m_bModeLocked) {
        EnableItem(page, IDC_NET_MODE_ALL, true);
        EnableItem(page, IDC_NET_MODE_LTE, true);
    }
    EnableItem(page, IDC_NET_PROFILE_HEADING, true);
    EnableItem(page, IDC_NET_APN_LABEL, true);
    if (!page->m_bApnLocked)
        EnableItem(page, IDC_NET_APN_EDIT, true);
    EnableItem(page, IDC_NET_ROAMING_HEADING, true);
    if (!page->m_bRoamingLocked) {
        EnableItem(page, IDC_NET_ROAMING_ENABLE, true);
        EnableItem(page, IDC_NET_ROAMING_DISABLE, true);
    }
    for (int id : {IDC_NET_ROAMING_WARNING, IDC_NET_SELECTION_HEADING, IDC_NET_SELECTION_AUTO, IDC_NET_SELECTION_MANUAL,
                   IDC_NET_LIST_HEADING})
        EnableItem(page, id, true);
}

}  // namespace

bool CVX520ModemSettingDlg::WatchCycle()
{
    CVX520ModemSettingNetworkSettingPage* page = m_pNetworkPage;
    int tab = CurrentTab();
    int portNumber = 0;
    if (m_portManager.FindATPortNumber(&portNumber) != 0) {
        ShowDeviceGone(page);
    } else {
        if (StopRequested())
            return false;
        ShowDevicePresent(page, tab);
    }
    if (m_nDevicePresent != m_nPrevDevicePresent)
        m_nPinRefreshFlag = 1;
    tab = RefreshPinPage(tab);
    if (m_nDevicePresent == 1 && m_nPrevDevicePresent == 0)
        ReadArrivedDevice(page, tab);
    m_nPrevDevicePresent = m_nDevicePresent;
    return true;
}

void CVX520ModemSettingDlg::ShowDeviceGone(CVX520ModemSettingNetworkSettingPage* page)
{
    OutputDebugStringW(L"KESTLE: CPlatformManager, Search NMEA Port Fail!");
    EnableButtons(this, false);
    EnableItems(page, kSearchControls, false);
    EnableItems(page, kSettingControls, false);
    HideAuthControls(page);
    m_nDevicePresent = 0;
    page->m_bConnected = 0;
    page->m_listOperator.DeleteAllItems();
}

void CVX520ModemSettingDlg::ShowDevicePresent(CVX520ModemSettingNetworkSettingPage* page, int tab)
{
    OutputDebugStringW(L"KESTLE: CPlatformManager, Search NMEA Port SUCCESS!");
    if (tab != 0)
        EnableButtons(this, true);
    else if (page->m_bSearchRunning)
        EnableButtons(this, false);
    else
        EnableNetworkPageForSim(page);
    m_nDevicePresent = 1;
    page->m_bConnected = 1;
}

void CVX520ModemSettingDlg::EnableNetworkPageForSim(CVX520ModemSettingNetworkSettingPage* page)
{
    if (!m_bSimQueried)
        IsSimReady();
    if (m_nSimState != SIM_STATE_READY) {
        EnableButtons(this, false);
        EnableItems(page, kSearchControls, false);
        EnableItems(page, kSettingControls, false);
        return;
    }
    EnableButtons(this, true);
    EnableUnlockedInputs(page);
    if (!page->IsCarrierSim())
        EnableAuthInputs(page);
}

void CVX520ModemSettingDlg::EnableAuthInputs(CVX520ModemSettingNetworkSettingPage* page)
{
    EnableItem(page, IDC_NET_AUTH_LABEL, true);
    EnableItem(page, IDC_NET_AUTH_COMBO, true);
    bool none = page->m_comboAuth.GetCurSel() == NET_AUTH_INDEX_NONE;
    for (int id : {IDC_NET_USER_LABEL, IDC_NET_PASSWORD_LABEL, IDC_NET_USER_EDIT, IDC_NET_PASSWORD_EDIT})
        EnableItem(page, id, !none);
    page->SetUserAuthCaptions();
}

int CVX520ModemSettingDlg::RefreshPinPage(int tab)
{
    if (tab != 1 || !m_nPinRefreshFlag)
        return tab;
    ReadPinState();
    tab = CurrentTab();
    if (tab == 1) {
        PostMessage(WM_SWITCH_PIN_PAGE, 1, 0);
        Sleep(100);
        m_nPinRefreshFlag = 0;
    }
    return tab;
}

void CVX520ModemSettingDlg::ReadArrivedDevice(CVX520ModemSettingNetworkSettingPage* page, int tab)
{
    // a closing window has no tab to read for (its tabs may be gone already),
    // and nobody would answer a box
    if (m_deviceQueue.Stopping())
        return;
    if (tab == 1) {
        EnableButtons(this, true);
        return;
    }
    if (tab != 0) {
        ShowPromptInfo(ReadOwnString(L"MESSAGE_SWITCH_ERROR"), ReadOwnString(L"ATTENTION"));
        return;
    }
    page->m_bLockNoticeShown = 0;
    if (IsSimReady()) {
        page->ReadNetworkSettings(false);
    } else {
        EnableButtons(this, false);
        EnableItems(page, kSettingControls, false);
        EnableItem(page, IDC_NET_SEARCH, false);
        HideAuthControls(page);
    }
}

// ---- Read and Apply --------------------------------------------------------

void CVX520ModemSettingDlg::ReadParameters(int tab)
{
    if (tab == 0) {
        m_pNetworkPage->ReadNetworkSettings(true);
    } else if (tab == 1) {
        int sim = m_nSimState;
        if (sim == SIM_STATE_UNKNOWN || sim == SIM_STATE_NOT_INSERTED) {
            ReadPinState();
            if (m_nSimState == SIM_STATE_NOT_INSERTED)
                ShowPromptInfo(ReadOwnString(L"INSERT_SIM"), ReadOwnString(L"ATTENTION"));
        }
    } else {
        ShowPromptInfo(ReadOwnString(L"MESSAGE_SWITCH_ERROR"), ReadOwnString(L"ATTENTION"));
    }
}

void CVX520ModemSettingDlg::ApplyParameters(int tab)
{
    if (tab == 0) {
        m_pNetworkPage->ApplyNetworkSettings();
    } else if (tab == 1) {
        if (m_nSimState == SIM_STATE_NOT_INSERTED)
            ShowPromptInfo(ReadOwnString(L"INSERT_SIM"), ReadOwnString(L"ATTENTION"));
        else
            ApplyPinPage();
    } else {
        ShowPromptInfo(ReadOwnString(L"MESSAGE_SWITCH_ERROR"), ReadOwnString(L"ATTENTION"));
    }
}

void CVX520ModemSettingDlg::OnReadButton() { PostParametersJob(&CVX520ModemSettingDlg::ReadParameters); }

void CVX520ModemSettingDlg::OnApplyButton() { PostParametersJob(&CVX520ModemSettingDlg::ApplyParameters); }

void CVX520ModemSettingDlg::PostParametersJob(void (CVX520ModemSettingDlg::*work)(int tab))
{
    // taken here: the PIN tab is briefly unselected while its page is replaced
    const int tab = CurrentTab();
    // an operator search still talks to the modem and fills the list
    if (tab == 0 && m_deviceQueue.Pending(JOB_SEARCH))
        return;
    // a press that came in just before a page read held the buttons waits
    // behind it; a second one is not taken
    if (m_deviceQueue.Pending(JOB_WORKER))
        return;
    const std::wstring name = PressedActionName(this);
    m_deviceQueue.Post(JOB_WORKER, [this, work, tab, name] {
        // a close signal waits for the work, not for what is only queued
        AfxWorkerStarted(name.c_str());
        CPortOperation operation;
        EnableButtons(this, false);
        (this->*work)(tab);
        // as at the start: the buttons and the PIN page wait for the next watch pass
        m_nPinRefreshFlag = 1;
        AfxWorkerEnded();
    }, true);
}

void CVX520ModemSettingDlg::WaitForWorker() { m_deviceQueue.WaitWhileRunning(JOB_WORKER); }

// ---- SIM state -------------------------------------------------------------

int CVX520ModemSettingDlg::QuerySimState()
{
    char answer[kCpinAnswerRoom];
    const int status = RunTries({2, 200}, [&] {
        std::memset(answer, 0, sizeof answer);
        const int read = AT_CPIN(answer);
        if (read != 0) {
            OutputDebugStringW(L"CVX520ModemSettingPinSettingPage: AT_CPIN,Fail \r\n");
            m_nSimState = SIM_STATE_UNKNOWN;
        }
        return read;
    });
    if (status != 0)
        return status;
    answer[sizeof answer - 1] = '\0';
    m_nSimState = SimStateFromCpinAnswer(answer);
    return 0;
}

bool CVX520ModemSettingDlg::IsSimReady()
{
    // the port choice and the query belong together when the UI thread and
    // the watch thread both ask
    std::lock_guard<std::recursive_mutex> hold(DeviceOperationLock());
    int portNumber = 0;
    if (m_portManager.FindATPortNumber(&portNumber) != 0 || OpenATPortInOperation(m_portManager) != 0)
        return false;
    QuerySimState();
    Sleep(500);
    m_bSimQueried = true;
    return m_nSimState == SIM_STATE_READY;
}

int CVX520ModemSettingDlg::ReadPinState()
{
    int pinTimes = 3;
    int pukTimes = 10;
    {
        std::lock_guard<std::recursive_mutex> hold(DeviceOperationLock());
        int portNumber = 0;
        if (m_portManager.FindATPortNumber(&portNumber) != 0 || OpenATPortInOperation(m_portManager) != 0) {
            m_nSimState = SIM_STATE_UNKNOWN;
            m_nPinPageKind = PIN_PAGE_SETTING;
            return 1;
        }
        QuerySimState();
        Sleep(500);
        if (m_nSimState == SIM_STATE_NOT_INSERTED) {
            m_nPinPageKind = PIN_PAGE_SETTING;
            return 1;
        }
        Sleep(500);
        // a failed read keeps 3 and 10
        if (AT_GET_PIN_PUK_TIMES(&pinTimes, &pukTimes) != 0) {
            pinTimes = 3;
            pukTimes = 10;
        }
    }
    if (pinTimes == 0 && pukTimes == 0)
        m_nSimState = SIM_STATE_FAILURE;
    for (const auto& pinPage : m_pinPages) {
        pinPage->m_nPinAttempts = pinTimes;
        pinPage->m_nPukAttempts = pukTimes;
    }
    SelectPinPageKind();
    return 0;
}

void CVX520ModemSettingDlg::SelectPinPageKind()
{
    int kind = PinPageKindForSimState(m_nSimState);
    if (kind >= 0)
        m_nPinPageKind = kind;
}

// ---- PIN page --------------------------------------------------------------

LRESULT CVX520ModemSettingDlg::OnSwitchPinPage(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 1)
        m_nPinPageKind = PIN_PAGE_MODIFY;
    else if (lParam == 2)
        m_nPinPageKind = PIN_PAGE_SETTING;
    else if (lParam == 3)
        m_nPendingModifyFlag = 1;
    if (wParam == 1) {
        if (m_nPendingModifyFlag.exchange(0))
            m_nPinPageKind = PIN_PAGE_MODIFY;
        ShowPinPage();
    }
    return 1;
}

void CVX520ModemSettingDlg::ShowPinPage()
{
    if (CurrentTab() == 0)
        return;
    // swapped and filled once the jobs asked before have ended: a page is
    // never replaced while an earlier read still fills it
    PostPageRead([this] {
        const LRESULT shown = SendMessage(WM_VX520_SWAP_PIN_PAGE);
        if (shown > 0)
            PinPage(static_cast<int>(shown - 1)).Fill();
    });
}

LRESULT CVX520ModemSettingDlg::OnSwapPinPage(WPARAM, LPARAM)
{
    // a PIN page is shown only on its tab
    const int kind = m_nPinPageKind;
    if (CurrentTab() == 0 || !SwapPinPage())
        return 0;
    return kind + 1;
}

bool CVX520ModemSettingDlg::SwapPinPage()
{
    const int kind = m_nPinPageKind;
    CVX520PinPage& page = PinPage(kind);
    if (!m_tabSheet.ReplaceSecondPage(&page, ReadOwnString(L"PinSetting_TITLE"), page.TemplateId()))
        return false;
    // the pages that post back to the dialog learn its window with the setting page
    if (kind == PIN_PAGE_SETTING) {
        page.m_pDialogWnd = this;
        PinPage(PIN_PAGE_MODIFY).m_pDialogWnd = this;
    }
    return true;
}

void CVX520ModemSettingDlg::RefreshPinPage()
{
    if (CurrentTab() != 0)
        PinPage(m_nPinPageKind).Refresh();
}

int CVX520ModemSettingDlg::ApplyPinPage()
{
    PinPage(m_nPinPageKind).Apply();
    return 1;
}

void CVX520ModemSettingDlg::PostPinRefresh()
{
    m_deviceQueue.Post(JOB_PIN_REFRESH, [this] { RefreshPinPage(); }, false);
}

// ---- tab change and language ---------------------------------------------

void CVX520ModemSettingDlg::OnVX520TabChange(NMHDR* /*header*/, LRESULT* result)
{
    // the tabs are off while a page read waits or runs; a change that still
    // comes is not taken, nor one while the PIN page refresh is at work
    if (PinRefreshRunning() || PageReadRunning())
        return;
    int tab = CurrentTab();
    m_bSimQueried = false;
    if (tab == 0)
        PostNetworkRead();
    else if (tab == 1)
        PostPinRefresh();
    m_tabSheet.SetCurSel(tab);
    if (result)
        *result = 0;
}

void CVX520ModemSettingDlg::PostPageRead(std::function<void()> read)
{
    m_deviceQueue.Post(JOB_PAGE_READ, std::move(read), true);
}

void CVX520ModemSettingDlg::PostNetworkRead()
{
    // a search asked for before this read answers first: its list and the
    // choice around it are newer than what the read would show
    const bool keepSearch = m_deviceQueue.Pending(JOB_SEARCH);
    PostPageRead([this, keepSearch] {
        CVX520ModemSettingNetworkSettingPage* page = m_pNetworkPage;
        if (IsSimReady())
            page->ReadNetworkSettings(true, keepSearch);
        page->SetNetworkPageTexts();
    });
}

void CVX520ModemSettingDlg::SelectJapanese() { SelectLanguage(LANGUAGE_JAPANESE); }

void CVX520ModemSettingDlg::SelectEnglish() { SelectLanguage(LANGUAGE_ENGLISH); }

void CVX520ModemSettingDlg::SelectLanguage(BYTE flag)
{
    bool english = flag == LANGUAGE_ENGLISH;
    // the other threads read the path through its guard and get the old or
    // the new file: nothing is stopped, so the PIN page and what was typed on
    // it stay, and a running worker does not hold up the window
    m_nLanguageFlag = flag;
    g_strLanguageFilePath = m_strWorkFolder + L"/" + (english ? kEnglishLanguageFile : kJapaneseLanguageFile);
    SetWindowText(ReadOwnString(L"TITLE"));

    CMenu& other = english ? m_menuJapanese : m_menuEnglish;
    CMenu& menu = english ? m_menuEnglish : m_menuJapanese;
    // a menu of this language loaded before is shown again; the other one goes
    if (menu.GetSafeHmenu() || menu.LoadMenu(english ? IDR_MENU_ENGLISH : IDR_MENU_JAPANESE))
        SetMenu(&menu);
    if (other.GetSafeHmenu())
        other.DestroyMenu();

    SetVX520ButtonTexts();
    m_tabSheet.SetPageTitle(ReadOwnString(L"NetworkSetting_TITLE"), IDD_VX520_NETWORK_PAGE);
    SetPinTabTitle();

    // every caption at once, the network page's also behind the PIN tab;
    // the texts that ask the SIM after what holds the device
    m_pNetworkPage->SetNetworkPageCaptions();
    int tab = CurrentTab();
    CVX520ModemSettingNetworkSettingPage* page = m_pNetworkPage;
    if (tab == 0)
        PostPageRead([page] { page->SetUserAuthTexts(); });
    else if (tab == 1)
        PostPinRefresh();
    if (tab >= 0 && tab < m_tabSheet.GetPageCount())
        m_tabSheet.SetCurSel(tab);
}

CDialog* CreateVX520ModemSettingDlg() { return new CVX520ModemSettingDlg(); }
