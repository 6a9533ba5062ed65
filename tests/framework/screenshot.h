/*
 * Repaints a window, copies its rectangle from the screen into a memory bitmap and writes that out
 * as a file. Since the pixels come from the screen, the window must be visible, and whatever
 * covers it ends up in the picture. Failures return silently.
 */
#pragma once
// Saves what a window shows (frame and caption included) as a 32-bit BMP next to the test
// results, so a person can look at the framework's windows.

#include <windows.h>

#include <cstdio>
#include <vector>

namespace sv::test {

inline void SaveWindowPicture(HWND hwnd, const char* path) {
    ::RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT rc;
    if (!::GetWindowRect(hwnd, &rc)) return;
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height stores the rows from the top down, in memory and in the file alike.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = ::CreateCompatibleDC(nullptr);
    if (dib == nullptr || mem == nullptr || bits == nullptr) {
        if (dib != nullptr) ::DeleteObject(dib);
        if (mem != nullptr) ::DeleteDC(mem);
        return;
    }
    // Kept to be selected back at the end, because a bitmap still selected into a device context
    // cannot be deleted.
    HGDIOBJ old = ::SelectObject(mem, dib);
    HDC screen = ::GetDC(nullptr);
    ::BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    ::ReleaseDC(nullptr, screen);
    ::GdiFlush();
    if (std::FILE* f = std::fopen(path, "wb")) {
        BITMAPFILEHEADER file = {};
        // Rows of 4-byte pixels need no padding: 420 x 260 gives 436800 bytes.
        const DWORD size = static_cast<DWORD>(w) * static_cast<DWORD>(h) * 4;
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(file) + sizeof(BITMAPINFOHEADER);
        file.bfSize = file.bfOffBits + size;
        std::fwrite(&file, sizeof(file), 1, f);
        std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, f);
        std::fwrite(bits, 1, size, f);
        std::fclose(f);
    }
    ::SelectObject(mem, old);
    ::DeleteObject(dib);
    ::DeleteDC(mem);
}

}  // namespace sv::test
