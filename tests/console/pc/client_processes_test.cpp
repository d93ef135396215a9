// The process list of one café PC driven by control id against the built server program run in
// service mode on loopback: the PC's list comes through its own push channel, whole however
// long, and the chosen processes are ended on that PC only.
#include "console/processes/DlgClientProcesses.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PcDialogTest.h"
#include "billing/support/EmulatedPc.h"
#include "faults/support/ServiceProcess.h"
#include "platform/WindowMessages.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"

namespace {

// pid;image;user entries of the list, from the pids.
std::string ProcessLine(const std::vector<int>& pids)
{
    std::string line;
    for (const int pid : pids)
        line += std::to_string(pid) + ";program-" + std::to_string(pid) + ".bin;user-" +
                std::to_string(pid % 7) + "|";
    return line;
}

class ClientProcesses : public PcDialogTest {
protected:
    // One tick of the dialog; the PC answers the service's question with the list, and ticks
    // go on until the dialog shows the count (the service answers the list it has).
    static void TickUntilShown(CDlgClientProcesses& dialog, PcChannel& pc, const std::vector<int>& pids)
    {
        dialog.SendMessage(ui::WM_TIMER, CDlgClientProcesses::kRefreshTimer);
        ASSERT_TRUE(AwaitCommand(pc, "processinfo", std::chrono::seconds(10)));
        ASSERT_TRUE(pc.Write(ProcessLine(pids) + "\r\n"));
        const std::wstring count = std::to_wstring(pids.size());
        const auto shown = [&] {
            dialog.SendMessage(ui::WM_TIMER, CDlgClientProcesses::kRefreshTimer);
            // Each tick asks the PC again; it answers the same list.
            if (AwaitCommand(pc, "processinfo", std::chrono::milliseconds(100)))
                (void)pc.Write(ProcessLine(pids) + "\r\n");
            return Text(dialog, CDlgClientProcesses::kCount) == count &&
                   dialog.Control<ui::ListView>(CDlgClientProcesses::kProcesses)
                           .GetItemText(static_cast<int>(pids.size()) - 1, 0) == std::to_wstring(pids.back());
        };
        ASSERT_TRUE(ui::seam::WaitFor(shown, 15000));
    }
    static std::wstring Text(const ui::Dialog& dialog, int id)
    {
        return dialog.Control<ui::Window>(id).GetWindowText();
    }
    static std::vector<std::wstring> Pids(const CDlgClientProcesses& dialog)
    {
        const auto& list = dialog.Control<ui::ListView>(CDlgClientProcesses::kProcesses);
        std::vector<std::wstring> pids;
        for (int row = 0; row < list.GetItemCount(); ++row)
            pids.push_back(list.GetItemText(row, 0));
        return pids;
    }
};

TEST_F(ClientProcesses, ShowsTheWholeListOfThePcMergedAndEndsTheChosenProcessesThere)
{
    const int pcId = AddPc(21);
    (void)AddPc(22);
    PcChannel pc = OpenChannel(EmulatedPc("127.0.0.21", kBillingPort));
    PcChannel other = OpenChannel(EmulatedPc("127.0.0.22", kBillingPort));
    ASSERT_TRUE(pc.Valid());
    ASSERT_TRUE(other.Valid());
    ASSERT_TRUE(ui::seam::WaitFor([] { return g_remoteDB.PcGetClientOnline(L"127.0.0.21") > 0; }, 10000));

    CDlgClientProcesses dialog(pcId);
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(ui::Show::Normal);
    dialog.KillTimer(CDlgClientProcesses::kRefreshTimer); // the test ticks by hand
    EXPECT_EQ(Text(dialog, CDlgClientProcesses::kComputerName), L"PC-21");
    EXPECT_EQ(Text(dialog, CDlgClientProcesses::kCount), L"0");

    // Far more than one buffer of the link: the list arrives whole, its last pid intact.
    std::vector<int> pids;
    for (int pid = 1000; pid < 1160; ++pid)
        pids.push_back(pid);
    ASSERT_GT(ProcessLine(pids).size(), 3000u);
    ASSERT_NO_FATAL_FAILURE(TickUntilShown(dialog, pc, pids));
    auto& list = dialog.Control<ui::ListView>(CDlgClientProcesses::kProcesses);
    EXPECT_EQ(list.GetItemText(159, 1), L"program-1159.bin");
    EXPECT_EQ(list.GetItemData(159), 1159);

    // Rows 1, 3 and 4 go, a new process comes at the end; the chosen rows stay chosen.
    list.SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list.SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    std::vector<int> next{1000, 1002};
    for (int pid = 1005; pid < 1160; ++pid)
        next.push_back(pid);
    next.push_back(4242);
    ASSERT_NO_FATAL_FAILURE(TickUntilShown(dialog, pc, next));
    const std::vector<std::wstring> shown = Pids(dialog);
    ASSERT_EQ(shown.size(), next.size());
    EXPECT_EQ(std::vector<std::wstring>(shown.begin(), shown.begin() + 3),
              (std::vector<std::wstring>{L"1000", L"1002", L"1005"}));
    EXPECT_EQ(shown.back(), L"4242");
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{0, 1}));
    ui::seam::SaveScreenshot(dialog, "dialog-client-processes");

    // No sends nothing; Yes ends the two on this PC, and the other PC hears nothing.
    int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDNO);
    ui::seam::Click(dialog, CDlgClientProcesses::kEndProcess);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Do you want to end these processes?");
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::Click(dialog, CDlgClientProcesses::kEndProcess);
    // The first push is the one of the answer Yes: No sent nothing.
    ASSERT_TRUE(AwaitCommand(pc, "endprocess 1000|1002|", std::chrono::seconds(10)));
    (void)pc.Write("+OK\r\n");
    EXPECT_FALSE(AwaitCommand(other, "endprocess 1000|1002|", std::chrono::milliseconds(500)));

    // Nothing chosen: no question, nothing sent.
    for (const int row : list.GetSelectedRows())
        list.SetItemState(row, 0, ui::LVIS_SELECTED);
    boxes = ui::seam::MessageBoxCount();
    ui::seam::Click(dialog, CDlgClientProcesses::kEndProcess);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    EXPECT_FALSE(AwaitCommand(pc, "endprocess 1000|1002|", std::chrono::milliseconds(500)));
    dialog.DestroyWindow();
}

} // namespace
