/*
 * Reads, writes and deletes single keys of INI files, addressed by file name, section and key.
 * Most tests put exact bytes into a file of their own temporary folder, call the functions, and
 * compare the text returned or the bytes left behind. Reads answer with a fallback when there is
 * nothing to find, while writes and deletions report success and must leave the other lines alone.
 * The last tests turn to random content and to threads and a child process writing the same file
 * at once.
 */
#include "platform/IniFile.h"

#include "platform/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A new fixture is made for each test. File gives the wide path that the functions take, while Put
// and Get handle raw bytes, so that line ends and a BOM can be compared exactly.
class IniFileTest : public ::testing::Test {
protected:
    std::wstring File(const std::string& name = "settings.ini") const { return (folder_ / name).wstring(); }
    void Put(const std::string& bytes, const std::string& name = "settings.ini") const { folder_.Write(name, bytes); }
    std::string Get(const std::string& name = "settings.ini") const { return folder_.Read(name); }

    testfs::TempFolder folder_{"ini_test"};
};

// An expected "FALLBACK" means that the key must not be found, which keeps this apart from a key
// with an empty value.
struct ReadCase {
    const char* label;
    std::string content;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected; // with fallback "FALLBACK"
};

// The search stays within the first section of the name: a K in a second [S] is not found. A
// header without its closing bracket opens no section, so the key after it belongs to none. Quotes
// go only as a matching pair, and blanks inside them stay.
TEST_F(IniFileTest, ReadsWithProfileSemantics)
{
    // Some literals are split before a letter because a hex escape takes in all hex digits that
    // follow: "\x9F" and "e" written together would be read as one escape.
    const std::vector<ReadCase> cases = {
        {"plain", "[Config]\nServerIP=10.0.0.5\n", L"Config", L"ServerIP", L"10.0.0.5"},
        {"crlf", "[Config]\r\nServerIP=10.0.0.5\r\nX=1\r\n", L"Config", L"ServerIP", L"10.0.0.5"},
        {"case of names", "[config]\nserverip=a\n", L"CONFIG", L"ServerIP", L"a"},
        {"trimmed", "  [ Config ]  \n\t Key \t=  spaced value  \t\n", L"Config", L"Key", L"spaced value"},
        {"double quotes", "[S]\nK=\" quoted \"\n", L"S", L"K", L" quoted "},
        {"single quotes", "[S]\nK='x'\n", L"S", L"K", L"x"},
        {"unmatched quotes kept", "[S]\nK=\"x'\n", L"S", L"K", L"\"x'"},
        {"lone quote kept", "[S]\nK=\"\n", L"S", L"K", L"\""},
        {"first key wins", "[S]\nK=1\nk=2\n", L"S", L"K", L"1"},
        {"first section wins", "[S]\nA=1\n[S]\nK=2\n", L"S", L"K", L"FALLBACK"},
        {"empty value is not the fallback", "[S]\nK=\n", L"S", L"K", L""},
        {"missing key", "[S]\nA=1\n", L"S", L"K", L"FALLBACK"},
        {"key of another section", "[A]\nK=1\n[B]\nX=2\n", L"B", L"K", L"FALLBACK"},
        {"comment line", "[S]\n;K=1\nK=2\n", L"S", L"K", L"2"},
        {"no equals sign", "[S]\nK\nK=3\n", L"S", L"K", L"3"},
        {"equals in value", "[S]\nK=a=b\n", L"S", L"K", L"a=b"},
        {"bom", "\xEF\xBB\xBF[S]\nK=v\n", L"S", L"K", L"v"},
        {"utf-8 value", "[S]\nK=Gr\xC3\xBC\xC3\x9F" "e\n", L"S", L"K", L"Gr\u00FC\u00DFe"},
        {"invalid utf-8 value", "[S]\nK=a\xFF\xFE" "b\n", L"S", L"K", L"a\uFFFD\uFFFDb"},
        {"no line end at the end", "[S]\nK=last", L"S", L"K", L"last"},
        {"key before any section", "K=1\n[S]\n", L"S", L"K", L"FALLBACK"},
        {"broken header", "[S\nK=1\n", L"S", L"K", L"FALLBACK"},
        {"empty file", "", L"S", L"K", L"FALLBACK"},
    };
    for (const ReadCase& c : cases) {
        Put(c.content);
        EXPECT_EQ(platform::ReadIniString(File(), c.section, c.key, L"FALLBACK"), c.expected) << c.label;
    }
}

TEST_F(IniFileTest, ReadsNumbers)
{
    // The leading number counts, so "-7x" is -7. Text without a number, an empty value and a
    // missing key give the default 5, and numbers beyond the range of int stop at its nearest
    // limit.
    Put("[S]\nA=42\nB=-7x\nC=+3\nD=abc\nE=99999999999999999999\nF=-99999999999999999999\nG=\n");
    struct {
        const wchar_t* key;
        int expected;
    } cases[] = {{L"A", 42},           {L"B", -7},         {L"C", 3},    {L"D", 5},
                 {L"E", INT32_MAX},    {L"F", INT32_MIN},  {L"G", 5},    {L"Missing", 5}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::ReadIniInt(File(), L"S", c.key, 5), c.expected) << c.key;
}

TEST_F(IniFileTest, ReadsSectionAsKeyValueLines)
{
    // The entry with blanks and quotes comes back as "Key=v". The note, the line without an equals
    // sign and the blank line are left out, and the list ends at [C].
    Put("[A]\nx=1\n[B]\n; note\n Key = \"v\" \nplain\n\nother=2\n[C]\ny=3\n");
    EXPECT_EQ(platform::ReadIniSection(File(), L"b"), (std::vector<std::wstring>{L"Key=v", L"other=2"}));
    EXPECT_TRUE(platform::ReadIniSection(File(), L"Missing").empty());
}

TEST_F(IniFileTest, MissingOrUnusableFilesGiveTheFallback)
{
    EXPECT_EQ(platform::ReadIniString(File("none.ini"), L"S", L"K", L"d"), L"d");
    EXPECT_EQ(platform::ReadIniInt(File("none.ini"), L"S", L"K", 9), 9);
    EXPECT_TRUE(platform::ReadIniSection(File("none.ini"), L"S").empty());
    // A folder or a FIFO under the file's name neither crashes nor blocks the reader.
    fs::create_directories(folder_ / "dir.ini");
    EXPECT_EQ(platform::ReadIniString(File("dir.ini"), L"S", L"K", L"d"), L"d");
    ASSERT_EQ(::mkfifo((folder_ / "fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(platform::ReadIniString(File("fifo.ini"), L"S", L"K", L"d"), L"d");
    EXPECT_FALSE(platform::WriteIniString(File("fifo.ini"), L"S", L"K", L"v"));
    // A NUL in the name would address the file named by the text before it.
    Put("[S]\nK=real\n");
    const std::wstring withNul = File() + std::wstring(L"\0.other", 7);
    EXPECT_EQ(platform::ReadIniString(withNul, L"S", L"K", L"d"), L"d");
    EXPECT_FALSE(platform::WriteIniString(withNul, L"S", L"K", L"v"));
    // Neither call may have reached settings.ini, the file that the name would lead to if cut at
    // its NUL.
    EXPECT_EQ(Get(), "[S]\nK=real\n");
}

TEST_F(IniFileTest, HugeLinesAndNulBytesAreHarmless)
{
    // A value of 2 MiB shows that a line is not limited by a small buffer.
    std::string content = "[S]\nHuge=" + std::string(2 * 1024 * 1024, 'x') + "\nNul=a";
    // The NUL is added as a single character, since a plain literal would end there when made into
    // a string.
    content += '\0';
    content += "b\nK=ok\n";
    Put(content);
    EXPECT_EQ(platform::ReadIniString(File(), L"S", L"Huge").size(), 2u * 1024 * 1024);
    // The NUL stays in the value and does not end it.
    EXPECT_EQ(platform::ReadIniString(File(), L"S", L"Nul"), std::wstring(L"a\0b", 3));
    EXPECT_EQ(platform::ReadIniString(File(), L"S", L"K"), L"ok");
    // Changing one key writes the rest again, so the huge line must come through whole.
    ASSERT_TRUE(platform::WriteIniString(File(), L"S", L"K", L"new"));
    EXPECT_EQ(platform::ReadIniString(File(), L"S", L"Huge").size(), 2u * 1024 * 1024);
    EXPECT_EQ(platform::ReadIniString(File(), L"S", L"K"), L"new");
}

TEST_F(IniFileTest, OversizedFileIsNeitherReadNorOverwritten)
{
    // The key stands at the very start, before 17 MiB of comment. A reader that took just the
    // first part would find "v", and a writer that did so would lose the rest, so both calls must
    // refuse the file as a whole.
    const std::string content = "[S]\nK=v\n" + std::string(17 * 1024 * 1024, ';');
    Put(content);
    EXPECT_EQ(platform::ReadIniString(File(), L"S", L"K", L"d"), L"d");
    EXPECT_FALSE(platform::WriteIniString(File(), L"S", L"K", L"w"));
    EXPECT_EQ(Get().size(), content.size());
}

// Both texts are whole files, so a change to any byte outside the written key shows as a failure.
struct WriteCase {
    const char* label;
    std::string before;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    std::string after;
};

// An existing key keeps its spelling: writing "key" turns "Key=old" into "Key=new". A new key goes
// behind the last line of its section that is not blank, so the blank line before [B] stays where
// it was.
TEST_F(IniFileTest, WritesKeepTheRestOfTheFile)
{
    // New lines take the line end the file already uses, and an empty file gets a plain LF. A last
    // line without an end, or with a lone CR, is completed first; otherwise the new text would run
    // into it.
    const std::vector<WriteCase> cases = {
        {"replace keeps comments and other keys", "; head\n[Config]\nA=1\n; mid\nKey=old\nB=2\n",
         L"Config", L"key", L"new", "; head\n[Config]\nA=1\n; mid\nKey=new\nB=2\n"},
        {"crlf kept", "[Config]\r\nKey=old\r\nB=2\r\n", L"Config", L"Key", L"new",
         "[Config]\r\nKey=new\r\nB=2\r\n"},
        {"new key after the section's last line", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", L"a", L"New", L"v",
         "[A]\r\nx=1\r\nNew=v\r\n\r\n[B]\r\ny=2\r\n"},
        {"new key into the last section without line end", "[A]\nx=1", L"A", L"y", L"2", "[A]\nx=1\ny=2\n"},
        {"new section appended", "[A]\nx=1\n", L"B", L"y", L"2", "[A]\nx=1\n[B]\ny=2\n"},
        {"new section after a missing line end", "[A]\r\nx=1", L"B", L"y", L"2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"new section after a last line ended by a lone CR", "[A]\r\nx=1\r", L"B", L"y", L"2",
         "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"new key after a last line ended by a lone CR", "[A]\r\nx=1\r", L"A", L"y", L"2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"bom kept", "\xEF\xBB\xBF[A]\nx=1\n", L"A", L"x", L"2", "\xEF\xBB\xBF[A]\nx=2\n"},
        {"empty value", "[A]\nx=1\n", L"A", L"x", L"", "[A]\nx=\n"},
        {"into an empty file", "", L"Config", L"SaveLog", L"1", "[Config]\nSaveLog=1\n"},
        {"utf-8 text", "", L"S", L"Gr\u00FC\u00DF", L"\u20AC", "[S]\nGr\xC3\xBC\xC3\x9F=\xE2\x82\xAC\n"},
    };
    for (const WriteCase& c : cases) {
        Put(c.before);
        ASSERT_TRUE(platform::WriteIniString(File(), c.section, c.key, c.value)) << c.label;
        EXPECT_EQ(Get(), c.after) << c.label;
        // Reading with a fallback shows that an empty value was stored and that the key is not
        // missing.
        EXPECT_EQ(platform::ReadIniString(File(), c.section, c.key, L"FALLBACK"), c.value) << c.label;
    }
}

TEST_F(IniFileTest, WriteCreatesFileAndFolderAndKeepsMode)
{
    // Neither "a" nor "b" exists yet, so the write has to create both folders.
    const std::wstring nested = (folder_ / "a" / "b" / "new.ini").wstring();
    ASSERT_TRUE(platform::WriteIniString(nested, L"S", L"K", L"v"));
    EXPECT_EQ(platform::ReadIniString(nested, L"S", L"K"), L"v");

    Put("[S]\nK=1\n");
    // A file made anew would usually get other permissions, so 0640 shows that the mode survives
    // the write.
    ASSERT_EQ(::chmod((folder_ / "settings.ini").c_str(), 0640), 0);
    ASSERT_TRUE(platform::WriteIniString(File(), L"S", L"K", L"2"));
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "settings.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only the file and its lock file remain: no temporary file is left behind.
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder_.path()))
        entries += entry.path().filename() != "a";
    // The folder "a" from the first half of the test is not counted, which leaves settings.ini and
    // its lock file.
    EXPECT_EQ(entries, 2u);
}

TEST_F(IniFileTest, BadNamesAndValuesAreRefusedAndChangeNothing)
{
    const std::string before = "[S]\nK=1\n";
    // Each text would change the file's structure when read again. The line break in the first
    // value would start a section of its own, '=' would split the key too early, ']' would end the
    // header, and a leading '[' or ';' would turn the key into a header or a comment. A name of
    // blanks is empty once trimmed.
    struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"S", L"K", L"1\n[Evil]\nX=2"}, {L"S", L"K", L"a\rb"},  {L"S", L"K=x", L"v"}, {L"S]x", L"K", L"v"},
        {L"S\n", L"K", L"v"},            {L"S", L"", L"v"},       {L"", L"K", L"v"},    {L"S", L"[K", L"v"},
        {L"S", L";K", L"v"},             {L"S", L"  ", L"v"},
    };
    for (const auto& c : cases) {
        // Written anew for each case, so that one failing case does not spoil the next.
        Put(before);
        EXPECT_FALSE(platform::WriteIniString(File(), c.section, c.key, c.value)) << c.key;
        EXPECT_EQ(Get(), before);
    }
    Put(before);
    // This value needs an explicit length; as a plain pointer in the table it would end at the NUL
    // and look valid.
    EXPECT_FALSE(platform::WriteIniString(File(), L"S", L"K", std::wstring(L"a\0b", 3)));
    EXPECT_EQ(Get(), before);
}

TEST_F(IniFileTest, DeletesOnlyTheKey)
{
    Put("[A]\r\nK=1\r\nOther=2\r\n[B]\r\nK=3\r\n");
    // Section and key are found without regard to case, and the K of [B] must stay.
    ASSERT_TRUE(platform::DeleteIniKey(File(), L"a", L"k"));
    EXPECT_EQ(Get(), "[A]\r\nOther=2\r\n[B]\r\nK=3\r\n");
    // A key that is already absent counts as deleted, and so does one in a missing file, which
    // must not be created for it.
    EXPECT_TRUE(platform::DeleteIniKey(File(), L"A", L"Missing"));
    EXPECT_EQ(Get(), "[A]\r\nOther=2\r\n[B]\r\nK=3\r\n");
    EXPECT_TRUE(platform::DeleteIniKey(File("none.ini"), L"A", L"K"));
    EXPECT_FALSE(fs::exists(folder_ / "none.ini"));
}

// Random files built from the bytes that matter to the parser: reads never fail hard, and a
// write is always read back, whatever surrounds it.
TEST_F(IniFileTest, RandomFilesAreReadAndWrittenSafely)
{
    // Few different characters make headers, keys and comments likely to arise by chance. The
    // bytes above ASCII can form a BOM or invalid UTF-8.
    const std::string alphabet = std::string("[]=;\r\n\t \"'sSkK1\xef\xbb\xbf\xff", 20) + std::string(1, '\0');
    std::mt19937 random(20240102);
    for (int round = 0; round < 300; ++round) {
        std::string content;
        const size_t length = random() % 400;
        for (size_t i = 0; i < length; ++i)
            content += alphabet[random() % alphabet.size()];
        Put(content);
        // The content is random, so no result can be expected; the three reads just have to
        // return.
        static_cast<void>(platform::ReadIniString(File(), L"s", L"k"));
        static_cast<void>(platform::ReadIniSection(File(), L"S"));
        static_cast<void>(platform::ReadIniInt(File(), L"S", L"K", 0));
        // Must succeed for whatever content came before, even if [S] or K already occurs or the
        // last line is unfinished. Reading back with small letters checks that the same key is
        // found again.
        ASSERT_TRUE(platform::WriteIniString(File(), L"S", L"K", L"value")) << round;
        EXPECT_EQ(platform::ReadIniString(File(), L"s", L"k"), L"value") << round;
        EXPECT_TRUE(platform::DeleteIniKey(File(), L"S", L"K")) << round;
    }
}

// Threads and child write the same number of keys, from which the expected count is derived.
constexpr int kWritesPerWriter = 60;

// Stores the number i under the prefix followed by i. With a prefix of its own no thread
// overwrites another's key, so a missing key can only come from a lost write.
void WriteKeys(const std::wstring& file, const std::wstring& prefix)
{
    for (int i = 0; i < kWritesPerWriter; ++i) {
        if (!platform::WriteIniString(file, L"Shared", prefix + std::to_wstring(i), std::to_wstring(i)))
            ADD_FAILURE() << "write failed";
    }
}

TEST_F(IniFileTest, ConcurrentWritersLoseNoKey)
{
    // Keep is written by nobody afterwards, so the readers must find it at any moment.
    Put("[Shared]\nKeep=me\n");
    const std::wstring file = File();

    // A forked child writes while threads of this process write too.
    const pid_t child = ::fork();
    // The fork comes before the threads start. A child has just the calling thread, and a lock
    // held by another thread at that moment would stay locked in it.
    ASSERT_GE(child, 0);
    // A failed expectation in the child would be recorded in its own memory and not reach the
    // parent, so it reports by exit code. _exit leaves the copied test process without running its
    // destructors.
    if (child == 0) {
        for (int i = 0; i < kWritesPerWriter; ++i) {
            if (!platform::WriteIniString(file, L"Shared", L"child" + std::to_wstring(i), std::to_wstring(i)))
                ::_exit(1);
        }
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(WriteKeys, file, L"t" + std::to_wstring(t) + L"_");
    // Readers never see a half-written file.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(platform::ReadIniString(file, L"Shared", L"Keep"), L"me");
    for (std::thread& thread : threads)
        thread.join();
    int status = 0;
    // The child must have ended too before the keys are counted.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<std::wstring> lines = platform::ReadIniSection(file, L"Shared");
    // Keep and 60 keys from each of the four threads and the child: 1 + 5 * 60 = 301. Two writers
    // starting from the same old content would drop each other's keys and make it fewer.
    EXPECT_EQ(lines.size(), 1u + 5u * kWritesPerWriter);
    for (int i = 0; i < kWritesPerWriter; ++i) {
        EXPECT_EQ(platform::ReadIniString(file, L"Shared", L"child" + std::to_wstring(i)), std::to_wstring(i));
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(platform::ReadIniString(file, L"Shared", L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i)),
                      std::to_wstring(i));
    }
}

} // namespace
