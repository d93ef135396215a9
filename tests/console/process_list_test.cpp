// The process list a client PC reports, read into entries, and the ids "endprocess" carries.
#include "console/processes/ProcessList.h"

#include <gtest/gtest.h>

namespace {

std::wstring Describe(const std::vector<ProcessEntry>& entries)
{
    std::wstring text;
    for (const ProcessEntry& entry : entries)
        text +=
            std::to_wstring(entry.pid) + L"/" + entry.pidText + L"/" + entry.image + L"/" + entry.user + L" ";
    return text;
}

TEST(ProcessList, EntriesAreReadAndEmptyPiecesSkipped)
{
    struct Case {
        const wchar_t* reply;
        const wchar_t* entries;
    };
    for (const Case& c : {
             Case{L"1234;a.exe;bob|5678;b.exe|", L"1234/1234/a.exe/bob 5678/5678/b.exe/ "},
             Case{L"||1;x;y||", L"1/1/x/y "},
             Case{L"1;;x;y", L"1/1/x/y "},
             Case{L"", L""},
             Case{L"|;|;;|", L""},
             // An id that is no whole number is shown and never ended; a cut one neither.
             Case{L"abc;x;y|", L"0/abc/x/y "},
             Case{L"12x;x;y|-5;z|99999999999;big|", L"0/12x/x/y 0/-5/z/ 0/99999999999/big/ "},
         }) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(Describe(ParseProcessList(c.reply)), c.entries);
    }
}

TEST(ProcessList, OnlyIdsAboveZeroAreEnded)
{
    EXPECT_EQ(ProcessIdList({1234, 5678}), L"1234|5678|");
    EXPECT_EQ(ProcessIdList({0, 1234, -3}), L"1234|");
    EXPECT_EQ(ProcessIdList({0}), L"");
    EXPECT_EQ(ProcessIdList({}), L"");
}

} // namespace
