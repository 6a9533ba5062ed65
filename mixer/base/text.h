#pragma once
// Text into fixed buffers. Every copy of text into a fixed-size buffer goes through CopyText, so a
// buffer is never overrun and always ends in a terminator.

#include <cstddef>
#include <cstring>

namespace sv {

// Copies at most size - 1 characters of src into dst and terminates it. A null src copies an
// empty string; a size of 0 writes nothing. Returns 1 when all of src fitted, 0 when it was cut.
inline int CopyText(char* dst, std::size_t size, const char* src) {
    if (dst == nullptr || size == 0) return 0;
    if (src == nullptr) src = "";
    std::size_t n = 0;
    while (n + 1 < size && src[n] != '\0') {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = '\0';
    return src[n] == '\0' ? 1 : 0;
}

template <std::size_t N>
inline int CopyText(char (&dst)[N], const char* src) {
    return CopyText(dst, N, src);
}

// Case-insensitive ASCII comparison of the first n characters; device paths and prefixes are
// compared this way.
inline bool EqualsNoCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char ca = a[i], cb = b[i];
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
    return true;
}

inline bool EqualsNoCase(const char* a, const char* b) {
    return EqualsNoCase(a, b, static_cast<std::size_t>(-1));
}

}  // namespace sv
