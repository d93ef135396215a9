#pragma once
// A small tmpfs on a new temporary folder, mounted in a mount namespace of the test's own thread:
// the rest of the machine never sees it, and it goes with the test process however that ends.
// Unmounted when the object goes. Needs the right to mount (root).
#include <cstddef>
#include <string>

class TmpfsMount {
public:
    explicit TmpfsMount(size_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    [[nodiscard]] bool Mounted() const { return mounted_; }
    // Why the mount was not made.
    [[nodiscard]] const std::string& Failure() const { return failure_; }
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string failure_;
    bool mounted_ = false;
};

// Writes the file until the file system refuses more (or the bound is reached); the bytes written.
size_t FillFileSystem(const std::string& file, size_t bound);
