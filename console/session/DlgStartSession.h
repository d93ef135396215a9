#pragma once
// A member's session started on a PC from the counter: the active members (in the
// administrator mode only the Admin accounts) listed and searched, the list following the
// service every second; OK starts the chosen member's session.
#include <vector>

#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"

struct MemberInfo;

class CDlgStartSession : public CDlgBasic {
public:
    static constexpr int kTemplateId = 158;
    static constexpr unsigned kRefreshTimer = 1;
    enum ControlId : int {
        kSearchText = 1008,
        kMembers = 1011,
        kSearch = 1046,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kSearchText, ui::Kind::Edit},
        {kMembers, ui::Kind::ListView},
        {kSearch, ui::Kind::Button},
    };
    enum class Column {
        Account,
        Active,
        Group,
        Balance,
        LastName,
        FirstName,
        Email,
        Phone,
        IdCard,
        Expiry,
        Count
    };

    CDlgStartSession(int pcId, bool adminMode);
    static CDlgStartSession* ForCatalog();

    // Whether the list shows the member in this mode.
    [[nodiscard]] static bool IsListed(const MemberInfo& member, bool adminMode);
    [[nodiscard]] static platform::RowTexts RowOf(const MemberInfo& member);

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void Refresh();

    int pcId_;
    bool adminMode_;
};
