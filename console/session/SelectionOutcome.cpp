/*
 * Collects the refusals of a command run over several PCs and turns them into one text. Names are
 * settled when a refusal is recorded, while translation waits until Summary.
 */
#include "console/session/SelectionOutcome.h"

#include "console/session/SessionMoney.h"
#include "framework/Translation.h"
#include "platform/Format.h"
#include "records/CppSQLite3DB.h"
#include "records/PcInfo.h"

void SelectionOutcome::Refused(int pcId, std::wstring message, std::optional<float> refund)
{
    refused_.push_back({PcNameOf(pcId), std::move(message), refund});
}

void SelectionOutcome::Refused(std::wstring pcName, std::wstring message)
{
    refused_.push_back({std::move(pcName), std::move(message), std::nullopt});
}

std::wstring SelectionOutcome::Summary(const wchar_t* countFormat) const
{
    // With 3 accepted, 2 refused and 1 not tried the count is 6.
    const int count = accepted_ + static_cast<int>(refused_.size()) + notTried_;
    std::wstring text = platform::Format(Translate(countFormat).c_str(), accepted_, count);
    long long refundCents = 0;
    for (const Refusal& refusal : refused_) {
        text += L"\n" + refusal.pcName + L": " + Translate(refusal.message);
        if (refusal.refund) {
            text += L" " + platform::Format(Translate(L"Give back %.2f.").c_str(), *refusal.refund);
            refundCents += Cents(*refusal.refund);
        }
    }
    // A single refusal already shows its own refund, so the total needs at least two; refunds of
    // 2.50 and 1.25 are added as 250 and 125 cents and print as 3.75.
    if (refundCents > 0 && refused_.size() > 1)
        text += L"\n" + platform::Format(Translate(L"Give back %.2f in all.").c_str(),
                                         static_cast<double>(refundCents) / 100.0);
    return text;
}

std::wstring PcNameOf(int pcId)
{
    PcInfo pc;
    pc.id = -1;
    // An empty name falls back to the id too, so the result is never blank.
    if (g_remoteDB.PcGet(pcId, pc) == 1 && pc.id == pcId && !pc.name.empty())
        return pc.name;
    return std::to_wstring(pcId);
}
