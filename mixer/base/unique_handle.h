#pragma once
// Move-only owners of Win32 handles: one template over the handle type, its close function and
// its invalid value, and one alias per kind.

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <setupapi.h>

#include <utility>

namespace sv {

template <typename T, auto Close, T Invalid>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    T Get() const { return handle_; }
    bool Valid() const { return handle_ != Invalid; }
    explicit operator bool() const { return Valid(); }
    T Release() { return std::exchange(handle_, Invalid); }
    void Reset(T handle = Invalid) {
        if (handle_ != Invalid) Close(handle_);
        handle_ = handle;
    }
    // Closes what is held and hands out the address for an API to fill.
    T* Put() {
        Reset();
        return &handle_;
    }

private:
    T handle_ = Invalid;
};

namespace detail {
inline void CloseHandleFn(HANDLE h) {
    ::CloseHandle(h);
}
inline void CloseKeyFn(HKEY k) {
    ::RegCloseKey(k);
}
inline void DestroyDeviceInfoFn(HDEVINFO h) {
    ::SetupDiDestroyDeviceInfoList(h);
}
}  // namespace detail

// Handles from CreateFile are invalid at INVALID_HANDLE_VALUE; the others at null. The invalid
// value of a file handle is not a constant expression, so files keep null here and the opener
// maps INVALID_HANDLE_VALUE to null.
using UniqueFile = UniqueHandle<HANDLE, detail::CloseHandleFn, nullptr>;
using UniqueKey = UniqueHandle<HKEY, detail::CloseKeyFn, nullptr>;
using UniqueDevInfo = UniqueHandle<HDEVINFO, detail::DestroyDeviceInfoFn, nullptr>;

}  // namespace sv

#endif  // _WIN32
