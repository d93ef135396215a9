#pragma once
// What a command sent for each PC of a selection came to: how many the service accepted, and
// for each one it refused the PC's name, the service's message and any money to give back;
// shown to the operator once, after the last PC.
#include <optional>
#include <string>
#include <vector>

class SelectionOutcome {
public:
    void Accepted() { ++accepted_; }
    void Refused(int pcId, std::wstring message, std::optional<float> refund = std::nullopt);
    // The PC named as the caller shows it (a PC the service no longer knows keeps its name).
    void Refused(std::wstring pcName, std::wstring message);
    // PCs of the selection left untried after a refusal that stops the command.
    void NotTried(int count) { notTried_ += count; }

    [[nodiscard]] int AcceptedCount() const { return accepted_; }
    [[nodiscard]] bool AllAccepted() const { return refused_.empty() && notTried_ == 0; }
    // The count line (a format of the accepted and the whole count, translated), then a line
    // per refused PC: "PC-07: Status error." and, where money was paid for it, what to give back.
    [[nodiscard]] std::wstring Summary(const wchar_t* countFormat) const;

private:
    struct Refusal {
        std::wstring pcName;
        std::wstring message;
        std::optional<float> refund;
    };
    int accepted_ = 0;
    int notTried_ = 0;
    std::vector<Refusal> refused_;
};

// The PC's name as the service has it; its id when the service does not know it.
[[nodiscard]] std::wstring PcNameOf(int pcId);
