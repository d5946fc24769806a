// The inputs a hold takes stay off until its last holder lets go, then each
// has the state it would have had without the hold.
#include "app/input_hold.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/test_driver.h"

namespace {

constexpr UINT kHoldTemplate = 9502;
constexpr int kIds[] = {3001, 3002, 3003};  // 3003 starts disabled

const ui::DialogTemplate kHoldPage = {
    kHoldTemplate, L"hold", 200, 100, L"MS Shell Dlg", 8, WS_POPUP | WS_CAPTION | WS_SYSMENU,
    {{3001, ui::ControlKind::Button, L"One", 7, 7, 60, 14, WS_VISIBLE | WS_TABSTOP},
     {3002, ui::ControlKind::Button, L"Two", 7, 30, 60, 14, WS_VISIBLE | WS_TABSTOP},
     {3003, ui::ControlKind::Button, L"Three", 7, 53, 60, 14, WS_VISIBLE | WS_TABSTOP | WS_DISABLED}}};
UI_TEMPLATE_FILE(input_hold_test, {&kHoldPage}, {});

using States = std::array<bool, 3>;  // enabled, in the order of kIds

struct Step {
    char op;      // H hold, R release, + enable id, - disable id
    int id;       // for + and -
    States after;
};

struct HoldCase {
    const char* name;
    std::vector<Step> steps;
};

}  // namespace

TEST(InputHold, InputsStayOffUntilTheLastHolderLetsGo)
{
    const HoldCase cases[] = {
        {"two holders",
         {{'H', 0, {false, false, false}},
          {'H', 0, {false, false, false}},
          {'R', 0, {false, false, false}},
          {'R', 0, {true, true, false}}}},
        {"three holders",
         {{'H', 0, {false, false, false}},
          {'H', 0, {false, false, false}},
          {'H', 0, {false, false, false}},
          {'R', 0, {false, false, false}},
          {'R', 0, {false, false, false}},
          {'R', 0, {true, true, false}}}},
        {"states set while held come at the last release",
         {{'H', 0, {false, false, false}},
          {'H', 0, {false, false, false}},
          {'+', 3003, {false, false, false}},
          {'-', 3001, {false, false, false}},
          {'R', 0, {false, false, false}},
          {'R', 0, {false, true, true}}}},
        {"a release without a holder is not counted",
         {{'R', 0, {true, true, false}},
          {'H', 0, {false, false, false}},
          {'H', 0, {false, false, false}},
          {'R', 0, {false, false, false}},
          {'R', 0, {true, true, false}},
          {'R', 0, {true, true, false}},
          {'H', 0, {false, false, false}},
          {'R', 0, {true, true, false}}}},
        {"a hold after the last release takes the states anew",
         {{'H', 0, {false, false, false}},
          {'R', 0, {true, true, false}},
          {'+', 3003, {true, true, true}},
          {'H', 0, {false, false, false}},
          {'R', 0, {true, true, true}}}},
    };
    for (const HoldCase& c : cases) {
        CDialog page(kHoldTemplate);
        std::thread ui([&] { page.DoModal(); });
        HWND d = ui::test::WaitForDialog(kHoldTemplate);
        ASSERT_NE(d, nullptr) << c.name;
        CInputHold hold;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.op) {
            case 'H': hold.Hold(&page, kIds); break;
            case 'R': hold.Release(); break;
            default: hold.Enable(&page, s.id, s.op == '+'); break;
            }
            States now;
            for (size_t k = 0; k < now.size(); ++k)
                now[k] = ui::test::IsEnabled(ui::test::Control(d, kIds[k]));
            EXPECT_EQ(now, s.after) << c.name << ", step " << i + 1;
        }
        ui::test::PressCloseBox(d);
        ui.join();
    }
}
