// Every dialog of the tree (each Dlg<Name>.h) is built from its template in its program's resource
// set: the template exists, holds every control the dialog's code names with its kind, and the
// dialog shows. A screenshot of each is saved for review. Every template file of every set parses.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/TextCodec.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

struct Entry {
    const char* name;
    const char* resourceSet;
    std::function<std::unique_ptr<ui::Dialog>()> make;

    // A dialog whose constructor needs arguments offers ForCatalog() with sample ones.
    template <typename T> static Entry Of(const char* name, const char* resourceSet)
    {
        return {name, resourceSet, [] {
                    if constexpr (requires { T::ForCatalog(); })
                        return std::unique_ptr<ui::Dialog>(T::ForCatalog());
                    else
                        return std::unique_ptr<ui::Dialog>(std::make_unique<T>());
                }};
    }
};

} // namespace

#include "AllDialogs.inc"

namespace {

const Entry kDialogs[] = {VANTREL_ALL_DIALOGS};

// resources/<set> beside the test program, one folder per program.
const std::filesystem::path& SetsFolder()
{
    static const std::filesystem::path folder = ui::ResourceFolder();
    return folder;
}

// Points the window layer at one set; back at the first one when the test is over.
class ResourceSetUse {
public:
    explicit ResourceSetUse(const std::filesystem::path& set) { ui::SetResourceFolder(set.wstring()); }
    ~ResourceSetUse() { ui::SetResourceFolder(SetsFolder().wstring()); }
};

TEST(AllDialogs, EveryDialogIsBuiltFromItsTemplate)
{
    ui::seam::EnsureApplication();
    for (const Entry& entry : kDialogs) {
        SCOPED_TRACE(std::string(entry.resourceSet) + ": " + entry.name);
        const ResourceSetUse use(SetsFolder() / entry.resourceSet);
        const std::unique_ptr<ui::Dialog> dialog = entry.make();
        for (const std::wstring& problem : dialog->TemplateProblems())
            ADD_FAILURE() << platform::ToUtf8(problem);
        ASSERT_TRUE(dialog->Create());
        dialog->ShowWindow(ui::Show::Normal);
        EXPECT_FALSE(ui::seam::SaveScreenshot(*dialog, std::string("dialog-") + entry.name).empty());
        dialog->DestroyWindow();
    }
}

TEST(AllDialogs, EveryTemplateOfEverySetParses)
{
    int dialogs = 0;
    int menus = 0;
    for (const auto& set : std::filesystem::directory_iterator(SetsFolder())) {
        const ResourceSetUse use(set.path());
        for (const auto& file : std::filesystem::directory_iterator(set.path() / "dialogs")) {
            SCOPED_TRACE(file.path().string());
            const int id = std::stoi(file.path().stem().string());
            const auto parsed = ui::DialogTemplate::Load(id);
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->id, id);
            ++dialogs;
        }
        for (const auto& file : std::filesystem::directory_iterator(set.path() / "menus")) {
            SCOPED_TRACE(file.path().string());
            EXPECT_NE(ui::Menu::Load(std::stoi(file.path().stem().string())), nullptr);
            ++menus;
        }
    }
    EXPECT_GE(dialogs, static_cast<int>(std::size(kDialogs)));
    EXPECT_GT(menus, 0);
}

// The console's and the client's main windows are both template 102, and their menus both 128:
// each program reads its own from its set.
TEST(AllDialogs, EachProgramHasItsOwnSet)
{
    for (const char* program : {"Vantrel", "VantrelClient", "Halvix"})
        EXPECT_TRUE(std::filesystem::is_directory(SetsFolder() / program / "dialogs")) << program;
}

} // namespace
