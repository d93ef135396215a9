/*
 * Moves the client PC settings between the shared OptionSettings and the page's controls. The base
 * page calls ShowFields and then ApplyEnableRules when the page is shown, and TakeFields when it
 * is left.
 */
#include "console/settings/DlgOptionsClient.h"

#include <iterator>

#include "platform/ui/Controls.h"

CDlgOptionsClient::CDlgOptionsClient(OptionSettings& settings)
    : CDlgOptionsPageBasic(kTemplateId, kControls, settings)
{
    // A click on either box reruns ApplyEnableRules, which reads just these two.
    FollowChecks({kCheckTimeEnd, kCheckTimeIdle});
}

CDlgOptionsClient* CDlgOptionsClient::ForCatalog()
{
    // Static, because the page keeps a reference to the settings and outlives this call.
    static OptionSettings settings;
    return new CDlgOptionsClient(settings);
}

void CDlgOptionsClient::ShowFields()
{
    ShowCheck(kCheckTimeEnd, settings_.checkTimeEnd);
    ShowNumber(kTimeEndMin, settings_.timeEndMin);
    Control<ui::Edit>(kTimeEndMessage).SetWindowText(settings_.timeEndMessage);
    ShowNumber(kMaxDisconnectMin, settings_.maxDisconnectTimeMin);
    ShowCheck(kCheckTimeIdle, settings_.checkTimeIdle);
    ShowNumber(kTimeIdleMin, settings_.timeIdleMin);
    ShowCheck(kHideGameDisk, settings_.hideGameDisk);
    // The position in kAfterCheckOut is the stored value: 3 checks kShutdown and clears the other
    // four.
    for (int choice = 0; choice < static_cast<int>(std::size(kAfterCheckOut)); ++choice)
        ShowCheck(kAfterCheckOut[choice], choice == settings_.afterCheckOut);
}

bool CDlgOptionsClient::TakeFields()
{
    // Fields go into a copy, so a refused number leaves settings_ unchanged.
    OptionSettings taken = settings_;
    taken.checkTimeEnd = TakeCheck(kCheckTimeEnd);
    taken.checkTimeIdle = TakeCheck(kCheckTimeIdle);
    taken.hideGameDisk = TakeCheck(kHideGameDisk);
    if (!TakeNumber(kTimeEndMin, L"Time before end time message display", kMinuteBounds, taken.timeEndMin) ||
        !TakeNumber(kMaxDisconnectMin, L"Lock when connection is lost", kMinuteBounds,
                    taken.maxDisconnectTimeMin) ||
        !TakeNumber(kTimeIdleMin, L"Shutdown when pc is idle", kMinuteBounds, taken.timeIdleMin))
        return false;
    taken.timeEndMessage = Control<ui::Edit>(kTimeEndMessage).GetWindowText();
    for (int choice = 0; choice < static_cast<int>(std::size(kAfterCheckOut)); ++choice) {
        // With no radio checked the stored choice stays.
        if (TakeCheck(kAfterCheckOut[choice]))
            taken.afterCheckOut = choice;
    }
    settings_ = taken;
    return true;
}

void CDlgOptionsClient::ApplyEnableRules()
{
    EnableControls({kTimeEndMin, kTimeEndMessage}, TakeCheck(kCheckTimeEnd) != 0);
    EnableControls({kTimeIdleMin}, TakeCheck(kCheckTimeIdle) != 0);
}
