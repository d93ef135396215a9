// What the lock screen shows from the settings file: the colour of the PC's name and the picture.
#include "client/lock/LockLook.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;

TEST(LockLook, TextColourIsThreeNumbersOrBlack)
{
    const struct {
        const wchar_t* text;
        client::TextColor color;
    } cases[] = {
        {L"255,0,0", {255, 0, 0}},
        {L" 1, 2 ,3", {1, 2, 3}},
        {L"0,0,255", {0, 0, 255}},
        {L"", {}},
        {L"12", {}},
        {L"a,b,c", {}},
        {L"300,0,0", {}},
        {L"1,2,3,4", {}},
        {L"-1,0,0", {}},
        {L"1,,3", {}},
        {L"0x10,0,0", {}},
        {L"99999999999,0,0", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::ParseTextRgb(c.text), c.color) << testing::PrintToString(std::wstring(c.text));
    }
    EXPECT_EQ(client::FormatTextRgb({0, 0, 255}), L"0,0,255");
}

TEST(LockLook, PictureIsTheChosenJpegWhenItExistsElseTheDefault)
{
    const fs::path folder = fs::temp_directory_path() / ("vantrel-lock-look-" + std::to_string(::getpid()));
    fs::create_directories(folder / "dir.jpg");
    for (const char* name : {"X.JPG", "x.png", "y.jpg.txt"})
        std::ofstream(folder / name) << "picture";
    const std::wstring settings = (folder / "VantrelClient.ini").wstring();
    const std::wstring fallback = (folder / "Skins" / "Default" / "lock.jpg").wstring();
    const struct {
        std::wstring chosen;
        std::wstring shown;
    } cases[] = {
        {L"", fallback},
        {(folder / "X.JPG").wstring(), (folder / "X.JPG").wstring()},
        {(folder / "x.png").wstring(), fallback},
        {(folder / "y.jpg.txt").wstring(), fallback},
        {(folder / "missing.jpg").wstring(), fallback},
        {(folder / "dir.jpg").wstring(), fallback},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::WriteIniString(settings, L"Config", L"LockScreen", c.chosen));
        EXPECT_EQ(client::LockPicturePath(settings, folder.wstring()), c.shown)
            << testing::PrintToString(c.chosen);
    }
    fs::remove_all(folder);
}

} // namespace
