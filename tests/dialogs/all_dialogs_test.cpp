// Every dialog of the tree (each Dlg<Name>.h) is built from its template: the template exists,
// holds every control the dialog's code names with its kind, and the dialog shows. A screenshot
// of each is saved for review. Every template file of the resources parses.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/TextCodec.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

struct Entry {
    const char* name;
    std::function<std::unique_ptr<ui::Dialog>()> make;

    // A dialog whose constructor needs arguments offers ForCatalog() with sample ones.
    template <typename T>
    static Entry Of(const char* name)
    {
        return {name, [] {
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

TEST(AllDialogs, EveryDialogIsBuiltFromItsTemplate)
{
    ui::seam::EnsureApplication();
    for (const Entry& entry : kDialogs) {
        SCOPED_TRACE(entry.name);
        const std::unique_ptr<ui::Dialog> dialog = entry.make();
        for (const std::wstring& problem : dialog->TemplateProblems())
            ADD_FAILURE() << platform::ToUtf8(problem);
        ASSERT_TRUE(dialog->Create());
        dialog->ShowWindow(ui::Show::Normal);
        EXPECT_FALSE(ui::seam::SaveScreenshot(*dialog, std::string("dialog-") + entry.name).empty());
        dialog->DestroyWindow();
    }
}

TEST(AllDialogs, EveryTemplateOfTheResourcesParses)
{
    int count = 0;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(ui::ResourceFolder()) / "dialogs")) {
        SCOPED_TRACE(file.path().string());
        const int id = std::stoi(file.path().stem().string());
        const auto parsed = ui::DialogTemplate::Load(id);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->id, id);
        ++count;
    }
    EXPECT_GE(count, static_cast<int>(std::size(kDialogs)));
}

} // namespace
