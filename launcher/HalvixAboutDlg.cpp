/*
 * Shows the version text given to the constructor, which keeps it until OnInitDialog can fill the
 * control.
 */
#include "launcher/HalvixAboutDlg.h"

#include "platform/ui/Controls.h"

CHalvixAboutDlg::CHalvixAboutDlg(std::wstring versionText)
    : ui::Dialog(kTemplateId, kControls), versionText_(std::move(versionText))
{
}

bool CHalvixAboutDlg::OnInitDialog()
{
    Control<ui::Static>(kVersion).SetWindowText(versionText_);
    return true;
}
