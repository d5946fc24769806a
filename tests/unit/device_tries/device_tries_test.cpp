// The helper of device steps tried again: tries, pauses, what follows a failed
// try, and where the AT port is opened, with a modem that is there and one
// that has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/device_tries.h"
#include "device/port_manager.h"
#include "platform/win/clock.h"
#include "platform/win/debug_output.h"
#include "tests/support/timeout_scale.h"
#include "tests/unit/port_scanner/listing_dir.h"

namespace {

const char kSearchFailed[] = "KESTLE: OpenATPort Search ATPort Fail!";
const char kPortFound[] = "KESTLE: OpenATPort Search ATPort Success!";
constexpr DeviceTries kThreeTries{3, 1000};

enum class Opening { None, Once, EachTry };

struct Outcome {
    int result;
    int steps;
    int afterFailures;
    size_t portsFound;
    size_t searchFailures;
    uint32_t elapsedMs;
};

Outcome RunSteps(Opening opening, int failuresFirst)
{
    DebugCapture capture;
    CMarlPortManager ports;
    int steps = 0;
    int afterFailures = 0;
    auto step = [&] { return ++steps <= failuresFirst ? 7 : 0; };
    auto afterFailure = [&] { ++afterFailures; };
    const uint32_t start = GetTickCount();
    int result = 0;
    switch (opening) {
    case Opening::None:
        result = RunTries(kThreeTries, step, afterFailure);
        break;
    case Opening::Once:
        result = RunTriesOpeningOnce(ports, kThreeTries, step, afterFailure);
        break;
    case Opening::EachTry:
        result = RunTriesOpeningEachTry(ports, kThreeTries, step, afterFailure);
        break;
    }
    return {result, steps, afterFailures, capture.Count(kPortFound), capture.Count(kSearchFailed),
            GetTickCount() - start};
}

TEST(DeviceTries, StepsPausesAndOpeningsWithTheModemThere)
{
    ListingDir listing;
    listing.Write({"Kestle USB nmea Interface (COM9)"});
    const struct {
        const char* name;
        Opening opening;
        int failuresFirst;
        int result;
        int steps;
        size_t openings;
    } cases[] = {
        {"no port, taken at once", Opening::None, 0, 0, 1, 0},
        {"no port, refused twice", Opening::None, 2, 0, 3, 0},
        {"no port, always refused: the last status", Opening::None, 5, 7, 3, 0},
        {"opened once, refused twice", Opening::Once, 2, 0, 3, 1},
        {"opened in each try, refused twice", Opening::EachTry, 2, 0, 3, 3},
        {"opened in each try, always refused", Opening::EachTry, 5, 7, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunSteps(c.opening, c.failuresFirst);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.steps, c.steps);
        const int failed = std::min(c.failuresFirst, kThreeTries.tries);
        // every failed try pauses, the last one too, and then hears of it
        EXPECT_EQ(outcome.afterFailures, failed);
        EXPECT_GE(outcome.elapsedMs, tooltest::AtLeastMs(failed * kThreeTries.pauseMs, failed));
        EXPECT_EQ(outcome.portsFound, c.openings);
        EXPECT_EQ(outcome.searchFailures, 0u);
    }
}

// A failure handler that answers false ends the tries after its pause.
TEST(DeviceTries, FailureHandlerCanEndTheTries)
{
    int steps = 0;
    int heard = 0;
    const uint32_t start = GetTickCount();
    const int result = RunTries(kThreeTries, [&] { return ++steps, 5; }, [&] { return ++heard < 2; });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(heard, 2);
    EXPECT_GE(GetTickCount() - start, tooltest::AtLeastMs(2 * kThreeTries.pauseMs, 2));
}

// The modem has gone: one search for its port, however many tries follow.
TEST(DeviceTries, ModemGoneCostsOneSearch)
{
    ListingDir listing;
    listing.Write({});
    const struct {
        const char* name;
        Opening opening;
        int afterFailures;  // no step runs
    } cases[] = {
        {"opened once: no try, no pause", Opening::Once, 0},
        {"opened in each try: every try fails", Opening::EachTry, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunSteps(c.opening, 0);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.steps, 0);
        EXPECT_EQ(outcome.afterFailures, c.afterFailures);
        EXPECT_EQ(outcome.portsFound, 0u);
        // one search is 300 looks
        EXPECT_EQ(outcome.searchFailures, 300u);
    }
}

}  // namespace
