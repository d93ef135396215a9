#pragma once
// The member form: a new member, or the details of one (never its balance, which only top-ups
// and charges change), with the member's photo.
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "framework/ui/DlgBasic.h"

class CDlgMemberEdit : public CDlgBasic {
public:
    static constexpr int kTemplateId = 192;
    static constexpr int kDefaultPhotoId = 152;
    // The most bytes a photo is sent with.
    static constexpr size_t kMaxUploadBytes = 256 * 1024;
    enum ControlId : int {
        kAccount = 1009,
        kActive = 1012,
        kLastName = 1021,
        kFirstName = 1022,
        kGroup = 1024,
        kExpiry = 1026,
        kEmail = 1027,
        kPhone = 1028,
        kIdCard = 1029,
        kPhotoFrame = 1066,
        kPhoto = 1067,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAccount, ui::Kind::Edit},      {kActive, ui::Kind::Checkbox}, {kLastName, ui::Kind::Edit},
        {kFirstName, ui::Kind::Edit},    {kGroup, ui::Kind::ComboBox},  {kExpiry, ui::Kind::DateTime},
        {kEmail, ui::Kind::Edit},        {kPhone, ui::Kind::Edit},      {kIdCard, ui::Kind::Edit},
        {kPhotoFrame, ui::Kind::Static}, {kPhoto, ui::Kind::Picture},
    };
    enum class Mode { Add, Edit };

    explicit CDlgMemberEdit(Mode mode = Mode::Add, int memberId = -1);

    // The picture scaled to the size and encoded as JPEG of at most kMaxUploadBytes; empty
    // when it cannot be encoded so small.
    [[nodiscard]] static std::vector<uint8_t> EncodePhoto(const QImage& image, int width, int height);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillGroups();
    void LoadMember();
    void PickPhoto();
    void ShowPhoto(const QImage& image);
    // The refusal of the form's values, empty when they may be stored.
    std::wstring CheckForm() const;
    bool StoreMember(float balance, std::wstring& message, int& id);
    void UploadPhoto(int memberId);
    void AskStaffPassword(int memberId, const std::wstring& account, const std::wstring& group);

    Mode mode_;
    int memberId_;
    // The photo picked in this dialog, encoded for upload; empty when none was picked.
    std::vector<uint8_t> pickedPhoto_;
};
