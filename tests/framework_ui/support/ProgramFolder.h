#pragma once
// A temporary program folder holding a copy of the shipped language files; the program runs as
// if installed there for the life of the object.
#include <filesystem>
#include <string>

class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::filesystem::path Language() const { return root_ / "Language"; }
    void Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path root_;
};
