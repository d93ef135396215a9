/*
 * Gives the settings pages their common cycle: showing a page fills its controls and applies its
 * enable rules, and leaving it hands the fields back through TakeFields. The Show and Take helpers
 * convert between settings and controls, with a check read as 0 or 1.
 */
#include "console/settings/DlgOptionsPageBasic.h"

#include <cerrno>
#include <cwchar>

#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/Controls.h"

CDlgOptionsPageBasic::CDlgOptionsPageBasic(int templateId, std::span<const ui::ControlSpec> controls,
                                           OptionSettings& settings)
    : ui::PropertyPage(templateId, controls), settings_(settings)
{
}

bool CDlgOptionsPageBasic::OnInitDialog()
{
    TranslateWindow(*this);
    return true;
}

bool CDlgOptionsPageBasic::OnSetActive()
{
    // The fields must be filled first, because the pages' enable rules read the check boxes.
    ShowFields();
    ApplyEnableRules();
    return true;
}

bool CDlgOptionsPageBasic::OnKillActive()
{
    return TakeFields();
}

void CDlgOptionsPageBasic::FollowChecks(std::initializer_list<int> checks)
{
    // Derived constructors call this; the virtual call is made only at a click, when the whole
    // page exists.
    for (const int id : checks)
        OnClick(id, [this] { ApplyEnableRules(); });
}

void CDlgOptionsPageBasic::ShowCheck(int id, int value)
{
    Control<ui::Button>(id).SetCheck(value != 0);
}

int CDlgOptionsPageBasic::TakeCheck(int id) const
{
    return Control<ui::Button>(id).GetCheck() ? 1 : 0;
}

void CDlgOptionsPageBasic::ShowNumber(int id, int value)
{
    Control<ui::Edit>(id).SetWindowText(std::to_wstring(value));
}

bool CDlgOptionsPageBasic::TakeNumber(int id, const wchar_t* field, NumberBounds bounds, int& value)
{
    const std::wstring text = Control<ui::Edit>(id).GetWindowText();
    wchar_t* end = nullptr;
    // wcstol does not clear errno, so an old error would otherwise pass for an overflow.
    errno = 0;
    const long number = text.empty() ? 0 : std::wcstol(text.c_str(), &end, 10);
    // 12a stops before the end and is refused, as are an empty text and a number too large for
    // long; value is left alone then.
    const bool whole = !text.empty() && end && *end == 0 && errno == 0;
    if (!whole || number < bounds.low || number > bounds.high) {
        const std::wstring format = Translate(L"%s: enter a whole number from %d to %d.");
        TranslatedMessageBox(ui::MB_ICONWARNING,
                             platform::Format(format.c_str(), Translate(field), bounds.low, bounds.high));
        Control<ui::Edit>(id).SetFocus();
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

void CDlgOptionsPageBasic::EnableControls(std::initializer_list<int> ids, bool enable)
{
    for (const int id : ids)
        GetDlgItem(id)->EnableWindow(enable);
}
