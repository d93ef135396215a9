#pragma once
// A temporary program folder holding a copy of the shipped language files; the program runs as
// if installed there for the life of the object.
#include <filesystem>
#include <string>

class LanguageProgramFolder {
public:
    LanguageProgramFolder();
    ~LanguageProgramFolder();
    LanguageProgramFolder(const LanguageProgramFolder&) = delete;
    LanguageProgramFolder& operator=(const LanguageProgramFolder&) = delete;

    std::filesystem::path Language() const { return root_ / "Language"; }
    void Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path root_;
};
