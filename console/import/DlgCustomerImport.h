#pragma once
// Customer Import: the operator names the other café's database file and the import runs on a
// worker thread, the progress bar following its rows. While it runs the dialog cannot be left
// (its buttons are off, Escape and the close box do nothing); afterwards the problem or the
// counts are shown, and a completed import closes the dialog with IDOK.
#include <atomic>
#include <thread>

#include "console/import/CustomerImport.h"
#include "framework/ui/DlgBasic.h"

class CDlgCustomerImport : public CDlgBasic {
public:
    static constexpr int kTemplateId = 185;
    enum ControlId : int {
        kImport = ui::IDOK,
        kCancel = ui::IDCANCEL,
        kSource = 1182,
        kBrowse = 1183,
        kPath = 1184,
        kProgress = 1185,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kImport, ui::Kind::Button}, {kCancel, ui::Kind::Button}, {kSource, ui::Kind::ComboBox},
        {kBrowse, ui::Kind::Button}, {kPath, ui::Kind::Edit},     {kProgress, ui::Kind::Progress},
    };
    // From the worker: the rows done (wParam) of the rows in the table (lParam); the run ended.
    static constexpr unsigned WM_IMPORT_PROGRESS = ui::WM_APP + 185;
    static constexpr unsigned WM_IMPORT_DONE = ui::WM_APP + 186;

    CDlgCustomerImport();
    ~CDlgCustomerImport() override;

    [[nodiscard]] bool IsRunning() const { return worker_.joinable(); }
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Browse();
    void ShowOutcome();
    void EnableControls(bool enable);

    std::thread worker_;
    CustomerImportResult result_;
};
