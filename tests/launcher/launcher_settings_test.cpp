/*
 * Checks the launcher's pieces that need neither a window nor a running program: command-line
 * parsing, the support page address, the settings with their defaults, and the session password.
 * The first two run through tables of inputs and expected results. The settings are read through a
 * real ini file in a temporary folder, first with nothing written and then with values that
 * replace the defaults. The password is random, so it is judged over many draws.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "launcher/LauncherArguments.h"
#include "launcher/LauncherSettings.h"
#include "launcher/SessionPassword.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"

namespace {

TEST(LauncherArguments, ProductAndVersionFollowAnyFirstCharacter)
{
    struct Case {
        std::vector<std::wstring> arguments;
        const wchar_t* product;
        const wchar_t* version;
    };
    // One leading character is dropped whatever it is, then the name is compared without regard to
    // case. So "xproduct=y" counts, while "product=y" loses its "p" and "--product=z" keeps a
    // dash, and neither matches. When a name is repeated the last value wins.
    const Case cases[] = {
        {{L"-product=Vantrel", L"-version=20261226"}, L"Vantrel", L"20261226"},
        {{L"/product=x"}, L"x", L""},
        {{L"-VERSION=1", L"-Product=Y"}, L"Y", L"1"},
        {{L"xproduct=y"}, L"y", L""},
        {{L"product=y", L"--product=z", L"-productx", L"-"}, L"", L""},
        {{L"-product=a", L"-product=b"}, L"b", L""},
    };
    for (const Case& c : cases) {
        const LauncherArguments parsed = ParseLauncherArguments(c.arguments);
        // The first argument labels a failure, so a new case needs at least one.
        EXPECT_EQ(parsed.product, c.product) << platform::ToUtf8(c.arguments[0]);
        EXPECT_EQ(parsed.version, c.version) << platform::ToUtf8(c.arguments[0]);
    }
}

TEST(SupportPageAddress, CarriesTheEncodedSessionIdInItsOrderOverHttpsOnly)
{
    struct Case {
        const wchar_t* server;
        const wchar_t* product;
        const wchar_t* sessionId;
        const wchar_t* address;
    };
    // The product is put in capitals and a closing slash on the server is not doubled. The id is
    // form-encoded: a blank becomes "+", "#" becomes %23 and "ü" its two UTF-8 bytes %C3%BC. Plain
    // http, a missing host or a server with a query gives an empty address.
    const Case cases[] = {
        {L"https://help.example", L"vantrel", L"123456789",
         L"https://help.example/"
         L"halvix.php?type=askremote&product=VANTREL&version=20261226&sessionid=123456789"},
        {L"HTTPS://help.example/", L"x", L"a b",
         L"HTTPS://help.example/halvix.php?type=askremote&product=X&version=20261226&sessionid=a+b"},
        {L"https://h", L"p", L"123#456",
         L"https://h/halvix.php?type=askremote&product=P&version=20261226&sessionid=123%23456"},
        {L"https://h", L"p", L"ü~-._",
         L"https://h/halvix.php?type=askremote&product=P&version=20261226&sessionid=%C3%BC%7E-._"},
        {L"http://help.example", L"p", L"1", L""},
        {L"https://", L"p", L"1", L""},
        {L"https://h?x=1", L"p", L"1", L""},
        {L"", L"p", L"1", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SupportPageAddress(c.server, c.product, L"20261226", c.sessionId), c.address)
            << platform::ToUtf8(c.server);
}

TEST(LauncherSettings, DefaultsNameTheProgramBesideTheLauncherAndSettingsReplaceThem)
{
    const testfs::TempFolder folder("launcher_settings");
    const std::wstring ini = (folder / "Halvix.ini").wstring();
    // Nothing is written to the ini yet, so these values all come from the folder passed in.
    const LauncherSettings defaults = ReadLauncherSettings(ini, L"/opt/v");
    EXPECT_EQ(defaults.program, L"/opt/v/AnyDesk");
    EXPECT_EQ(defaults.unit, L"AnyDesk");
    EXPECT_EQ(defaults.installFolder, L"/opt/v/AnyDesk-install");
    EXPECT_EQ(defaults.installArguments,
              (std::vector<std::wstring>{L"--install", L"/opt/v/AnyDesk-install", L"--silent"}));
    EXPECT_EQ(defaults.passwordArguments, std::vector<std::wstring>{L"--set-password"});
    EXPECT_EQ(defaults.idArguments, std::vector<std::wstring>{L"--get-id"});
    EXPECT_TRUE(defaults.supportServer.starts_with(L"https://"));

    ASSERT_TRUE(platform::WriteIniString(ini, L"Remote", L"Program", L"/usr/bin/remote tool"));
    ASSERT_TRUE(platform::WriteIniString(ini, L"Remote", L"InstallFolder", L"/srv/a folder"));
    // The line is split before {folder} is filled in, so the blank in "/srv/a folder" does not
    // break the argument. Quotes hold words together, and $(id) stays plain text because no shell
    // is involved.
    ASSERT_TRUE(platform::WriteIniString(ini, L"Remote", L"InstallArguments",
                                         L"install --to={folder} \"two words\" $(id)"));
    // A key that is present but empty means no arguments; it does not fall back to "--get-id".
    ASSERT_TRUE(platform::WriteIniString(ini, L"Remote", L"IdArguments", L""));
    const LauncherSettings set = ReadLauncherSettings(ini, L"/opt/v");
    EXPECT_EQ(set.program, L"/usr/bin/remote tool");
    EXPECT_EQ(set.installArguments,
              (std::vector<std::wstring>{L"install", L"--to=/srv/a folder", L"two words", L"$(id)"}));
    EXPECT_TRUE(set.idArguments.empty());
}

TEST(SessionPassword, AlwaysSixDigitsWithLeadingZerosKept)
{
    std::set<std::wstring> seen;
    bool leadingZero = false;
    for (int i = 0; i < 10000; ++i) {
        const std::wstring password = MakeSessionPassword();
        ASSERT_EQ(password.size(), 6u) << platform::ToUtf8(password);
        ASSERT_EQ(password.find_first_not_of(L"0123456789"), std::wstring::npos);
        leadingZero = leadingZero || password[0] == L'0';
        // About 50 repeats are to be expected: 10,000 draws make some 50 million pairs, each equal
        // with a chance of one in a million. That leaves roughly 9,950 distinct values, well above
        // the limit below.
        seen.insert(password);
    }
    EXPECT_TRUE(leadingZero);
    // 10 000 draws from a million repeat a few values, not many.
    EXPECT_GT(seen.size(), 9800u);
}

} // namespace
