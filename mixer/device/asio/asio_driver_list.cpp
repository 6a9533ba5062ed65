#include "device/asio/asio_driver_list.h"

#include <cstring>

#include "base/text.h"
#include "base/unique_handle.h"

namespace {

constexpr int kClsidTextMax = 256;
constexpr DWORD kKeyNameRoom = 256;  // registry key names are at most 255 characters

// Reads a text value whole into out (room for size characters, terminated); 0 when it is missing,
// not text, or longer than the room.
int ReadText(HKEY key, const char* value, char* out, DWORD size) {
    DWORD type = 0;
    DWORD bytes = size - 1;
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) !=
        ERROR_SUCCESS) {
        return 0;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return 0;
    out[bytes < size ? bytes : size - 1] = '\0';
    return 1;
}

void LowerCase(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
    }
}

int FileExists(const char* path) {
    // OpenFile's exist test takes paths below its own limit; longer ones are asked of the file
    // system directly rather than cut.
    if (std::strlen(path) < OFS_MAXPATHNAME) {
        OFSTRUCT info{};
        return OpenFile(path, &info, OF_EXIST) != HFILE_ERROR ? 1 : 0;
    }
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

CAsioDriverList::CAsioDriverList(const char* root) {
    sv::UniqueKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, root, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        char name[kKeyNameRoom] = {};
        DWORD length = kKeyNameRoom;
        const LONG r =
            RegEnumKeyExA(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) continue;
        AddDriver(key.Get(), name, count_);
    }
    if (count_ > 0) {
        const HRESULT hr = CoInitialize(nullptr);
        comStarted_ = SUCCEEDED(hr);
    }
}

CAsioDriverList::~CAsioDriverList() {
    FreeEntries();
    if (comStarted_) CoUninitialize();
}

void CAsioDriverList::AddDriver(HKEY root, const char* keyName, int index) {
    sv::UniqueKey key;
    if (RegOpenKeyExA(root, keyName, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
    char clsidText[kClsidTextMax] = {};
    if (!ReadText(key.Get(), "clsid", clsidText, sizeof(clsidText))) return;
    auto entry = std::make_unique<AsioDriverEntry>();
    if (CheckServerPath(clsidText, entry->path, kAsioPathMax) != 0) return;
    WCHAR wide[kClsidTextMax] = {};
    if (MultiByteToWideChar(CP_ACP, 0, clsidText, -1, wide, kClsidTextMax) == 0) return;
    if (FAILED(CLSIDFromString(wide, &entry->clsid))) return;
    // A description of any length is read whole and kept as far as the name field holds it.
    char description[1024] = {};
    if (ReadText(key.Get(), "description", description, sizeof(description))) {
        sv::CopyText(entry->name, description);
    } else {
        sv::CopyText(entry->name, keyName);
    }
    entry->index = index;
    std::unique_ptr<AsioDriverEntry>* end = &first_;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = std::move(entry);
    ++count_;
}

int CAsioDriverList::CheckServerPath(const char* clsidText, char* path, int size) {
    if (clsidText == nullptr || path == nullptr || size <= 0) return -1;
    char wanted[kClsidTextMax] = {};
    sv::CopyText(wanted, clsidText);
    LowerCase(wanted);
    sv::UniqueKey classes;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "clsid", 0, KEY_READ, classes.Put()) != ERROR_SUCCESS) {
        return -1;
    }
    for (DWORD i = 0;; ++i) {
        char name[kKeyNameRoom] = {};
        DWORD length = kKeyNameRoom;
        const LONG r =
            RegEnumKeyExA(classes.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return -1;
        if (r != ERROR_SUCCESS) continue;
        LowerCase(name);
        if (std::strcmp(name, wanted) != 0) continue;
        sv::UniqueKey server;
        char subkey[kKeyNameRoom + 32] = {};
        sv::CopyText(subkey, name);
        std::strncat(subkey, "\\InprocServer32", sizeof(subkey) - std::strlen(subkey) - 1);
        if (RegOpenKeyExA(classes.Get(), subkey, 0, KEY_READ, server.Put()) != ERROR_SUCCESS) {
            return -1;
        }
        // A path longer than the field fails the read and leaves the driver out.
        if (!ReadText(server.Get(), nullptr, path, static_cast<DWORD>(size))) return -1;
        return FileExists(path) ? 0 : -1;
    }
}

AsioDriverEntry* CAsioDriverList::FindEntry(int index) {
    for (AsioDriverEntry* e = first_.get(); e != nullptr; e = e->next.get()) {
        if (e->index == index) return e;
    }
    return nullptr;
}

long CAsioDriverList::OpenDriver(int index, asio::IDriver** out) {
    if (out == nullptr) return kAsioNoOutput;
    AsioDriverEntry* e = FindEntry(index);
    if (e == nullptr) return kAsioNoEntry;
    if (e->driver != nullptr) return kAsioAlreadyOpen;
    void* object = nullptr;
    // Drivers answer their own class id as their interface id.
    const HRESULT hr = CoCreateInstance(e->clsid, nullptr, CLSCTX_INPROC_SERVER, e->clsid, &object);
    if (FAILED(hr) || object == nullptr) return FAILED(hr) ? static_cast<long>(hr) : kAsioNoEntry;
    e->driver = static_cast<asio::IDriver*>(object);
    *out = e->driver;
    return 0;
}

long CAsioDriverList::CloseDriver(int index) {
    AsioDriverEntry* e = FindEntry(index);
    if (e != nullptr && e->driver != nullptr) {
        e->driver->Release();
        e->driver = nullptr;
    }
    return 0;
}

long CAsioDriverList::GetDriverName(int index, char* out, int size) {
    if (out == nullptr || size <= 0) return kAsioNoOutput;
    const AsioDriverEntry* e = FindEntry(index);
    if (e == nullptr) return kAsioNoEntry;
    const auto length = static_cast<int>(std::strlen(e->name));
    if (length < size) {
        sv::CopyText(out, static_cast<std::size_t>(size), e->name);
        return 0;
    }
    // Cut: as much of the name as leaves room for "..." and the terminator; a buffer too small
    // for even that gets as many dots as it holds.
    const int keep = size >= 4 ? size - 4 : 0;
    std::memcpy(out, e->name, static_cast<std::size_t>(keep));
    int at = keep;
    while (at < size - 1 && at < keep + 3)
        out[at++] = '.';
    out[at] = '\0';
    return 0;
}

void CAsioDriverList::FreeEntries() {
    for (AsioDriverEntry* e = first_.get(); e != nullptr; e = e->next.get()) {
        if (e->driver != nullptr) {
            e->driver->Release();
            e->driver = nullptr;
        }
    }
    // Unlinked one by one, so a long list does not recurse through its owners.
    while (first_ != nullptr)
        first_ = std::move(first_->next);
    count_ = 0;
}
