#pragma once
// The Tab stops a person expects on Setwell's network page, from the APN
// field on, once round: each enabled control of the page and the window; a
// radio group is one stop, at its checked button. Shared by the headless and
// the real-window keyboard tests.
#include <algorithm>
#include <vector>

#include "platform/ui/model.h"
#include "platform/ui/test_driver.h"
#include "tools/vx520/network_page.h"
#include "tools/vx520/vx520_dialog.h"

namespace tooltest {

inline std::vector<std::vector<HWND>> NetworkPageCycle(HWND d)
{
    using namespace ui::test;
    auto page = [](int id) { return FindControl(IDD_VX520_NETWORK_PAGE, id); };
    auto usable = [](HWND h) { return h && IsEnabled(h) && IsVisible(h); };
    std::vector<std::vector<int>> pageStops = {{IDC_NET_APN_EDIT}, {IDC_NET_AUTH_COMBO}, {IDC_NET_USER_EDIT},
                                               {IDC_NET_PASSWORD_EDIT}};
    std::vector<std::vector<int>> groups = {{IDC_NET_MODE_ALL, IDC_NET_MODE_LTE},
                                            {IDC_NET_ROAMING_ENABLE, IDC_NET_ROAMING_DISABLE},
                                            {IDC_NET_SELECTION_AUTO, IDC_NET_SELECTION_MANUAL},
                                            {IDC_NET_SEARCH},
                                            {IDC_NET_OPERATOR_LIST}};
    std::vector<std::vector<HWND>> out;
    auto add = [&](std::vector<HWND> members) {
        std::vector<HWND> kept;
        for (HWND h : members)
            if (usable(h))
                kept.push_back(h);
        if (!kept.empty())
            out.push_back(kept);
    };
    for (auto& ids : pageStops)
        add({page(ids[0])});
    add({Control(d, IDC_VX520_READ)});
    add({Control(d, IDC_VX520_APPLY)});
    add({Control(d, IDC_VX520_TAB)});
    for (auto& ids : groups) {
        std::vector<HWND> members;
        for (int id : ids)
            members.push_back(page(id));
        add(members);
    }
    return out;
}

// a control's id, for the messages
inline int ControlIdOf(HWND h)
{
    int id = 0;
    ui::WithNode(h, [&](ui::Node& n) { id = n.id; });
    return id;
}

// the focus is on that stop: one of its members, the checked one of a group
inline bool FocusOnStop(HWND d, const std::vector<HWND>& stop)
{
    HWND f = ui::test::FocusOf(d);
    bool anyChecked = false;
    for (HWND h : stop)
        anyChecked |= stop.size() > 1 && ui::test::IsChecked(h);
    return std::find(stop.begin(), stop.end(), f) != stop.end() && (!anyChecked || ui::test::IsChecked(f));
}

}  // namespace tooltest
