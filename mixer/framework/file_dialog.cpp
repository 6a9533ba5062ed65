/*
 * Turns a bar-separated filter into the list form the common dialogs read, and runs the system's
 * open or save dialog with it. The constructor fills the object's own buffers, and DoModal lends
 * them to the system, which writes the chosen path over the initial name in path_.
 */
#include "framework/file_dialog.h"

#include <commdlg.h>

#include <cstring>

#include "base/text.h"

namespace sv {

int ConvertFileFilter(const char* filter, char* out, std::size_t size) {
    if (out == nullptr || size < 2) return 0;
    out[0] = out[1] = '\0';
    if (filter == nullptr) return 1;
    const std::size_t n = std::strlen(filter);
    // The converted text needs one more terminator than the source has characters.
    if (n + 2 > size) return 0;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = filter[i] == '|' ? '\0' : filter[i];
    // Two terminators end the list even when the source lacks its closing bars: "a|b" has n = 3
    // and fills 5 bytes, a 0 b 0 0.
    out[n] = '\0';
    out[n + 1] = '\0';
    return 1;
}

FileDialog::FileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                       const char* filter, HWND owner)
    : open_(open), flags_(flags), owner_(owner) {
    CopyText(extension_, defaultExtension);
    CopyText(path_, fileName);
    ConvertFileFilter(filter, filter_, sizeof(filter_));
}

INT_PTR FileDialog::DoModal() {
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner_;
    ofn.lpstrFilter = filter_[0] != '\0' ? filter_ : nullptr;
    ofn.lpstrFile = path_;
    ofn.nMaxFile = sizeof(path_);
    ofn.lpstrDefExt = extension_[0] != '\0' ? extension_ : nullptr;
    ofn.Flags = flags_ | OFN_EXPLORER | (open_ ? OFN_PATHMUSTEXIST : 0);
    const BOOL ok = open_ ? ::GetOpenFileNameA(&ofn) : ::GetSaveFileNameA(&ofn);
    if (!ok) return IDCANCEL;
    path_[sizeof(path_) - 1] = '\0';
    return IDOK;
}

}  // namespace sv
