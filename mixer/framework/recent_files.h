#pragma once
// The recent-file list: most recent first, no path twice (paths compare without regard to case,
// as the file system does), at most the capacity it was made with. Portable: the registry and
// the menu are the application's and the framework's business.

#include <cstddef>
#include <string>
#include <vector>

namespace sv {

class RecentFileList {
public:
    static constexpr int kMaxCapacity = 16;
    static constexpr std::size_t kMaxPath = 259;  // longer paths cannot be opened anyway

    explicit RecentFileList(int capacity = 8);

    int Capacity() const { return capacity_; }
    int Count() const { return static_cast<int>(paths_.size()); }
    // The entry, or null outside 0..Count()-1.
    const char* Get(int index) const;

    // Puts the path first; an equal path already listed moves there. Empty and overlong paths
    // are ignored. Returns 1 when the list holds the path first, 0 when it was ignored.
    int Add(const char* path);
    // Removes one entry; the later ones move up. Returns 1 done, -1 no such entry.
    int Remove(int index);
    void Clear() { paths_.clear(); }

    // The menu text of an entry: "&<n> <path>" with '&' in the path doubled so that it shows.
    // Empty for an index outside the list.
    std::string MenuText(int index) const;

private:
    int capacity_ = 8;
    std::vector<std::string> paths_;
};

}  // namespace sv
