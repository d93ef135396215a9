/*
 * Shows the update run's message boxes and its progress window, creating the application object on
 * first need. The download window lives from OpenDownloadWindow to CloseDownloadWindow; progress
 * calls outside that span do nothing. No event loop is run for it, so opening and each progress
 * step pump the waiting messages themselves.
 */
#include "framework/ui/UpdateWindows.h"

#include "framework/ui/DesktopInstance.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"

namespace {

char g_programName[] = "Vantrel";
// Static storage, because Qt needs the argument array to stay valid as long as the application
// object lives.
char* g_arguments[] = {g_programName, nullptr};

} // namespace

CUpdateWindows::CUpdateWindows() = default;

CUpdateWindows::~CUpdateWindows()
{
    CloseDownloadWindow();
}

void CUpdateWindows::EnsureApplication()
{
    // An application that already exists is used and not owned here; a second one must not be
    // made, as Qt allows one per process.
    if (!ui::Application::Instance())
        application_ = std::make_unique<ui::Application>(1, g_arguments);
}

void CUpdateWindows::ShowMessage(const std::wstring& text, const std::wstring& caption)
{
    EnsureApplication();
    TranslatedMessageBoxEx(0, text, caption, ui::MB_OK | ui::MB_ICONINFORMATION);
}

bool CUpdateWindows::AskOffer(const std::wstring& text, const std::wstring& caption)
{
    EnsureApplication();
    // The owner would be the product's window in another process, which Qt cannot own.
    return ui::MessageBox(0, text, caption,
                          ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_TOPMOST | ui::MB_SETFOREGROUND) ==
           ui::IDYES;
}

ui::DialogTemplate CUpdateWindows::DownloadTemplate(const std::wstring& caption)
{
    ui::DialogTemplate dialog;
    dialog.caption = caption;
    dialog.width = 240;
    dialog.height = 46;
    dialog.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE | ui::DS_CENTER | ui::DS_MODALFRAME;
    dialog.exStyle = ui::WS_EX_TOPMOST;
    dialog.fontFace = L"MS Sans Serif";
    dialog.fontSize = 8;
    dialog.controls.push_back(
        {L"progress", kProgressId, L"", ui::Rect::FromSize(29, 16, 181, 13), ui::WS_VISIBLE, 0});
    return dialog;
}

void CUpdateWindows::OpenDownloadWindow(const std::wstring& caption)
{
    EnsureApplication();
    download_ = std::make_unique<ui::Dialog>(DownloadTemplate(caption));
    if (!download_->Create()) {
        // A window that could not be created is dropped, so the later progress and close calls
        // find none and return; the update goes on without it.
        download_.reset();
        return;
    }
    if (auto* bar = download_->Item<ui::ProgressBar>(kProgressId))
        bar->SetRange(0, 100);
    ui::PumpWaitingMessages();
}

void CUpdateWindows::SetDownloadProgress(int percent)
{
    if (!download_)
        return;
    if (auto* bar = download_->Item<ui::ProgressBar>(kProgressId))
        bar->SetPos(percent);
    ui::PumpWaitingMessages();
}

void CUpdateWindows::CloseDownloadWindow()
{
    if (!download_)
        return;
    // Harmless to repeat: the pointer is emptied here, so the destructor's call does nothing after
    // an explicit close.
    download_->DestroyWindow();
    download_.reset();
}

int RunUpgradeWithWindows(const std::vector<std::wstring>& arguments)
{
    // Lives for the whole run; its destructor closes a download window still open when RunUpgrade
    // returns.
    CUpdateWindows windows;
    CClassWindowLink window;
    return RunUpgrade(arguments, windows, window);
}
