#pragma once
// Where the application's settings files lie, and how they are saved. The settings folder is the
// local application-data folder, or the common one when g_AllUsersPath is 1, followed by
// "\SonvistaFX"; every settings-document file name is relative to it (g_SettingsFolder). The
// main settings file always lies in the common application-data folder's "\SonvistaFX".
//
// Settings files are always replaced whole (written beside the target, then moved over it); a
// save that fails leaves the previous file as it was and tells the user through the message
// queue, so a lost setting never goes unnoticed.

#include <cstddef>

#include "base/preference_globals.h"

class CXmlSettingsDoc;

// The application's folder inside an application-data folder.
inline constexpr char kAppFolderName[] = "SonvistaFX";
inline constexpr char kMainSettingsFileName[] = "korvan.sonvista.main.xml";

// The local (common 0) or the common (common 1) application-data folder into out; with create
// the system creates it when it is missing. 1 done; 0 when there is none or it does not fit.
int GetAppDataFolder(int common, int create, char* out, std::size_t size);

// folder, a separator and name into out. 0 when it does not fit: a cut path would name another
// file.
int JoinPath(const char* folder, const char* name, char* out, std::size_t size);

// Creates the folder when it does not exist (its parent must). 1 when it exists afterwards.
int CreateFolderIfMissing(const char* path);

// The settings folder for allUsers into out, created when missing. 1 done; 0 when no
// application-data folder is known or the path does not fit, and then out is empty.
int ComputeSettingsFolder(int allUsers, char (&out)[kSettingsFolderSize]);

// Makes g_SettingsFolder the settings folder for the current g_AllUsersPath: at start, and again
// before everything is saved, so that a switch of "AllUsersPath" moves the files. Returns 1 when
// g_SettingsFolder changed, 0 when it stayed (also when no folder could be found: the old one is
// kept rather than letting files fall into the working folder). previous (may be null) receives
// the folder before the call, for what is copied over on a change.
int UpdateSettingsFolder(char (*previous)[kSettingsFolderSize] = nullptr);

// The folder of the main settings file, and its path; with createFolder the folder is created
// when missing. 1 done, 0 when the common application-data folder is unknown or the path does
// not fit.
int GetMainSettingsFolder(int createFolder, char* out, std::size_t size);
int GetMainSettingsPath(int createFolder, char* out, std::size_t size);

// Saves doc under its remembered name in the settings folder. On failure the previous file stays
// and the user is told. 1 done, 0 failed.
int SaveSettingsDocument(CXmlSettingsDoc& doc);

namespace sv {

// Test hook: the application-data folder queries answer with these folders instead of asking
// the system (the host tree has no system folders). Null for both asks the system again.
void SetAppDataFoldersForTest(const char* local, const char* common);

}  // namespace sv
