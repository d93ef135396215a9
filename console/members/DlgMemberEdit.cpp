/*
 * Fills one form for a new or an existing member and stores it on OK. The form gets its defaults
 * first, which the stored record then replaces in Edit mode. OnOK checks the account, stores the
 * fields and only then sends a picked photo, because the upload needs the member's id. Until then
 * the photo waits in pickedPhoto_, already encoded, and an empty vector means that none was
 * picked. A new staff account is finally offered the password dialog.
 */
#include "console/members/DlgMemberEdit.h"

#include <QBuffer>

#include "console/forms/FormInput.h"
#include "console/forms/OperatorRights.h"
#include "console/members/DlgChangePassword.h"
#include "console/members/MemberExpiry.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Resources.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/MemberGroups.h"
#include "records/MemberInfo.h"

namespace {

constexpr const wchar_t* kPhotoFilter = L"PNG Files (*.png *.PNG)|*.png|JPG Files (*.jpg *.jpeg *.JPG "
                                        L"*.JPEG)|*.jpg|BMP Files (*.bmp *.BMP)|*.bmp|";
// Must stay in descending order: EncodePhoto takes the first quality that fits, which is then the
// best one.
constexpr int kPhotoQualities[] = {90, 75, 60, 45, 30};

// std::tm counts years from 1900 and months from 0, so 1971, 1, 1 is stored as 71, 0, 1. With
// tm_isdst at -1 mktime itself finds out whether summer time applies on that date.
std::time_t LocalDate(int year, int month, int day)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

} // namespace

CDlgMemberEdit::CDlgMemberEdit(Mode mode, int memberId)
    : CDlgBasic(kTemplateId, kControls), mode_(mode), memberId_(memberId)
{
    OnClick(kPhoto, [this] { PickPhoto(); });
}

// Returns JPEG bytes of at most kMaxUploadBytes, or nothing when saving fails or even the lowest
// quality is too large. The aspect ratio is not kept: an image of 400 by 200 for a frame of 100 by
// 100 shrinks to a quarter of its width but half its height.
std::vector<uint8_t> CDlgMemberEdit::EncodePhoto(const QImage& image, int width, int height)
{
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const int quality : kPhotoQualities) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!scaled.save(&buffer, "JPG", quality))
            return {};
        if (static_cast<size_t>(bytes.size()) <= kMaxUploadBytes)
            return {bytes.begin(), bytes.end()};
    }
    return {};
}

bool CDlgMemberEdit::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    Control<ui::Static>(kPhoto).MoveWindow(Control<ui::Static>(kPhotoFrame).GetWindowRect());
    Control<ui::Button>(kActive).SetCheck(true);
    FillGroups();
    ShowPhoto(ui::LoadImageFile(ui::ResourcePath(L"images", kDefaultPhotoId, L"jpg")));
    auto& expiry = Control<ui::DateTimePicker>(kExpiry);
    expiry.SetRange(LocalDate(1971, 1, 1), LocalDate(3001, 1, 1));
    expiry.SetNone();
    // Comes after the defaults because it overwrites them, and after FillGroups because it selects
    // among the groups listed there.
    if (mode_ == Mode::Edit)
        LoadMember();
    Control<ui::Edit>(kAccount).SetFocus();
    return false;
}

void CDlgMemberEdit::FillGroups()
{
    auto& combo = Control<ui::ComboBox>(kGroup);
    combo.ResetContent();
    std::vector<GroupInfo> groups;
    (void)g_remoteDB.MemberGroupGetListAll(groups);
    const bool admin = OperatorIsAdmin();
    for (const GroupInfo& group : groups) {
        // An operator without admin rights is not offered the staff groups and so cannot choose
        // one for a member.
        if (!admin && IsStaffGroup(group.name))
            continue;
        combo.SetItemData(combo.AddString(group.name), group.id);
    }
    const int member = combo.FindStringExact(-1, kMemberGroup);
    combo.SetCurSel(member >= 0 ? member : 0);
}

void CDlgMemberEdit::LoadMember()
{
    MemberInfo member;
    // On a failed read the form keeps its defaults. OnOK reads the member again and refuses to
    // store when that fails too.
    if (g_remoteDB.MemberGet(memberId_, member) != 1 || member.id == -1)
        return;
    Control<ui::Edit>(kAccount).SetWindowText(member.account);
    Control<ui::Button>(kActive).SetCheck(member.active != 0);
    Control<ui::Edit>(kLastName).SetWindowText(member.lastName);
    Control<ui::Edit>(kFirstName).SetWindowText(member.firstName);
    Control<ui::Edit>(kEmail).SetWindowText(member.email);
    Control<ui::Edit>(kPhone).SetWindowText(member.phone);
    Control<ui::Edit>(kIdCard).SetWindowText(member.idCard);
    if (const std::optional<std::time_t> expiry = ParseExpiry(member.expireTime))
        Control<ui::DateTimePicker>(kExpiry).SetTime(*expiry);
    auto& combo = Control<ui::ComboBox>(kGroup);
    for (int item = 0; item < combo.GetCount(); ++item) {
        if (platform::EqualsAsciiNoCase(combo.GetLBText(item), member.group))
            combo.SetCurSel(item);
    }
    std::vector<uint8_t> photo;
    if (g_remoteDB.MemberGetPhoto(memberId_, photo) == 1) {
        const QImage stored = ui::LoadImageBytes(photo);
        // A missing or undecodable photo leaves the default picture in place.
        if (!stored.isNull())
            ShowPhoto(stored);
    }
}

void CDlgMemberEdit::PickPhoto()
{
    const std::wstring path = ui::GetOpenFileName(this, kPhotoFilter, L"");
    if (path.empty())
        return;
    const QImage image = ui::LoadImageFile(path);
    const ui::Rect frame = Control<ui::Static>(kPhotoFrame).GetWindowRect();
    std::vector<uint8_t> encoded =
        image.isNull() ? std::vector<uint8_t>() : EncodePhoto(image, frame.Width(), frame.Height());
    if (encoded.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"The file is no image that can be used as a photo.");
        return;
    }
    // Replaced only once the encoding has worked, so a failed second choice keeps the photo picked
    // before. The preview is decoded from these same bytes and shows what will be uploaded,
    // including the loss from compression.
    pickedPhoto_ = std::move(encoded);
    ShowPhoto(ui::LoadImageBytes(pickedPhoto_));
}

void CDlgMemberEdit::ShowPhoto(const QImage& image)
{
    Control<ui::Static>(kPhoto).SetImage(image);
}

std::wstring CDlgMemberEdit::CheckForm() const
{
    const std::wstring account = Control<ui::Edit>(kAccount).GetWindowText();
    if (account.empty())
        return L"User name cannot be empty!";
    if (HasFieldBreak(account))
        return kFieldBreakRefused;
    return {};
}

void CDlgMemberEdit::OnOK()
{
    const std::wstring refusal = CheckForm();
    if (!refusal.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, refusal);
        return;
    }
    MemberInfo stored;
    // The member may have been deleted while the form was open, so it is read again before
    // storing. The same read supplies the balance for StoreMember. In Add mode there is nothing to
    // read.
    if (mode_ == Mode::Edit && (g_remoteDB.MemberGet(memberId_, stored) != 1 || stored.id == -1)) {
        TranslatedMessageBox(ui::MB_ICONERROR, L"Invalid member.");
        return;
    }
    std::wstring message;
    int id = -1;
    const bool done = StoreMember(stored.balance, message, id);
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
    if (!done)
        return;
    // The member is stored by now, so a failed upload only shows a warning and the dialog still
    // closes with IDOK.
    UploadPhoto(id);
    if (mode_ == Mode::Add)
        AskStaffPassword(id, Control<ui::Edit>(kAccount).GetWindowText(),
                         Control<ui::ComboBox>(kGroup).GetWindowText());
    EndDialog(ui::IDOK);
}

// True once stored (id: the member's, -1 when the new one cannot be found); message says why not.
bool CDlgMemberEdit::StoreMember(float balance, std::wstring& message, int& id)
{
    const std::wstring account = Control<ui::Edit>(kAccount).GetWindowText();
    std::time_t picked = 0;
    // A picker set to no date passes nullopt to FormatExpiry, so the unset value in picked is not
    // used as a date.
    const std::wstring expiry =
        FormatExpiry(Control<ui::DateTimePicker>(kExpiry).GetTime(picked) ? std::optional<std::time_t>(picked)
                                                                          : std::nullopt);
    const int active = Control<ui::Button>(kActive).GetCheck() ? 1 : 0;
    const std::wstring group = Control<ui::ComboBox>(kGroup).GetWindowText();
    const auto text = [this](int id) { return Control<ui::Edit>(id).GetWindowText(); };
    // The photo goes up as bytes afterwards. The balance is sent as it was read for older
    // services; the service keeps the member's own, so a top-up meanwhile stays.
    if (mode_ == Mode::Edit) {
        id = memberId_;
        return g_remoteDB.MemberUpdate(memberId_, account, active, expiry, text(kLastName), text(kFirstName),
                                       text(kEmail), text(kPhone), text(kIdCard), balance, group, L"",
                                       message) == 1;
    }
    if (g_remoteDB.MemberAddNew(account, L"", active, expiry, text(kLastName), text(kFirstName), text(kEmail),
                                text(kPhone), text(kIdCard), 0.0f, group, L"", message) != 1)
        return false;
    MemberInfo added;
    // MemberAddNew hands back no id, so the new member is looked up by account. If that fails the
    // result is still true, because the member exists. With id -1 UploadPhoto then does nothing.
    id = g_remoteDB.MemberGetListByName(account, added) == 1 ? added.id : -1;
    return true;
}

void CDlgMemberEdit::UploadPhoto(int memberId)
{
    if (pickedPhoto_.empty() || memberId == -1)
        return;
    std::wstring message;
    if (g_remoteDB.MemberUpdatePhoto(memberId, pickedPhoto_, message) != 1)
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
}

// A staff account cannot log in before it has a password, which only an Admin may give it.
void CDlgMemberEdit::AskStaffPassword(int memberId, const std::wstring& account, const std::wstring& group)
{
    if (!IsStaffGroup(group))
        return;
    // The account text goes along with the id, so the password dialog needs no lookup and also
    // works when the id is -1.
    CDlgChangePassword password(memberId, account);
    (void)password.DoModal(this);
}
