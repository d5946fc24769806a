// Swapwell's network page has no user authentication: these stand-ins leave the
// page as it is without (no controls, a SIM that always counts as the carrier's).
#include "tools/vx520/network_page.h"
#include "tools/vx520/network_page_parts.h"

#include "device/at_ops_network.h"
#include "platform/win/clock.h"

using namespace network_page_parts;

void CVX520ModemSettingNetworkSettingPage::ExchangeUserAuth(CDataExchange*) {}
void CVX520ModemSettingNetworkSettingPage::InitUserAuthControls() {}
void CVX520ModemSettingNetworkSettingPage::HideUserAuthErrors() {}
bool CVX520ModemSettingNetworkSettingPage::IsUserAuthError(int) const { return false; }
int CVX520ModemSettingNetworkSettingPage::ReadUserAuth(int status) { return status; }
void CVX520ModemSettingNetworkSettingPage::SetUserAuthCaptions() {}
void CVX520ModemSettingNetworkSettingPage::SetUserAuthTexts() {}
bool CVX520ModemSettingNetworkSettingPage::IsCarrierSim() { return true; }
// never reached: the SIM counts as the carrier's
int CVX520ModemSettingNetworkSettingPage::WriteUserAuth() { return 0; }

int CVX520ModemSettingNetworkSettingPage::WriteContextLine(char* line, const PdpContextEntry&)
{
    if (AT_CGDCONT_SET_FOR_ONLY_MODIFY_APN(line) != 0) {
        Sleep(kFailedTryPauseMs);
        return 1;
    }
    return 0;
}

// the page has none of these controls
void CVX520ModemSettingNetworkSettingPage::ValidateUserName() {}
void CVX520ModemSettingNetworkSettingPage::ValidatePassword() {}
void CVX520ModemSettingNetworkSettingPage::OnAuthTypeChange() {}
