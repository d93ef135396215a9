#pragma once
// The report tab: the event log of a time range, all of it or the rows whose account, PC name,
// event or description holds a text (or the money events), with the sum of their money; the
// rows exported to a text or CSV file, and deleted by an Admin operator. The search runs on a
// thread of its own, so that a long range never freezes the window; the last search asked for
// is the one shown.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/main/BackgroundPass.h"
#include "console/main/ConsoleTab.h"
#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"
#include "records/ReportInfo.h"

class CDlgChildReport : public CDlgBasic, public ConsoleTab {
public:
    static constexpr int kTemplateId = 133;
    static constexpr int kMenuId = 190;
    enum ControlId : int {
        kListPlace = 1003,
        kSearchText = 1008,
        kRows = 1040,
        kExport = 1041,
        kFilter = 1043,
        kStartTime = 1044,
        kEndTime = 1045,
        kSearch = 1046,
        kPreset = 1048,
        kStartDate = 1049,
        kEndDate = 1050,
        kTotal = 1100,
    };
    enum MenuCommand : unsigned {
        kDelete = 32844,
        kDeleteAll = 32845,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kListPlace, ui::Kind::Static},   {kSearchText, ui::Kind::Edit},  {kRows, ui::Kind::ListView},
        {kExport, ui::Kind::Button},      {kFilter, ui::Kind::ComboBox},  {kStartTime, ui::Kind::DateTime},
        {kEndTime, ui::Kind::DateTime},   {kSearch, ui::Kind::Button},    {kPreset, ui::Kind::ComboBox},
        {kStartDate, ui::Kind::DateTime}, {kEndDate, ui::Kind::DateTime}, {kTotal, ui::Kind::Edit},
    };
    enum class Column { Date, Account, PcName, Event, Money, Balance, Description, Count };
    // The list shows at most this many rows of a search, the newest, and says so when a range
    // holds more, so that no search fills the window with millions of rows.
    static constexpr size_t kMaxShownRows = 100000;

    using Clock = std::function<int64_t()>;
    // now: the local time the date presets start from (seconds since 1970).
    explicit CDlgChildReport(Clock now = {});
    ~CDlgChildReport() override;

    // ConsoleTab
    ui::Dialog& Page() override { return *this; }
    // A search with the controls' range, filter and text.
    void Refresh() override { SearchReports(); }
    void OnMinute() override { SearchReports(); }
    void Stop() override;
    void SaveListWidth() override;

    void SearchReports();
    // Searches shown so far (tests wait on it).
    [[nodiscard]] int ShownSearches() const { return shownSearches_; }
    // The rows of the last search shown, in the service's order.
    [[nodiscard]] const std::vector<ReportInfo>& Rows() const { return rows_; }

    [[nodiscard]] static platform::RowTexts RowOf(const ReportInfo& row);
    // The sum of the money, added in single precision in row order.
    [[nodiscard]] static float TotalMoney(const std::vector<ReportInfo>& rows);

    bool PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    struct Query {
        int64_t generation = 0;
        std::wstring text;
        int type = 0;
        std::wstring from;
        std::wstring to;
    };
    struct Answer {
        int64_t generation = 0;
        int result = 0;
        std::vector<ReportInfo> rows;
    };

    void ApplyDatePreset();
    // On the search thread: the query asked for last, its rows handed to the window.
    void RunSearch();
    void ShowAnswer(Answer answer);
    void ShowMenu();
    // The rows of the list rows, in the list's order.
    [[nodiscard]] std::vector<ReportInfo> ListedRows(const std::vector<int>& listRows) const;
    [[nodiscard]] std::vector<int> AllListRows() const;
    void DeleteRows(const std::vector<ReportInfo>& rows);
    void ExportReports();
    void Sort(int column);

    Clock now_;
    std::vector<ReportInfo> rows_;
    bool ascending_ = true;
    bool tooManyShown_ = false;
    int shownSearches_ = 0;
    int64_t asked_ = 0; // the generation of the last search asked for
    std::mutex queryLock_;
    std::optional<Query> pendingQuery_;
    std::mutex answerLock_;
    std::optional<Answer> pendingAnswer_;
    BackgroundPass search_;
};
