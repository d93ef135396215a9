/*
 * Drives three sounds through one table: kSounds ties each check box, path edit and browse button
 * to two OptionSettings members, and the show, take and enable steps loop over it. A new sound
 * needs a row there, its controls and a larger array size.
 */
#include "console/settings/DlgOptionsNotify.h"

#include "framework/Log.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"

namespace {

constexpr const wchar_t* kSoundFilter = L"WAV File (*.wav)|*.wav||";

} // namespace

const CDlgOptionsNotify::Sound CDlgOptionsNotify::kSounds[3] = {
    {kCheckLogin, kLoginPath, kLoginBrowse, &OptionSettings::checkNotifyLogin,
     &OptionSettings::notifyLoginPath},
    {kCheckLogout, kLogoutPath, kLogoutBrowse, &OptionSettings::checkNotifyLogout,
     &OptionSettings::notifyLogoutPath},
    {kCheckWarning, kWarningPath, kWarningBrowse, &OptionSettings::checkNotifyWarning,
     &OptionSettings::notifyWarningPath},
};

CDlgOptionsNotify::CDlgOptionsNotify(OptionSettings& settings, std::wstring programFolder)
    : CDlgOptionsPageBasic(kTemplateId, kControls, settings), programFolder_(std::move(programFolder))
{
    FollowChecks({kCheckLogin, kCheckLogout, kCheckWarning});
    for (const Sound& sound : kSounds)
        OnClick(sound.browse, [this, path = sound.path] { Browse(path); });
}

CDlgOptionsNotify* CDlgOptionsNotify::ForCatalog()
{
    static OptionSettings settings;
    return new CDlgOptionsNotify(settings, GetExeFolder());
}

void CDlgOptionsNotify::ShowFields()
{
    for (const Sound& sound : kSounds) {
        ShowCheck(sound.check, settings_.*sound.checked);
        Control<ui::Edit>(sound.path).SetWindowText(settings_.*sound.file);
    }
}

bool CDlgOptionsNotify::TakeFields()
{
    OptionSettings taken = settings_;
    // Gives PrepareNotificationSounds the values from before the edit beside the new ones;
    // settings_ is replaced only if it returns no refusal.
    const OptionSettings stored = settings_;
    for (const Sound& sound : kSounds) {
        taken.*sound.checked = TakeCheck(sound.check);
        taken.*sound.file = Control<ui::Edit>(sound.path).GetWindowText();
    }
    if (const auto refusal = PrepareNotificationSounds(taken, stored, programFolder_)) {
        TranslatedMessageBox(ui::MB_ICONERROR, *refusal);
        return false;
    }
    settings_ = taken;
    return true;
}

void CDlgOptionsNotify::ApplyEnableRules()
{
    for (const Sound& sound : kSounds)
        EnableControls({sound.path, sound.browse}, TakeCheck(sound.check) != 0);
}

void CDlgOptionsNotify::Browse(int pathId)
{
    std::wstring path = ui::GetOpenFileName(this, kSoundFilter, L"");
    // An empty result keeps the path already in the edit.
    if (path.empty())
        return;
    // Only the part after the last slash is searched, so /my.sounds/ding becomes
    // /my.sounds/ding.wav; without a slash, npos + 1 is 0 and the whole text is searched.
    if (path.find(L'.', path.find_last_of(L'/') + 1) == std::wstring::npos)
        path += L".wav";
    Control<ui::Edit>(pathId).SetWindowText(path);
}
