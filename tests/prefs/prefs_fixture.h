#pragma once
// A fresh pair of application-data folders per test ("local" and "common" in a temporary
// folder), the preference globals and the settings folder as before anything was loaded, and an
// empty message queue; everything is put back afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/settings_files.h"
#include "base/preference_globals.h"
#include "model/settings_file.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"

namespace prefs_test {

namespace fs = std::filesystem;

inline void ResetPreferenceGlobals(int value) {
    for (const PreferenceDef& p : kPreferences)
        p.global->store(value);
    g_UseD2D = value;
    g_AllUsersPath = value;
    g_DisableInputViews = value;
}

inline std::vector<UserMessage> TakeMessages() {
    std::vector<UserMessage> messages;
    UserMessage m;
    while (TakeUserMessage(&m) != 0)
        messages.push_back(m);
    return messages;
}

class AppDataFolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        // One folder per test: CTest runs the tests of this program side by side.
        const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = fs::temp_directory_path(ec) / (std::string("sv-prefs-") + test);
        fs::remove_all(root_, ec);
        ASSERT_TRUE(fs::create_directories(root_ / "local", ec)) << ec.message();
        ASSERT_TRUE(fs::create_directories(root_ / "common", ec)) << ec.message();
        sv::SetAppDataFoldersForTest(Local().string().c_str(), Common().string().c_str());
        Restore();
    }
    void TearDown() override {
        Restore();
        g_UseD2DPref = 1;
        g_UseD2D = 1;
        sv::SetAppDataFoldersForTest(nullptr, nullptr);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void Restore() {
        CSettingsFile::SimulateFullDiskAfter(-1);
        ResetPreferenceGlobals(0);
        g_SettingsFolder[0] = '\0';
        g_PrefsDoc.Clear();
        TakeMessages();
    }

    fs::path Local() const { return root_ / "local"; }
    fs::path Common() const { return root_ / "common"; }
    fs::path LocalSettings() const { return Local() / kAppFolderName; }
    fs::path CommonSettings() const { return Common() / kAppFolderName; }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& path, const std::string& text) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path root_;
};

// A plain preferences document with the given items in section and group "Preferences".
inline std::string PreferencesText(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text = "\t<Preferences>\n\t\t<Preferences>\n";
    for (const auto& [key, value] : items)
        text += "\t\t\t<val e=\"" + key + "\" v=\"" + value + "\"/>\n";
    return text + "\t\t</Preferences>\n\t</Preferences>\n";
}

}  // namespace prefs_test
