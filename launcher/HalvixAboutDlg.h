#pragma once
// About Halvix: the program and the product and version the console started it for.
#include <string>

#include "platform/ui/Dialog.h"

class CHalvixAboutDlg : public ui::Dialog {
public:
    static constexpr int kTemplateId = 6100;
    enum ControlId : int { kVersion = 1101 };
    static constexpr ui::ControlSpec kControls[] = {{kVersion, ui::Kind::Static}};

    explicit CHalvixAboutDlg(std::wstring versionText = L"");

protected:
    bool OnInitDialog() override;

private:
    std::wstring versionText_;
};
