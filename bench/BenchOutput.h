#pragma once
// What every benchmark prints with: unbuffered lines and the median of its rounds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

inline void Print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
