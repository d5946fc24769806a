// The network page's user authentication of the data profile and the carrier
// SIM check it rests on: built for Setwell only.
#include "tools/vx520/network_page.h"
#include "tools/vx520/network_page_parts.h"

#include <cstring>

#include "app/prompt_dialogs.h"
#include "device/at_ops_network.h"
#include "device/at_ops_sim.h"
#include "platform/win/clock.h"

using namespace network_page_parts;

namespace {

constexpr DWORD kApnWritePauseMs = 3000;
constexpr size_t kCredentialBytes = 64;
constexpr size_t kUserNameReadBytes = 67;
constexpr size_t kSimTextBytes = 256;

// The first seven characters as an unsigned decimal number (blanks skipped first).
// False when they are not seven digits: the text of an error reply ("ERROR", or
// the number of a "+CME ERROR: 10") or an empty one is no IMSI.
bool ImsiPrefix(const char* imsi, unsigned& value)
{
    while (*imsi == ' ' || *imsi == '\t' || *imsi == '\r' || *imsi == '\n')
        ++imsi;
    value = 0;
    for (int i = 0; i < 7; ++i) {
        if (imsi[i] < '0' || imsi[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(imsi[i] - '0');
    }
    return true;
}

// Group identifier data of the carrier's own cards begins "31".
bool Gid1MarksCarrier(const char* reply)
{
    const char* first = std::strchr(reply, ',');
    if (!first)
        return true;
    const char* second = std::strchr(first + 1, ',');
    if (!second)
        return true;
    const char* data = second + 1;
    if (*data != '\0')
        ++data;  // the opening quote
    return data[0] == '3' && data[1] == '1';
}

}  // namespace

void CVX520ModemSettingNetworkSettingPage::ExchangeUserAuth(CDataExchange* dx)
{
    DDX_Control(dx, IDC_NET_AUTH_COMBO, m_comboAuth);
    DDX_CBIndex(dx, IDC_NET_AUTH_COMBO, m_nAuthIndex);
    DDX_Text(dx, IDC_NET_USER_EDIT, m_strUserName);
    DDX_Text(dx, IDC_NET_PASSWORD_EDIT, m_strPassword);
}

void CVX520ModemSettingNetworkSettingPage::InitUserAuthControls()
{
    Show(this, IDC_NET_AUTH_LABEL, false);
    m_comboAuth.ResetContent();
    m_comboAuth.InsertString(NET_AUTH_INDEX_CHAP, L"CHAP");
    m_comboAuth.InsertString(NET_AUTH_INDEX_PAP, L"PAP");
    m_comboAuth.InsertString(NET_AUTH_INDEX_NONE, L"NONE");
    m_comboAuth.SetCurSel(NET_AUTH_INDEX_CHAP);
    ShowAuthControls(SW_HIDE);
}

void CVX520ModemSettingNetworkSettingPage::HideUserAuthErrors()
{
    Show(this, IDC_NET_USER_ERROR, false);
    Show(this, IDC_NET_PASSWORD_ERROR, false);
}

bool CVX520ModemSettingNetworkSettingPage::IsUserAuthError(int id) const
{
    return id == IDC_NET_USER_ERROR || id == IDC_NET_PASSWORD_ERROR;
}

int CVX520ModemSettingNetworkSettingPage::ReadUserAuth(int status)
{
    if (IsCarrierSim()) {
        ShowAuthControls(SW_HIDE);
        return status;
    }
    if (m_bApnLocked)
        return status;
    for (int id : {IDC_NET_AUTH_LABEL, IDC_NET_AUTH_COMBO, IDC_NET_USER_LABEL, IDC_NET_USER_EDIT,
                   IDC_NET_PASSWORD_LABEL, IDC_NET_PASSWORD_EDIT})
        Show(this, id, true);
    Show(this, IDC_NET_USER_ERROR, false);
    Show(this, IDC_NET_PASSWORD_ERROR, false);
    SetDlgItemText(IDC_NET_PASSWORD_EDIT, L"");
    status = OpenATPortInOperation(m_portManager);
    if (status == 0) {
        char userName[kUserNameReadBytes] = {};
        int type = 0;
        status = AT_GetUserNameaAuth(userName, &type);
        userName[sizeof userName - 1] = '\0';
        if (status == 0)
            ShowUserAuth(type, userName);
    }
    return status;
}

void CVX520ModemSettingNetworkSettingPage::SetUserAuthCaptions()
{
    // the watch pass sets them too: one reading the old language file must
    // not set its texts after a language switch has set the new ones
    std::lock_guard<std::mutex> hold(m_authCaptionLock);
    SetDlgItemText(IDC_NET_AUTH_LABEL, Lang(L"USERAUTH"));
    SetDlgItemText(IDC_NET_USER_LABEL, Lang(L"USERNAME"));
    SetDlgItemText(IDC_NET_PASSWORD_LABEL, Lang(L"USERPASSWORD"));
}

void CVX520ModemSettingNetworkSettingPage::SetUserAuthTexts()
{
    if (!m_bConnected) {
        ShowAuthControls(SW_HIDE);
        return;
    }
    if (IsCarrierSim())
        return;
    SetUserAuthCaptions();
    const struct {
        int editId, labelId;
        std::atomic<BYTE>& required;
        std::atomic<BYTE>& valid;
        const wchar_t *requiredKey, *invalidKey;
    } labels[] = {
        {IDC_NET_USER_EDIT, IDC_NET_USER_ERROR, m_bUserNameRequired, m_bUserNameValid, L"Userid_Requried",
         L"Userid_Invalid"},
        {IDC_NET_PASSWORD_EDIT, IDC_NET_PASSWORD_ERROR, m_bPasswordRequired, m_bPasswordValid,
         L"Password_Requried", L"Password_Invalid"},
    };
    for (const auto& label : labels) {
        label.required = ItemText(this, label.editId).IsEmpty() ? 1 : 0;
        if (label.required)
            SetDlgItemText(label.labelId, Lang(label.requiredKey));
        else if (!label.valid)
            SetDlgItemText(label.labelId, Lang(label.invalidKey));
        else
            Show(this, label.labelId, false);
    }
}

bool CVX520ModemSettingNetworkSettingPage::IsCarrierSim()
{
    if (OpenATPortInOperation(m_portManager) != 0)
        return true;
    char imsi[kSimTextBytes] = {};
    if (AT_GET_IMSI(imsi) != 0)
        return true;
    imsi[sizeof imsi - 1] = '\0';
    // a reply without the IMSI's digits is a failed read like any other
    unsigned prefix = 0;
    if (!ImsiPrefix(imsi, prefix))
        return true;
    if ((prefix >= 4402020 && prefix <= 4402029) || prefix == 4402092)
        return true;
    if (prefix != 4402093)
        return false;
    char reply[kSimTextBytes] = {};
    if (AT_GET_CRSM(reply) != 0)
        return true;
    reply[sizeof reply - 1] = '\0';
    if (reply[0] == '\0')
        return true;
    return Gid1MarksCarrier(reply);
}

int CVX520ModemSettingNetworkSettingPage::WriteUserAuth()
{
    const bool none = m_comboAuth.GetCurSel() == NET_AUTH_INDEX_NONE;
    struct Field {
        int editId;
        int labelId;
        std::atomic<BYTE>& required;
        const wchar_t* requiredKey;
        const wchar_t* invalidKey;
        char text[kCredentialBytes];
    } fields[] = {
        {IDC_NET_USER_EDIT, IDC_NET_USER_ERROR, m_bUserNameRequired, L"Userid_Requried", L"Userid_Invalid", {}},
        {IDC_NET_PASSWORD_EDIT, IDC_NET_PASSWORD_ERROR, m_bPasswordRequired, L"Password_Requried",
         L"Password_Invalid", {}},
    };
    for (Field& field : fields) {
        const CString text = ItemText(this, field.editId);
        if (!none && text.IsEmpty()) {
            SetDlgItemText(field.labelId, Lang(field.requiredKey));
            Show(this, field.labelId, true);
            field.required = 1;
            return 1;
        }
        Show(this, field.labelId, false);
        field.required = 0;
        // the edits take 64 characters, the device texts 63: refuse rather than write a cut entry
        if (text.ToUtf8().size() >= sizeof field.text) {
            SetDlgItemText(field.labelId, Lang(field.invalidKey));
            Show(this, field.labelId, true);
            return 1;
        }
        WideToAnsi(text, field.text, sizeof field.text);
    }
    const char* userName = fields[0].text;
    const int type = AuthTypeFromIndex(m_comboAuth.GetCurSel());
    if (OpenATPortInOperation(m_portManager) == 0)
        AT_SetUserNameaPasswordAuth(userName, fields[1].text, type);

    char readName[kUserNameReadBytes] = {};
    int readType = 0;
    int readStatus = OpenATPortInOperation(m_portManager);
    if (readStatus == 0)
        readStatus = AT_GetUserNameaAuth(readName, &readType);
    readName[sizeof readName - 1] = '\0';
    // no read-back is no confirmation, even for NONE
    if (readStatus != 0 || readType != type)
        return 1;
    if (type == AT_AUTH_NONE)
        return 0;
    return std::strcmp(readName, userName) == 0 ? 0 : 1;
}

int CVX520ModemSettingNetworkSettingPage::WriteContextLine(char* line, const PdpContextEntry& entry)
{
    const int apnLength = static_cast<int>(strnlen(entry.apn, sizeof entry.apn));
    if (AT_CGDCONT_SET_FOR_ONLY_MODIFY_APN(line) != 0)
        return 1;
    Sleep(kApnWritePauseMs);
    PdpContextList contexts{};
    QueryContexts(contexts);
    const PdpContextEntry& first = contexts.entries[0];
    if (strnlen(first.apn, sizeof first.apn) != static_cast<size_t>(apnLength) ||
        std::memcmp(first.apn, entry.apn, static_cast<size_t>(apnLength)) != 0)
        return 1;
    if (IsCarrierSim())
        return 0;
    line[0] = '9';  // the same APN for context 9
    return AT_CGDCONT_SET_FOR_ONLY_MODIFY_APN(line);
}

void CVX520ModemSettingNetworkSettingPage::ShowAuthControls(int cmdShow)
{
    for (int id : kNetworkAuthControls)
        Show(this, id, cmdShow != SW_HIDE);
}

int CVX520ModemSettingNetworkSettingPage::ShowUserAuth(int type, const char* userName)
{
    const int credentialControls[] = {IDC_NET_USER_LABEL, IDC_NET_PASSWORD_LABEL, IDC_NET_USER_EDIT,
                                      IDC_NET_PASSWORD_EDIT};
    m_comboAuth.SetCurSel(AuthIndexFromType(type));
    if (type == AT_AUTH_NONE) {
        SetDlgItemText(IDC_NET_USER_EDIT, L"");
        SetDlgItemText(IDC_NET_PASSWORD_EDIT, L"");
    }
    for (int id : credentialControls)
        Enable(this, id, type != AT_AUTH_NONE);
    SetDlgItemText(IDC_NET_USER_EDIT, CString(userName));
    return 0;
}

void CVX520ModemSettingNetworkSettingPage::ValidateCredential(int editId, int labelId, CString& text,
                                                              std::atomic<BYTE>& valid, const wchar_t* invalidKey)
{
    UpdateData(TRUE);
    if (IsCredentialTextAllowed(text)) {
        Show(this, labelId, false);
        valid = 1;
    } else {
        SetDlgItemText(labelId, Lang(invalidKey));
        Show(this, labelId, true);
        valid = 0;
    }
    const CString current = text;
    CutEditText(this, editId, current, NET_CREDENTIAL_MAX_CHARS);
}

void CVX520ModemSettingNetworkSettingPage::ValidateUserName()
{
    ValidateCredential(IDC_NET_USER_EDIT, IDC_NET_USER_ERROR, m_strUserName, m_bUserNameValid, L"Userid_Invalid");
}

void CVX520ModemSettingNetworkSettingPage::ValidatePassword()
{
    ValidateCredential(IDC_NET_PASSWORD_EDIT, IDC_NET_PASSWORD_ERROR, m_strPassword, m_bPasswordValid,
                       L"Password_Invalid");
}

void CVX520ModemSettingNetworkSettingPage::OnAuthTypeChange()
{
    const bool none = m_comboAuth.GetCurSel() == NET_AUTH_INDEX_NONE;
    if (none) {
        SetDlgItemText(IDC_NET_USER_EDIT, L"");
        SetDlgItemText(IDC_NET_PASSWORD_EDIT, L"");
    }
    for (int id : {IDC_NET_USER_LABEL, IDC_NET_PASSWORD_LABEL, IDC_NET_USER_EDIT, IDC_NET_PASSWORD_EDIT})
        Enable(this, id, !none);
}
