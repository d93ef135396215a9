/*
 * Runs the settings sheet over one OptionSettings that its three pages share by reference: the
 * pages write into it and DoModal stores it once.
 */
#include "console/settings/DlgOptionBase.h"

#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "records/CppSQLite3DB.h"

CDlgOptionBase::CDlgOptionBase(ui::Window* mainWindow)
    : mainWindow_(mainWindow), settings_(ReadOptionSettings(g_remoteDB, GetLocalSettingsFile())),
      notify_(settings_, GetExeFolder()), sheet_(Translate(L"Settings"))
{
    sheet_.AddPage(general_, Translate(L"General"));
    sheet_.AddPage(client_, Translate(L"Client"));
    sheet_.AddPage(notify_, Translate(L"Notification"));
    sheet_.SetButtonTexts(Translate(L"OK"), Translate(L"Cancel"));
}

int CDlgOptionBase::DoModal()
{
    // A cancelled sheet stores nothing, not even what a page already took into settings_.
    if (sheet_.DoModal(mainWindow_) != ui::IDOK)
        return ui::IDCANCEL;
    if (!WriteOptionSettings(g_remoteDB, GetLocalSettingsFile(), settings_)) {
        TranslatedMessageBox(ui::MB_ICONERROR, L"The settings could not be stored.");
        return ui::IDCANCEL;
    }
    // The language changes only after the store has succeeded, and only if the General page was
    // shown, since Language() is empty before that.
    if (!general_.Language().empty()) {
        if (mainWindow_)
            SelectLanguage(*mainWindow_, general_.Language());
        else
            SetLanguageCode(GetLanguageCodeByName(general_.Language()));
    }
    return ui::IDOK;
}
