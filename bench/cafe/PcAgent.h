#pragma once
// One café PC: idle, then a member's session (or a prepaid one the counter opens), then the
// checkout by the member or the counter; every step is one or a few requests.
#include <chrono>
#include <random>

#include "cafe/CafeRun.h"

class PcAgent {
public:
    PcAgent(CafeRun& cafe, int pc, std::mt19937& random);

    [[nodiscard]] bool InSession() const { return inSession_; }
    [[nodiscard]] std::chrono::steady_clock::time_point Due() const { return due_; }
    // Starts or ends the session, whichever is due.
    void Step();
    void End();

private:
    int Uniform(int low, int high);
    void Start();

    CafeRun& cafe_;
    const int pc_;
    std::mt19937& random_;
    std::chrono::steady_clock::time_point due_;
    bool inSession_ = false;
    bool prepaid_ = false;
    int member_ = -1;
    double balanceBefore_ = 0;
};
