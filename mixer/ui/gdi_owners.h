/*
 * Ties Win32 handles, a selected GDI object, a window's DC and a COM reference to the lifetime of
 * C++ objects, so that destructors do the releasing when a scope ends. The handle owners are
 * aliases of UniqueHandle, each built from a small release function and nullptr as the empty
 * value. Declaration order matters to users: locals go in reverse order, so a SelectedObject
 * declared after its memory DC and its bitmap puts the old object back before either is deleted.
 */
#pragma once
// Owners of GDI objects and COM pointers for the drawing code, where hand-paired calls leak.

#include <windows.h>

#include <utility>

#include "base/unique_handle.h"

namespace sv {

namespace detail {
inline void DeleteDCFn(HDC dc) {
    ::DeleteDC(dc);
}
inline void DeleteObjectFn(HGDIOBJ object) {
    ::DeleteObject(object);
}
inline void DeleteRgnFn(HRGN rgn) {
    ::DeleteObject(rgn);
}
inline void DeleteBitmapFn(HBITMAP bitmap) {
    ::DeleteObject(bitmap);
}
inline void DeletePenFn(HPEN pen) {
    ::DeleteObject(pen);
}
inline void DeleteBrushFn(HBRUSH brush) {
    ::DeleteObject(brush);
}
inline void FreeLibraryFn(HMODULE module) {
    ::FreeLibrary(module);
}
inline void DestroyMenuFn(HMENU menu) {
    ::DestroyMenu(menu);
}
}  // namespace detail

using UniqueMemDC = UniqueHandle<HDC, detail::DeleteDCFn, nullptr>;
using UniqueRgn = UniqueHandle<HRGN, detail::DeleteRgnFn, nullptr>;
using UniqueBitmap = UniqueHandle<HBITMAP, detail::DeleteBitmapFn, nullptr>;
using UniquePen = UniqueHandle<HPEN, detail::DeletePenFn, nullptr>;
using UniqueBrush = UniqueHandle<HBRUSH, detail::DeleteBrushFn, nullptr>;
using UniqueLibrary = UniqueHandle<HMODULE, detail::FreeLibraryFn, nullptr>;
using UniqueMenu = UniqueHandle<HMENU, detail::DestroyMenuFn, nullptr>;

// Selects an object into a context and puts the previous one back when it goes.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        // Null or HGDI_ERROR means the selection failed, so there is no earlier object to put
        // back.
        if (old_ != nullptr && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// GetDC / ReleaseDC of a window.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDC() {
        // ReleaseDC needs the window that GetDC was given, which is why hwnd_ is kept beside the
        // DC.
        if (dc_ != nullptr) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
};

// A move-only reference to a COM interface.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        // Without this test a self-move would release the reference and leave the pointer null.
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() {
        // The member is cleared before Release runs, so anything that Release calls back into
        // finds this pointer empty, not dangling.
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    // For out-parameters: the held reference is released first, because the callee overwrites the
    // pointer without releasing it.
    T** Put() {
        Reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

}  // namespace sv
