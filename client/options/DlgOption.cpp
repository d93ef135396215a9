/*
 * Loads three values from the [Config] section of the local settings file, lets the user edit them
 * and writes them back. Browse and ChooseColor change only the edit and color_; the file is
 * touched in OnOK alone, after the address and picture were checked and the user confirmed.
 */
#include "client/options/DlgOption.h"

#include <filesystem>

#include <QPainter>

#include "billing/ServerDiscovery.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Drawing.h"

namespace client {

namespace {

constexpr const wchar_t* kSection = L"Config";

uint32_t RgbOf(const TextColor& color)
{
    return ui::Rgb(color.red, color.green, color.blue);
}

} // namespace

CDlgOption::CDlgOption() : CDlgBasic(kTemplateId, kControls), settingsFile_(GetLocalSettingsFile())
{
    OnClick(kBrowse, [this] { Browse(); });
    OnClick(kColor, [this] { ChooseColor(); });
}

bool CDlgOption::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    Control<ui::Edit>(kServerAddress)
        .SetWindowText(platform::ReadIniString(settingsFile_, kSection, L"ServerIP"));
    Control<ui::Edit>(kLockScreen)
        .SetWindowText(platform::ReadIniString(settingsFile_, kSection, L"LockScreen"));
    color_ = ReadTextColor(settingsFile_);
    // The handler reads color_ each time it paints, so a new colour needs only an Invalidate of
    // the sample.
    Control<ui::Static>(kColorSample).SetPaintHandler([this](QPainter& painter) {
        painter.fillRect(painter.window(), ui::ToQColor(RgbOf(color_)));
    });
    return true;
}

void CDlgOption::Browse()
{
    const std::wstring path = ui::GetOpenFileName(this, L"Image Files (*.jpg)|*.jpg||", GetExeFolder());
    if (!path.empty())
        Control<ui::Edit>(kLockScreen).SetWindowText(path);
}

void CDlgOption::ChooseColor()
{
    uint32_t rgb = RgbOf(color_);
    if (!ui::ChooseColor(this, rgb))
        return;
    // Red is the lowest byte: 0x643219 gives red 25 (0x19), green 50 (0x32) and blue 100 (0x64).
    color_ = {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
              static_cast<int>((rgb >> 16) & 0xFF)};
    Control<ui::Static>(kColorSample).Invalidate();
}

void CDlgOption::OnOK()
{
    const std::wstring address = Control<ui::Edit>(kServerAddress).GetWindowText();
    const std::wstring picture = Control<ui::Edit>(kLockScreen).GetWindowText();
    if (!IsServerAddress(address)) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, Translate(L"Invalid server IP."));
        return;
    }
    // An empty picture is accepted and saved as such. With the error_code overload a path that
    // cannot be examined counts as no regular file instead of throwing, and so gets the same
    // message as a missing one.
    std::error_code error;
    if (!picture.empty() &&
        !std::filesystem::is_regular_file(std::filesystem::path(platform::ToUtf8(picture)), error)) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION,
                             Translate(L"The lock screen image does not exist, please choose another one."));
        return;
    }
    if (TranslatedMessageBox(ui::MB_ICONQUESTION | ui::MB_YESNO,
                             Translate(L"Are you sure, you want to save the changes?")) != ui::IDYES)
        return;
    // The first write that fails skips the rest. The dialog then stays open with its values, so OK
    // can write all three again.
    if (!platform::WriteIniString(settingsFile_, kSection, L"ServerIP", address) ||
        !platform::WriteIniString(settingsFile_, kSection, L"LockScreen", picture) ||
        !platform::WriteIniString(settingsFile_, kSection, L"TextRGB", FormatTextRgb(color_))) {
        TranslatedMessageBox(ui::MB_ICONWARNING, Translate(L"The settings could not be saved."));
        return;
    }
    EndDialog(ui::IDOK);
}

} // namespace client
