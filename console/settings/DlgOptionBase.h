#pragma once
// The settings sheet: the General, Client and Notification pages over the stored settings.
// OK takes the pages that were shown (each refuses what it cannot take and keeps the sheet
// open), then stores every setting and switches the program to the chosen language.
#include "console/settings/DlgOptionsClient.h"
#include "console/settings/DlgOptionsGeneral.h"
#include "console/settings/DlgOptionsNotify.h"
#include "console/settings/OptionSettings.h"
#include "platform/ui/PropertySheet.h"

class CDlgOptionBase {
public:
    // The settings are read when the sheet is made; the main window is switched to the chosen
    // language (none: only the choice is stored).
    explicit CDlgOptionBase(ui::Window* mainWindow);

    // IDOK when the settings were stored.
    int DoModal();

    // While the sheet runs (tests).
    ui::PropertySheet& Sheet() { return sheet_; }
    CDlgOptionsGeneral& General() { return general_; }
    CDlgOptionsClient& Client() { return client_; }
    CDlgOptionsNotify& Notify() { return notify_; }

private:
    ui::Window* mainWindow_;
    OptionSettings settings_;
    CDlgOptionsGeneral general_{settings_};
    CDlgOptionsClient client_{settings_};
    CDlgOptionsNotify notify_;
    ui::PropertySheet sheet_;
};
