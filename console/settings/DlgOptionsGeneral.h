#pragma once
// The settings sheet's General page: database backups, the PC tab's graphical size, the
// console's log file and the program's language.
#include <string>

#include "console/settings/DlgOptionsPageBasic.h"

class CDlgOptionsGeneral : public CDlgOptionsPageBasic {
public:
    static constexpr int kTemplateId = 179;
    enum ControlId : int {
        kAutoBackup = 1160,
        kAutoDeleteBackup = 1161,
        kDeleteBackupDays = 1162,
        kGraphicalColumn = 1197,
        kGraphicalRow = 1179,
        kSaveLog = 1159,
        kSaveLogDays = 1158,
        kLanguage = 1157,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAutoBackup, ui::Kind::Checkbox},   {kAutoDeleteBackup, ui::Kind::Checkbox},
        {kDeleteBackupDays, ui::Kind::Edit}, {kGraphicalColumn, ui::Kind::Edit},
        {kGraphicalRow, ui::Kind::Edit},     {kSaveLog, ui::Kind::Checkbox},
        {kSaveLogDays, ui::Kind::Edit},      {kLanguage, ui::Kind::ComboBox},
    };

    explicit CDlgOptionsGeneral(OptionSettings& settings);
    static CDlgOptionsGeneral* ForCatalog();

    // The language chosen on the page; empty when the page was never shown.
    const std::wstring& Language() const { return language_; }

protected:
    bool OnInitDialog() override;
    void ShowFields() override;
    bool TakeFields() override;
    void ApplyEnableRules() override;

private:
    std::wstring language_;
};
