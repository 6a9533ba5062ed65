#pragma once
// CAsioDriverList: the ASIO drivers installed on this computer, in registry order, and their
// driver objects, opened and closed as in-process COM servers. COM objects belong to the thread
// that made them, so every thread that opens drivers keeps a list of its own; the list initialises
// COM for the thread that builds it (when it found a driver) and ends it again.
//
// Registry layout (HKEY_LOCAL_MACHINE): "software\asio\<driver>" with the values "clsid" (the
// class id as text) and "description" (the name; the key's name when missing); the class's
// server under HKEY_CLASSES_ROOT "clsid\<class id>\InprocServer32" (default value).

#include <memory>

#include "device/asio/asio_interface.h"

inline constexpr int kAsioPathMax = 512;
inline constexpr int kAsioNameMax = 128;
inline constexpr int kAsioNoOutput = -5001;
inline constexpr int kAsioAlreadyOpen = -5002;
inline constexpr int kAsioNoEntry = -5003;

struct AsioDriverEntry {
    int index = 0;
    CLSID clsid{};
    char path[kAsioPathMax] = {};
    char name[kAsioNameMax] = {};
    asio::IDriver* driver = nullptr;  // while open
    std::unique_ptr<AsioDriverEntry> next;
};

class CAsioDriverList {
public:
    // root: the key under HKEY_LOCAL_MACHINE that lists the drivers (tests give their own).
    explicit CAsioDriverList(const char* root = "software\\asio");
    ~CAsioDriverList();
    CAsioDriverList(const CAsioDriverList&) = delete;
    CAsioDriverList& operator=(const CAsioDriverList&) = delete;

    int Count() const { return count_; }
    AsioDriverEntry* FindEntry(int index);
    // 0 or an error: kAsioNoOutput, kAsioNoEntry, kAsioAlreadyOpen, or the failing COM result.
    long OpenDriver(int index, asio::IDriver** out);
    long CloseDriver(int index);
    // The name, or when it does not fit, as much as fits before "...". 0, kAsioNoOutput or
    // kAsioNoEntry.
    long GetDriverName(int index, char* out, int size);

    // 0 when the class's server file exists; path gets the server (room for size characters).
    static int CheckServerPath(const char* clsidText, char* path, int size);

private:
    void AddDriver(HKEY root, const char* keyName, int index);
    void FreeEntries();

    std::unique_ptr<AsioDriverEntry> first_;
    int count_ = 0;
    bool comStarted_ = false;
};
