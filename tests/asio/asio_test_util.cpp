#include "asio_test_util.h"

#include <cstdio>
#include <cstring>

namespace sv {
namespace {

int g_registryCount = 0;

// Creates the key, missing parents included. A null value creates just the key; a null name writes
// the key's default value.
void SetText(HKEY root, const std::string& path, const char* name, const char* value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    if (value != nullptr) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
    }
    RegCloseKey(key);
}

}  // namespace

TestDriverRegistry::TestDriverRegistry() {
    char name[96] = {};
    std::snprintf(name, sizeof(name), "software\\sonvista-tests\\asio-%lu-%d",
                  GetCurrentProcessId(), g_registryCount++);
    root_ = name;
    // Process ids are reused, so a run that ended without its destructor may have left drivers
    // under this name.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, root_.c_str());
    SetText(HKEY_LOCAL_MACHINE, root_, nullptr, nullptr);
}

TestDriverRegistry::~TestDriverRegistry() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, root_.c_str());
    for (int i = 0; i < classCount_; ++i)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, classes_[i].c_str());
}

void TestDriverRegistry::AddDriver(const char* key, const char* clsid, const char* description) {
    const std::string path = root_ + "\\" + key;
    SetText(HKEY_LOCAL_MACHINE, path, nullptr, nullptr);
    if (clsid != nullptr) SetText(HKEY_LOCAL_MACHINE, path, "clsid", clsid);
    if (description != nullptr) SetText(HKEY_LOCAL_MACHINE, path, "description", description);
}

void TestDriverRegistry::AddClass(const char* clsid, const char* serverPath) {
    const std::string path = std::string("CLSID\\") + clsid;
    // The destructor deletes the noted paths, so one object serves at most 16 calls; repeating a
    // class takes another slot.
    if (classCount_ < 16) classes_[classCount_++] = path;
    SetText(HKEY_CLASSES_ROOT, path, nullptr, nullptr);
    if (serverPath != nullptr)
        SetText(HKEY_CLASSES_ROOT, path + "\\InprocServer32", nullptr, serverPath);
}

// A missing export comes back as null, which Load tests at its end.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    // Through void*: the exports have their own types, not FARPROC's.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int Standin::Load() {
    if (module == nullptr) module = LoadLibraryA(SV_ASIO_STANDIN);
    if (module == nullptr) return 0;
    using RegisterFn = HRESULT(WINAPI*)();
    auto reg = Export<RegisterFn>(module, "DllRegisterServer");
    configure = Export<StandinConfigureFn>(module, "StandinConfigure");
    status = Export<StandinStatusFn>(module, "StandinGetStatus");
    recorded = Export<StandinRecordedFn>(module, "StandinRecorded");
    clearRecord = Export<StandinClearRecordFn>(module, "StandinClearRecord");
    changeRate = Export<StandinChangeRateFn>(module, "StandinChangeRate");
    requestReset = Export<StandinRequestResetFn>(module, "StandinRequestReset");
    // Registration comes after the lookups, so the pointers are set even when it fails.
    if (reg == nullptr || FAILED(reg())) return 0;
    return configure && status && recorded && clearRecord && changeRate && requestReset ? 1 : 0;
}

std::string OwnPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

}  // namespace sv
