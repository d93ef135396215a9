#include "console/import/DlgCustomerImport.h"

#include <algorithm>

#include "framework/ui/WindowTranslation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr const wchar_t* kFileFilter = L"MDB File (*.mdb)|*.mdb|DB File (*.db)|*.db||";
constexpr const wchar_t* kDefaultExtension = L".mdb";

} // namespace

CDlgCustomerImport::CDlgCustomerImport() : CDlgBasic(kTemplateId, kControls)
{
    OnClick(kBrowse, [this] { Browse(); });
}

CDlgCustomerImport::~CDlgCustomerImport()
{
    if (worker_.joinable())
        worker_.join();
}

bool CDlgCustomerImport::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& source = Control<ui::ComboBox>(kSource);
    source.AddString(kImportSourceName);
    source.SetCurSel(0);
    Control<ui::ProgressBar>(kProgress).SetRange(0, 100);
    return true;
}

void CDlgCustomerImport::Browse()
{
    std::wstring path = ui::GetOpenFileName(this, kFileFilter, L"");
    if (path.empty())
        return;
    if (path.find(L'.', path.find_last_of(L'/') + 1) == std::wstring::npos)
        path += kDefaultExtension;
    Control<ui::Edit>(kPath).SetWindowText(path);
}

void CDlgCustomerImport::EnableControls(bool enable)
{
    for (const int id : {kImport, kCancel, kSource, kBrowse, kPath})
        Control<ui::Window>(id).EnableWindow(enable);
}

void CDlgCustomerImport::OnOK()
{
    if (IsRunning())
        return;
    const std::wstring source = Control<ui::ComboBox>(kSource).GetWindowText();
    const std::wstring path = Control<ui::Edit>(kPath).GetWindowText();
    EnableControls(false);
    Control<ui::ProgressBar>(kProgress).SetPos(0);
    const ui::WindowHandle self = Handle();
    worker_ = std::thread([this, self, source, path] {
        result_ = RunCustomerImport(source, path, [self](int done, int total) {
            ui::PostMessage(self, WM_IMPORT_PROGRESS, static_cast<uintptr_t>(done), total);
        });
        ui::PostMessage(self, WM_IMPORT_DONE);
    });
}

void CDlgCustomerImport::OnCancel()
{
    if (!IsRunning())
        EndDialog(ui::IDCANCEL);
}

intptr_t CDlgCustomerImport::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == WM_IMPORT_PROGRESS) {
        const auto done = static_cast<long long>(wParam);
        const long long total = std::max<long long>(lParam, done);
        Control<ui::ProgressBar>(kProgress).SetPos(total > 0 ? static_cast<int>(done * 100 / total) : 0);
        return 0;
    }
    if (msg == WM_IMPORT_DONE) {
        if (worker_.joinable())
            worker_.join();
        ShowOutcome();
        return 0;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}

void CDlgCustomerImport::ShowOutcome()
{
    EnableControls(true);
    switch (result_.outcome) {
    case CustomerImportResult::Outcome::Invalid:
        TranslatedMessageBox(ui::MB_OK | ui::MB_ICONERROR, result_.message);
        return;
    case CustomerImportResult::Outcome::OpenFailed:
        // The library's own box: not translated.
        ui::MessageBox(Handle(), result_.message, L"", ui::MB_OK | ui::MB_ICONERROR);
        return;
    case CustomerImportResult::Outcome::Finished:
        Control<ui::ProgressBar>(kProgress).SetPos(100);
        TranslatedMessageBox(ui::MB_OK | ui::MB_ICONINFORMATION, ImportSummaryText(result_));
        EndDialog(ui::IDOK);
        return;
    }
}
