// The restore and carrier switch tools read their web server's host name into
// a room of 255 bytes; an empty one is the carriers' default host.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/app_paths.h"
#include "app/web_server_check.h"
#include "tests/support/tool_test_env.h"
#include "tools/carrierswitch/marl_switch_mode_tool_dlg.h"
#include "tools/carrier/carrier_request.h"
#include "tools/restore/restore_factory_setting_dlg.h"

namespace {

class MarlDomainNameTest : public ::testing::Test {
protected:
    void SetUp() override { place_.Make("marl-domain"); }
    void TearDown() override { place_.Remove(); }

    void WriteConfig(const std::string& restoreDomain, const std::string& switchDomain)
    {
        std::ofstream(place_.Work() + "/Adatper_cfg.ini")
            << "[MARL_RESTORE_FACTORY_SETTING_TOOL_INFO]\r\nDOMAIN_NAME=" << restoreDomain
            << "\r\n[MARL_SWITCH_MODE_TOOL_INFO]\r\nDOMAIN_NAME=" << switchDomain << "\r\n";
        g_strCfgFilePath = g_strWorkFolder + L"/Adatper_cfg.ini";
    }

    tooltest::Workplace place_;
};

TEST_F(MarlDomainNameTest, HostNameTakesAtMost254CharactersAndEmptyMeansTheDefault)
{
    const std::string longName = std::string(250, 'a') + ".bcdefghij";  // 260 characters
    const struct {
        std::string configured, read;
    } cases[] = {
        {longName, longName.substr(0, 254)},
        {longName.substr(0, 254), longName.substr(0, 254)},
        {"modem.example", "modem.example"},
        {"", "192.168.100.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured.size());
        WriteConfig(c.configured, c.configured);
        EXPECT_EQ(ReadDomainName(kRestoreConfigSection, kMarlDefaultDomainName), c.read);
        char carrierSwitch[1024] = {};
        CMarlSwitchModeToolDlg::ReadSwitchModeDomainName(carrierSwitch, sizeof carrierSwitch);
        EXPECT_EQ(std::string(carrierSwitch), c.read);
    }
}

// The one reader of every tool: the room each caller names is what it keeps,
// and an empty fallback hands an empty name on as read.
TEST_F(MarlDomainNameTest, ReaderKeepsRoomMinusOneCharactersAndFallsBackOnlyWhenEmpty)
{
    const std::string longName(1100, 'h');
    const struct {
        std::string configured;
        const char* fallback;
        size_t room;
        std::string read;
    } cases[] = {
        {longName, "fallback", 255, longName.substr(0, 254)},
        {longName, "fallback", 256, longName.substr(0, 255)},
        {longName, "", 1024, longName.substr(0, 1023)},
        {"", "fallback", 256, "fallback"},
        {"", "", 1024, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        WriteConfig(c.configured, c.configured);
        EXPECT_EQ(ReadDomainName(kRestoreConfigSection, c.fallback, c.room), c.read);
    }
}

}  // namespace
