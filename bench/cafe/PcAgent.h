#pragma once
// One café PC: idle, then a member's session (or a prepaid one the counter opens), then the
// checkout by the member or the counter; every step is one or a few requests.
#include <chrono>
#include <random>

#include "cafe/CafeRun.h"

class PcAgent {
public:
    PcAgent(CafeRun& cafe, int pc, std::mt19937& random);

    [[nodiscard]] bool InSession() const { return m_inSession; }
    [[nodiscard]] std::chrono::steady_clock::time_point Due() const { return m_due; }
    // Starts or ends the session, whichever is due.
    void Step();
    void End();

private:
    int Uniform(int low, int high);
    void Start();

    CafeRun& m_cafe;
    const int m_pc;
    std::mt19937& m_random;
    std::chrono::steady_clock::time_point m_due;
    bool m_inSession = false;
    bool m_prepaid = false;
    int m_member = -1;
    double m_balanceBefore = 0;
};
