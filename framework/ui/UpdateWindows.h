#pragma once
// The update run's windows: the translated information boxes, the offer, and the download
// window with its progress bar. The Qt application is made only when the first of them is
// needed, so a silent run never creates one.
#include <memory>
#include <string>
#include <vector>

#include "framework/Updater.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"

class CUpdateWindows final : public UpdateDesktop {
public:
    static constexpr int kProgressId = 100;

    CUpdateWindows();
    ~CUpdateWindows() override;

    void ShowMessage(const std::wstring& text, const std::wstring& caption) override;
    bool AskOffer(const std::wstring& text, const std::wstring& caption) override;
    void OpenDownloadWindow(const std::wstring& caption) override;
    void SetDownloadProgress(int percent) override;
    void CloseDownloadWindow() override;

    // The window while it is open (tests look at it).
    ui::Dialog* DownloadWindow() const { return download_.get(); }
    // The download window's template: built in code, not read from a file.
    static ui::DialogTemplate DownloadTemplate(const std::wstring& caption);

private:
    void EnsureApplication();

    std::unique_ptr<ui::Application> application_;
    std::unique_ptr<ui::Dialog> download_;
};

// The "-Upgrade" mode with these windows and the product's main window reached by its window
// class: -1 when the first argument is not "-Upgrade".
int RunUpgradeWithWindows(const std::vector<std::wstring>& arguments);
