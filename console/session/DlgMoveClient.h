#pragma once
// The running session of one PC moved to a PC without a session: the candidates listed with
// whether their client is connected, refreshed every second.
#include <vector>

#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"

struct PcInfo;

class CDlgMoveClient : public CDlgBasic {
public:
    static constexpr int kTemplateId = 184;
    static constexpr unsigned kRefreshTimer = 1;
    enum ControlId : int {
        kCandidates = 1181,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kCandidates, ui::Kind::ListView},
    };
    enum class Column { Name, Status, Group, Address, Count };

    explicit CDlgMoveClient(int sourcePcId);
    static CDlgMoveClient* ForCatalog();

    // A PC the session may move to: one without a session of its own.
    [[nodiscard]] static bool IsCandidate(const PcInfo& pc);
    // connected: the PC's client holds a connection to the service.
    [[nodiscard]] static platform::RowTexts RowOf(const PcInfo& pc, bool connected);

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void LoadCandidates();
    void EnableMove();
    int SelectedTarget() const;

    int sourcePcId_;
};
