/*
 * Counts failures under a mutex that is also held while printing, so reasons from several threads
 * come out one by one.
 */
#include "cafe/Verdict.h"

#include "BenchOutput.h"

void Verdict::Fail(const std::string& reason)
{
    const std::lock_guard lock(mutex_);
    ++failures_;
    Print("  FAILED: " + reason + "\n");
}

bool Verdict::Check(bool condition, const std::string& reason)
{
    if (!condition)
        Fail(reason);
    return condition;
}

int Verdict::Failures() const
{
    const std::lock_guard lock(mutex_);
    return failures_;
}
