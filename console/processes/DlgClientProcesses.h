#pragma once
// The processes running on one café PC, asked for every three seconds, and the chosen ones
// ended after a question. Both go to the PC the dialog was opened for.
#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"

struct ProcessEntry;

class CDlgClientProcesses : public CDlgBasic {
public:
    static constexpr int kTemplateId = 189;
    static constexpr unsigned kRefreshTimer = 1;
    enum ControlId : int {
        kComputerName = 1188,
        kCount = 1189,
        kProcesses = 1190,
        kEndProcess = 1191,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kComputerName, ui::Kind::Edit},
        {kCount, ui::Kind::Edit},
        {kProcesses, ui::Kind::ListView},
        {kEndProcess, ui::Kind::Button},
    };
    enum class Column { Pid, Image, User, Count };

    explicit CDlgClientProcesses(int pcId);
    static CDlgClientProcesses* ForCatalog();

    [[nodiscard]] static platform::RowTexts RowOf(const ProcessEntry& process);

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;

private:
    void Refresh();
    void EndProcesses();

    int pcId_;
    std::wstring address_;
};
