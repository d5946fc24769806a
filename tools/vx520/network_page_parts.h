#pragma once
// What the network page's files share: the control helpers and the pause after
// a failed try.
#include "tools/vx520/network_page.h"

namespace network_page_parts {

constexpr DWORD kFailedTryPauseMs = 1000;

CString Lang(const wchar_t* key);
// An input held for a worker takes this state when the worker lets go.
void Enable(CVX520ModemSettingNetworkSettingPage* page, int id, bool enabled);
void Show(CWnd* page, int id, bool shown);
void Check(CWnd* page, int id, bool checked);
CString ItemText(const CWnd* page, int id);
// Puts the cut text into the edit (only when it differs) with the caret at the end.
void CutEditText(CWnd* page, int id, const CString& text, int maxChars);

}  // namespace network_page_parts
