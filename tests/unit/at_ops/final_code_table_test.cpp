// One table of replies, judged by all three readers of an AT answer: the port
// library's completion rule, the AT engine (through a real exchange with the
// emulated modem) and the probe. A reply ends the exchange for one exactly
// when it ends it for the others.
#include "at_ops_fixture.h"

#include "platform/portlib/portlib_internal.h"
#include "tests/support/timeout_scale.h"

#include <memory>
#include <string>

namespace {

struct FinalCodeRow {
    const char* name;
    const char* reply;  // what follows the echo
    bool final;
    int result;         // the engine's result code for a final reply
};

const FinalCodeRow kFinalCodeRows[] = {
    {"Ok", "\r\nOK\r\n", true, AT_RESULT_OK},
    {"OkWithCrAlone", "\rOK\r", true, AT_RESULT_OK},
    {"OkWithLfAlone", "\nOK\n", true, AT_RESULT_OK},
    {"Error", "\r\nERROR\r\n", true, AT_RESULT_ERROR},
    {"CmeErrorWithCode", "\r\n+CME ERROR: 10\r\n", true, AT_RESULT_CME_ERROR},
    {"CmsErrorWithCode", "\r\n+CMS ERROR: 304\r\n", true, AT_RESULT_CMS_ERROR},
    {"BareCmeError", "\r\n+CME ERROR\r\n", true, AT_RESULT_CME_ERROR},
    {"BareCmsError", "\r\n+CMS ERROR\r\n", true, AT_RESULT_CMS_ERROR},
    {"NotSupport", "\r\nnot support\r\n", true, AT_RESULT_NOT_SUPPORT},
    {"InformationAlone", "\r\n+ZPINPUK: 2,9\r\n", false, AT_RESULT_NONE},
    {"ErrorTextNotEnded", "\r\n+CME ERROR: 1", false, AT_RESULT_NONE},
    {"OkInsideAWord", "\r\nOKAY\r\n", false, AT_RESULT_NONE},
    {"OkInsideQuotes", "\r\n+ZPINPUK: \"\r\nOK\r\n\r\n", false, AT_RESULT_NONE},
};

class FinalCodeTable : public AtOpsTest, public ::testing::WithParamInterface<FinalCodeRow> {};

TEST_P(FinalCodeTable, PortLibraryEngineAndProbeAgree)
{
    const FinalCodeRow& row = GetParam();
    const std::string request = "AT+ZPINPUK=?\r";
    EXPECT_EQ(kestle_portlib::AtReplyComplete(request, request + row.reply), row.final) << "port library";

    // the probe takes a port for AT on an OK only
    EXPECT_EQ(kestle_portlib::AtAnswered("AT\r" + std::string(row.reply)), row.final && row.result == AT_RESULT_OK)
        << "probe";

    // a reply that does not end costs the exchange its timeout
    std::unique_ptr<tooltest::ScopedTimeoutScale> shortTimeouts;
    if (!row.final)
        shortTimeouts = std::make_unique<tooltest::ScopedTimeoutScale>();
    Answer("AT+ZPINPUK=?", row.reply);
    auto reply = std::make_unique<AtResponseRecord>();
    AtCommandRecord command{};
    command.CmdID = AT_CMD_ZPINPUK;
    command.Type = AT_TYPE_TEST;
    ASSERT_EQ(ExecuteAtCommand(reply.get(), &command, 5), 0);
    EXPECT_EQ(reply->Result, row.result) << "engine";
}

INSTANTIATE_TEST_SUITE_P(Replies, FinalCodeTable, ::testing::ValuesIn(kFinalCodeRows),
                         [](const ::testing::TestParamInfo<FinalCodeRow>& info) { return info.param.name; });

} // namespace
