// What the lock screen shows from the settings file: the colour of the PC's name and the picture,
// and the program folder's picture when the café chose none.
#include "client/lock/LockLook.h"

#include <filesystem>
#include <fstream>

#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/ui/Resources.h"

namespace {

namespace fs = std::filesystem;

// A colour is accepted only as exactly three decimal numbers from 0 to 255, with spaces allowed
// around them. Anything else gives the default colour as a whole: 300 is not cut down to 255, and
// 99999999999, too large for 32 bits, must not wrap into range.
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
    // The process number keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("vantrel-lock-look-" + std::to_string(::getpid()));
    // A folder with a picture's extension: it exists, yet must not be taken as the picture. The
    // call creates the parent folder too.
    fs::create_directories(folder / "dir.jpg");
    // The files hold plain text, so the choice rests on the name's last extension, in either case,
    // and on the file's existence, not on its content.
    for (const char* name : {"X.JPG", "x.png", "y.jpg.txt"})
        std::ofstream(folder / name) << "picture";
    const std::wstring settings = (folder / "VantrelClient.ini").wstring();
    // Not created here, so the default path is returned without a check that it exists.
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

TEST(LockLook, TheProgramFolderShipsADefaultPictureOnWhichTheBlackNameReads)
{
    const std::wstring path =
        client::LockPicturePath(L"/nonexistent/VantrelClient.ini", platform::FromUtf8(CLIENT_PROGRAM_FOLDER));
    ASSERT_TRUE(fs::is_regular_file(fs::path(path))) << fs::path(path);
    const QImage picture = ui::LoadImageFile(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 1280);
    EXPECT_GE(picture.height(), 720);
    EXPECT_LT(fs::file_size(fs::path(path)), 300u * 1024);
    // Under the name (its place on a screen of 1280 by 720 or more): light enough for black text.
    const QImage screen = picture.scaled(1280, 720);
    // Samples 14 rows of 100 points, y from 50 to 115 and x from 50 to 545, each of which must be
    // brighter than 180 of 255.
    for (int y = 50; y < 120; y += 5) {
        for (int x = 50; x < 550; x += 5)
            ASSERT_GT(qGray(screen.pixel(x, y)), 180) << x << "," << y;
    }
}

} // namespace
