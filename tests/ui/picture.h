#pragma once
// Pictures of what the drawing tests drew: read back from a window or a memory surface, saved as
// bitmap files next to the test results so a person can look.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ui/gdi_owners.h"

namespace sv {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // top-down, 0x00RRGGBB
};

// Tests that show a window on the shared virtual display hold this while their window is up:
// CTest runs test programs side by side, and a window over another one spoils its picture.
class DisplayLock {
public:
    DisplayLock() : mutex_(::CreateMutexA(nullptr, FALSE, "SonvistaTestDisplay")) {
        if (mutex_ != nullptr) held_ = ::WaitForSingleObject(mutex_, 300000) != WAIT_TIMEOUT;
    }
    ~DisplayLock() {
        if (held_) ::ReleaseMutex(mutex_);
        if (mutex_ != nullptr) ::CloseHandle(mutex_);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};

// Runs the window messages that are waiting, for about half a second.
inline void Pump() {
    MSG msg;
    for (int i = 0; i < 50; ++i) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(10);
    }
}

// A 32-bit top-down memory surface to draw on and read back.
class MemorySurface {
public:
    MemorySurface(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dib_.Reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
        dc_.Reset(::CreateCompatibleDC(nullptr));
        if (dib_ && dc_) old_ = ::SelectObject(dc_.Get(), dib_.Get());
    }
    ~MemorySurface() {
        if (old_ != nullptr) ::SelectObject(dc_.Get(), old_);
    }
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    HDC Dc() const { return dc_.Get(); }
    bool Ok() const { return bits_ != nullptr && dc_; }
    Picture Read() const {
        ::GdiFlush();
        Picture p;
        p.width = width_;
        p.height = height_;
        p.pixels.resize(static_cast<size_t>(width_) * height_);
        const auto* src = static_cast<const std::uint32_t*>(bits_);
        for (size_t i = 0; i < p.pixels.size(); ++i)
            p.pixels[i] = src[i] & 0x00FFFFFFu;
        return p;
    }

private:
    int width_ = 0;
    int height_ = 0;
    void* bits_ = nullptr;
    UniqueBitmap dib_;
    UniqueMemDC dc_;
    HGDIOBJ old_ = nullptr;
};

// What the window shows now, read from the window itself (other windows on the display do not
// matter).
inline Picture Capture(HWND hwnd, int width, int height) {
    MemorySurface mem(width, height);
    if (!mem.Ok()) return Picture{};
    {
        WindowDC window(hwnd);
        ::BitBlt(mem.Dc(), 0, 0, width, height, window.Get(), 0, 0, SRCCOPY);
    }
    return mem.Read();
}

inline void SaveBmp(const Picture& p, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER head{};
    const DWORD size = static_cast<DWORD>(p.pixels.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(head);
    file.bfSize = file.bfOffBits + size;
    head.biSize = sizeof(head);
    head.biWidth = p.width;
    head.biHeight = -p.height;
    head.biPlanes = 1;
    head.biBitCount = 32;
    head.biCompression = BI_RGB;
    std::fwrite(&file, sizeof(file), 1, f);
    std::fwrite(&head, sizeof(head), 1, f);
    std::fwrite(p.pixels.data(), 4, p.pixels.size(), f);
    std::fclose(f);
}

}  // namespace sv
