/*
 * Declares the page that links each notification sound's controls to its settings through a table,
 * while the order of showing, taking and enabling comes from the base page.
 */
#pragma once
// The settings sheet's Notification page: the sounds played when a client logs in, logs out or
// warns.
#include <string>

#include "console/settings/DlgOptionsPageBasic.h"

class CDlgOptionsNotify : public CDlgOptionsPageBasic {
public:
    static constexpr int kTemplateId = 187;
    enum ControlId : int {
        kCheckLogin = 1185,
        kLoginBrowse = 1186,
        kLoginPath = 1187,
        kCheckLogout = 1188,
        kLogoutPath = 1189,
        kLogoutBrowse = 1190,
        kCheckWarning = 1191,
        kWarningPath = 1192,
        kWarningBrowse = 1193,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kCheckLogin, ui::Kind::Checkbox},   {kLoginBrowse, ui::Kind::Button},
        {kLoginPath, ui::Kind::Edit},        {kCheckLogout, ui::Kind::Checkbox},
        {kLogoutPath, ui::Kind::Edit},       {kLogoutBrowse, ui::Kind::Button},
        {kCheckWarning, ui::Kind::Checkbox}, {kWarningPath, ui::Kind::Edit},
        {kWarningBrowse, ui::Kind::Button},
    };

    // The page needs the program folder, where the default sounds are.
    CDlgOptionsNotify(OptionSettings& settings, std::wstring programFolder);
    static CDlgOptionsNotify* ForCatalog();

protected:
    void ShowFields() override;
    bool TakeFields() override;
    void ApplyEnableRules() override;

private:
    // One row per sound: three control ids and the two settings they edit.
    struct Sound {
        int check;
        int path;
        int browse;
        // Pointers to members name a field and not an object, so the same row serves settings_ and
        // the copy filled in TakeFields.
        int OptionSettings::*checked;
        std::wstring OptionSettings::*file;
    };
    static const Sound kSounds[3];
    void Browse(int pathId);

    // Handed to PrepareNotificationSounds when the fields are taken.
    std::wstring programFolder_;
};
