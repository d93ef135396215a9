#pragma once
// What decides the load tool's exit code: a broken invariant, an unanswered request or a
// service that died. Timings never fail a run; they are printed next to their targets.
#include <mutex>
#include <string>

class Verdict {
public:
    // Prints the reason at once.
    void Fail(const std::string& reason);
    // Fails with the reason unless the condition holds; the condition.
    bool Check(bool condition, const std::string& reason);
    [[nodiscard]] int Failures() const;

private:
    mutable std::mutex mutex_;
    int failures_ = 0;
};
