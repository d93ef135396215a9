#pragma once
// A function-local static that is never destroyed: code that runs while the program exits
// (destructors of other statics that log) still finds it intact.
#include <new>
#include <utility>

namespace platform {

template <typename T> class Immortal {
public:
    template <typename... Args> explicit Immortal(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() { return std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace platform
