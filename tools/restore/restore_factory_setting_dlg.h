#pragma once
// The factory restore tool: one button, enabled while the modem's web server
// answers, that asks the web server to restore the factory settings.
#include "app/tool_dialog_frame.h"

constexpr UINT IDD_MARL_RESTORE_FACTORY_SETTING = 136;
constexpr int IDC_RESTORE_GROUP = 1382;
constexpr int IDC_RESTORE_BUTTON = 1091;

constexpr const char* kRestoreConfigSection = "MARL_RESTORE_FACTORY_SETTING_TOOL_INFO";

class CMarlRestoreFactorySettingDlg : public CToolDialogFrame {
public:
    explicit CMarlRestoreFactorySettingDlg(CWnd* parent = nullptr);
    ~CMarlRestoreFactorySettingDlg() override;

    BOOL OnInitDialog() override;
    CString ReadOwnString(const wchar_t* key) const override;

    // 0 when the web server of the tool's section answered (also the APN
    // provisioning tool's presence test).
    static int IsDeviceWebServerDown();

    // the last worker started
    CWinThread* RestoreFactorySettingDoOperationThread = nullptr;

protected:
    afx_msg void OnRestoreButton();

    DECLARE_MESSAGE_MAP()
};

// The watch thread and the worker; the argument is the dialog.
UINT WatchRestoreFactoryDevice(LPVOID dialog);
UINT RestoreFactorySettingDoOperationThread(LPVOID dialog);

// Factory of the dispatcher (tool type 2).
CDialog* CreateMarlRestoreFactorySettingDlg();
