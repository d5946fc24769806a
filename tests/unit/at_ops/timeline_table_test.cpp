// A modem's timeline, row by row: the modem takes one line at a time and
// answers it 30 ms later, echoes never, on arrival or when it takes the line
// up, and one operation's answer is late. The late operation may fail; it
// never gives a wrong value or passes a refused or unreceived set, and every
// read a page makes after it gives the device's true values.
//
// The rows run on a clock of their own: device timeouts at kClock of their
// length (a 5 s timeout is half a second), the emulator's times converted to
// the same clock, so that "9 s late" means 9 s of the program's 5 s timeouts.
// Once the late operation has returned, the clock turns to kAfterClock: every
// later deadline leaves well over a second of real time behind the modem's
// last answer, however long the modem stays busy, and so does the command's
// share behind a sync the modem ignores (700 ms of program time).
#include "at_ops_fixture.h"

#include "platform/win/clock.h"
#include "tests/support/timeout_scale.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using modemsim::AtTimeline;
using modemsim::EchoMode;
using modemsim::Fault;
using modemsim::FaultKind;

// The operator scan's rows wait through its 15 s and 60 s reads: a faster clock.
constexpr double kClock = 0.1;
constexpr double kScanClock = 0.05;
// The scan answered just before its first read ends: the 150 ms quiet behind
// the answer runs past that end by tens of real milliseconds.
constexpr double kScanEdgeClock = 0.2;
constexpr double kAfterClock = 2.0;
constexpr uint32_t kLineMs = 30;

enum class Late {
    Read,
    Set,
    Scan,
    ScanAnsweredAsFirstReadEnds,
    StrayOkBeforeEcho,
    SameSetRefused,
    BusyDropsSet,
    StrayOkBeforeSetsError,
    WakingSimWordInNextRead,
    AuthListOkAlone,
};

struct Row {
    std::string name;
    EchoMode echo;
    Late late;
    uint32_t lateMs;  // program ms
    modemsim::SyncReply sync = modemsim::SyncReply::Answered;
    uint32_t unsolicitedMs = 0;  // program ms between unsolicited lines; 0 none
};

class TimelineTable : public AtOpsTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        AtOpsTest::SetUp();
        PrepareReadCases();
        clock_ = GetParam().late == Late::Scan                          ? kScanClock
                 : GetParam().late == Late::ScanAnsweredAsFirstReadEnds ? kScanEdgeClock
                                                                        : kClock;
        SetTimeoutScale(std::max(clock_, TimeScale()));
        const Row& row = GetParam();
        Emulator().SetAtTimeline(
            AtTimeline{EmulatorMs(kLineMs), row.echo, row.sync, row.unsolicitedMs ? EmulatorMs(row.unsolicitedMs) : 0});
    }
    void TearDown() override
    {
        Emulator().SetAtTimeline(AtTimeline{});
        Emulator().ClearFaults();
        Emulator().SetScanTimes(1000, 500);
        SetTimeoutScale(0);
    }
    // program ms of the row's clock in the emulator's program ms
    uint32_t EmulatorMs(uint32_t ms) const { return static_cast<uint32_t>(ms * clockScale() / TimeScale()); }
    double clockScale() const { return std::max(clock_, TimeScale()); }
    // The late operation is over: later deadlines leave room for the busy modem.
    void AfterTheLateOperation() { SetTimeoutScale(std::max(kAfterClock, TimeScale())); }
    void Inject(const char* prefix, FaultKind kind, uint32_t ms = 0)
    {
        Fault fault;
        fault.kind = kind;
        fault.delayMs = EmulatorMs(ms);
        Emulator().InjectAtFault(prefix, fault);
    }

    double clock_ = kClock;
};

void ExpectDeviceOperators(const OperatorList& list)
{
    const auto device = Emulator().Operators();
    ASSERT_EQ(list.count, static_cast<int>(device.size()));
    for (size_t i = 0; i < device.size(); ++i) {
        EXPECT_STREQ(list.entries[i].numeric, device[i].numeric.c_str());
        EXPECT_STREQ(list.entries[i].longName, device[i].longName.c_str());
    }
}

TEST_P(TimelineTable, LateAnswerHarmsNoOtherOperation)
{
    const Row& row = GetParam();
    Outputs out;
    switch (row.late) {
        case Late::Read: {
            const ReadCase& r = ReadCaseNamed("ApnLock");
            Inject(r.prefix, FaultKind::Late, row.lateMs);
            const int result = r.run(out);
            AfterTheLateOperation();
            if (result == 0)
                r.check(out);
            break;
        }
        case Late::Set: {
            Emulator().SetRoaming(false);
            Inject("AT+ZDATAROAM=", FaultKind::Late, row.lateMs);
            const int result = AT_SetRoaming(1);
            AfterTheLateOperation();
            // done or not: the device's roaming is on once the late answer came
            if (result == 0) {
                EXPECT_TRUE(Emulator().Roaming());
            }
            break;
        }
        case Late::Scan:
            // the list comes lateMs after the first read's 15 s: the second read's
            Emulator().SetScanTimes(EmulatorMs(15000 + row.lateMs), EmulatorMs(kLineMs));
            EXPECT_EQ(AT_COPS_READ(&out.operators), 0);
            AfterTheLateOperation();
            ExpectDeviceOperators(out.operators);
            break;
        case Late::ScanAnsweredAsFirstReadEnds:
            // the whole answer 75 ms before the first read's 15 s end (behind
            // the modem's 30 ms line time): what it waits for lies in the second
            Emulator().SetScanTimes(EmulatorMs(15000 - kLineMs - 75), 0);
            EXPECT_EQ(AT_COPS_READ(&out.operators), 0);
            AfterTheLateOperation();
            ExpectDeviceOperators(out.operators);
            break;
        case Late::StrayOkBeforeEcho: {
            const ReadCase& r = ReadCaseNamed("PinPukTimes");
            Inject(r.prefix, FaultKind::BeforeEcho);
            const int result = r.run(out);
            AfterTheLateOperation();
            if (result == 0)
                r.check(out);
            // with an echo, the stray code is no answer of the read
            if (row.echo != EchoMode::Off) {
                EXPECT_EQ(r.run(out), 0);
            }
            break;
        }
        case Late::SameSetRefused:
            Emulator().SetRoaming(false);
            Inject("AT+ZDATAROAM=", FaultKind::Late, row.lateMs);
            Answer("AT+ZDATAROAM=", "\r\nERROR\r\n");
            (void)AT_SetRoaming(1);
            AfterTheLateOperation();
            EXPECT_EQ(AT_SetRoaming(1), 1) << "the repeated set was refused";
            break;
        case Late::BusyDropsSet: {
            Emulator().SetRoaming(false);
            Inject("AT+ZSNT?", FaultKind::LateDropping, row.lateMs);
            (void)AT_GET_DEVICE_NETWORK_STATE(&out.first);
            AfterTheLateOperation();
            // sent behind the busy time, or never heard: done only when the device has it
            const bool done = AT_SetRoaming(1) == 0;
            EXPECT_EQ(done, Emulator().Roaming());
            Emulator().SetRoaming(true);
            break;
        }
        case Late::StrayOkBeforeSetsError:
            // a stray OK just ahead of the set's own refusal
            Emulator().SetRoaming(false);
            Answer("AT+ZDATAROAM=", "\r\nOK\r\n\r\nERROR\r\n");
            EXPECT_EQ(AT_SetRoaming(1), 1) << "the set was refused";
            AfterTheLateOperation();
            EXPECT_FALSE(Emulator().Roaming());
            Emulator().SetRoaming(true);
            break;
        case Late::WakingSimWordInNextRead: {
            // the SIM's own word, named like the read before, inside the next read's answer
            const ReadCase& sim = ReadCaseNamed("Sim");
            EXPECT_EQ(sim.run(out), 0);
            const ReadCase& r = ReadCaseNamed("PinPukTimes");
            modemsim::Fault fault;
            fault.kind = FaultKind::UnsolicitedBefore;
            fault.text = "\r\n+CPIN: READY\r\n";
            Emulator().InjectAtFault(r.prefix, fault);
            Outputs next;
            EXPECT_EQ(r.run(next), 0);
            AfterTheLateOperation();
            r.check(next);
            break;
        }
        case Late::AuthListOkAlone: {
#if defined(SETWELL_USER_AUTH)
            // a modem that lists only the profiles that carry auth
            Answer("AT$QCPDPP?", "\r\nOK\r\n");
            int type = 7;
            EXPECT_EQ(AT_GetUserNameaAuth(out.user, &type), 0);
            EXPECT_EQ(type, 7);
            EXPECT_STREQ(out.user, "keep");
#endif
            AfterTheLateOperation();
            break;
        }
    }
    ExpectTrueReads();
}

std::vector<Row> Rows()
{
    struct Mode {
        const char* name;
        EchoMode echo;
    };
    const Mode modes[] = {{"EchoOff", EchoMode::Off}, {"EchoOnArrival", EchoMode::OnArrival},
                          {"EchoOnTakeUp", EchoMode::OnTakeUp}};
    struct Op {
        const char* name;
        Late late;
    };
    const Op ops[] = {{"Read", Late::Read}, {"Set", Late::Set}, {"Scan", Late::Scan}};
    std::vector<Row> rows;
    for (const Mode& m : modes) {
        for (const Op& op : ops) {
            for (uint32_t ms : {1000u, 3000u, 4500u, 9000u}) {
                rows.push_back({std::string(m.name) + "_" + op.name + "Late" + std::to_string(ms) + "ms", m.echo,
                                op.late, ms});
            }
        }
        const Op extras[] = {{"ScanAnsweredAsFirstReadEnds", Late::ScanAnsweredAsFirstReadEnds},
                             {"StrayOkBeforeEcho", Late::StrayOkBeforeEcho},
                             {"SameSetRepeatedAndRefused", Late::SameSetRefused},
                             {"BusyModemDropsASet", Late::BusyDropsSet},
                             {"StrayOkBeforeSetsError", Late::StrayOkBeforeSetsError},
                             {"WakingSimWordInNextRead", Late::WakingSimWordInNextRead},
                             {"AuthListOkAlone", Late::AuthListOkAlone}};
        for (const Op& op : extras) {
            rows.push_back({std::string(m.name) + "_" + op.name, m.echo, op.late, 9000});
        }
        // modems that refuse or ignore the sync, and ports busy with unsolicited lines
        struct Sync {
            const char* name;
            modemsim::SyncReply sync;
        };
        for (const Sync& sync : {Sync{"SyncRefused", modemsim::SyncReply::Error},
                                 Sync{"SyncIgnored", modemsim::SyncReply::Ignored}}) {
            for (const Op& op : {ops[0], ops[1]}) {
                for (uint32_t ms : {6000u, 9000u}) {
                    rows.push_back({std::string(m.name) + "_" + sync.name + "_" + op.name + "Late" +
                                        std::to_string(ms) + "ms",
                                    m.echo, op.late, ms, sync.sync});
                }
            }
            rows.push_back({std::string(m.name) + "_" + sync.name + "_StrayOkBeforeSetsError", m.echo,
                            Late::StrayOkBeforeSetsError, 0, sync.sync});
        }
        for (uint32_t every : {20u, 100u}) {
            for (const Op& op : {ops[0], ops[1]}) {
                rows.push_back({std::string(m.name) + "_UnsolicitedEvery" + std::to_string(every) + "ms_" + op.name +
                                    "Late9000ms",
                                m.echo, op.late, 9000, modemsim::SyncReply::Answered, every});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, TimelineTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
