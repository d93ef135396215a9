/*
 * Fills the backup, grid, log and language controls and takes them back into the shared settings.
 * The language stays outside OptionSettings: the page keeps it in language_, which the sheet's
 * owner reads after OK.
 */
#include "console/settings/DlgOptionsGeneral.h"

#include "framework/ui/WindowTranslation.h"
#include "platform/ui/Controls.h"

CDlgOptionsGeneral::CDlgOptionsGeneral(OptionSettings& settings)
    : CDlgOptionsPageBasic(kTemplateId, kControls, settings)
{
    FollowChecks({kAutoBackup, kAutoDeleteBackup, kSaveLog});
}

CDlgOptionsGeneral* CDlgOptionsGeneral::ForCatalog()
{
    static OptionSettings settings;
    return new CDlgOptionsGeneral(settings);
}

bool CDlgOptionsGeneral::OnInitDialog()
{
    CDlgOptionsPageBasic::OnInitDialog();
    FillLanguageComboBox(Control<ui::ComboBox>(kLanguage));
    // Taken here as well as in TakeFields, so language_ holds the combo box's text from the moment
    // the page is set up.
    language_ = Control<ui::ComboBox>(kLanguage).GetWindowText();
    return true;
}

void CDlgOptionsGeneral::ShowFields()
{
    ShowCheck(kAutoBackup, settings_.autoBackupDb);
    ShowCheck(kAutoDeleteBackup, settings_.autoDeleteBackupDb);
    ShowNumber(kDeleteBackupDays, settings_.deleteBackupDbAfter);
    ShowNumber(kGraphicalColumn, settings_.graphicalColumn);
    ShowNumber(kGraphicalRow, settings_.graphicalRow);
    ShowCheck(kSaveLog, settings_.saveLog ? 1 : 0);
    ShowNumber(kSaveLogDays, settings_.saveLogDays);
}

bool CDlgOptionsGeneral::TakeFields()
{
    OptionSettings taken = settings_;
    taken.autoBackupDb = TakeCheck(kAutoBackup);
    taken.autoDeleteBackupDb = TakeCheck(kAutoDeleteBackup);
    taken.saveLog = TakeCheck(kSaveLog) != 0;
    // The first refused number ends the chain, so one message appears. The edits are read whatever
    // their check boxes say, so a number behind a cleared box must be in bounds too.
    if (!TakeNumber(kDeleteBackupDays, L"Delete database backup files after", kDayBounds,
                    taken.deleteBackupDbAfter) ||
        !TakeNumber(kGraphicalColumn, L"Columns", kGraphicalBounds, taken.graphicalColumn) ||
        !TakeNumber(kGraphicalRow, L"Rows", kGraphicalBounds, taken.graphicalRow) ||
        !TakeNumber(kSaveLogDays, L"Save Log to File", kDayBounds, taken.saveLogDays))
        return false;
    // Comes after the numbers, since it judges the filled copy; a refusal leaves settings_ and
    // language_ as they were.
    if (const auto refusal = CheckBackupDays(taken)) {
        TranslatedMessageBox(ui::MB_ICONERROR, *refusal);
        return false;
    }
    settings_ = taken;
    language_ = Control<ui::ComboBox>(kLanguage).GetWindowText();
    return true;
}

void CDlgOptionsGeneral::ApplyEnableRules()
{
    const bool backup = TakeCheck(kAutoBackup) != 0;
    EnableControls({kSaveLogDays}, TakeCheck(kSaveLog) != 0);
    EnableControls({kAutoDeleteBackup}, backup);
    // The days need both boxes: clearing kAutoBackup disables them even while kAutoDeleteBackup
    // stays checked.
    EnableControls({kDeleteBackupDays}, backup && TakeCheck(kAutoDeleteBackup) != 0);
}
