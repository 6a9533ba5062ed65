/*
 * Keeps the paths in a vector with the newest at the front. Add restores order, uniqueness and
 * capacity on each call, so the other methods can rely on them.
 */
#include "framework/recent_files.h"

#include <cstring>

#include "base/text.h"

namespace sv {

RecentFileList::RecentFileList(int capacity)
    : capacity_(capacity < 1              ? 1
                : capacity > kMaxCapacity ? kMaxCapacity
                                          : capacity) {}

const char* RecentFileList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return paths_[static_cast<std::size_t>(index)].c_str();
}

int RecentFileList::Add(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    if (std::strlen(path) > kMaxPath) return 0;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        // At most one entry can match, because each earlier Add removed its equal. The new
        // spelling replaces the old one.
        if (EqualsNoCase(paths_[i].c_str(), path)) {
            paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    paths_.insert(paths_.begin(), std::string(path));
    // One entry was inserted, so this drops at most the oldest path.
    if (paths_.size() > static_cast<std::size_t>(capacity_)) paths_.resize(capacity_);
    return 1;
}

int RecentFileList::Remove(int index) {
    if (index < 0 || index >= Count()) return -1;
    paths_.erase(paths_.begin() + index);
    return 1;
}

std::string RecentFileList::MenuText(int index) const {
    const char* path = Get(index);
    if (path == nullptr) return {};
    std::string text = "&" + std::to_string(index + 1) + " ";
    // Index 0 with the path C:\a&b gives "&1 C:\a&&b"; a single & would mark a menu shortcut
    // instead of showing.
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '&') text += '&';
        text += *p;
    }
    return text;
}

}  // namespace sv
