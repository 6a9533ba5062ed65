#pragma once
// The Windows side of one installer run: the system checks, the folder, the INF values, the
// configuration file and DPInst's launch. WinMain strings them together.

#ifdef _WIN32

#include "payload_archive.h"

namespace sv {

// Resource ids of the two payload archives, RCDATA in the installer's image.
constexpr int kPayloadResource0 = 100;
constexpr int kPayloadResource1 = 101;

// Points archive at the payload archive with the given resource id in the running image.
// Returns 1, or 0 when the image has none (archive stays empty).
int LoadPayloadArchive(int resourceId, ArchiveStream& archive);

// 1 when the Windows major version is above 5.
int IsVistaOrLater();
// 1 when this is 64-bit Windows: the system library has GetSystemWow64DirectoryW and it does
// not fail with ERROR_CALL_NOT_IMPLEMENTED.
int Is64BitWindows();

// Deletes the folder and its contents through the shell, silently and without confirmation.
// A path that IsDeletableFolder refuses is left alone. Returns 1 when the shell reports success.
int DeleteFolder(const char* path);

// Fills driverVer and displayName (kInstallerPathSize each) from the "Version" section of the
// first "*.inf" file in folder (which ends with a separator). Returns the length of DriverVer
// read; 0 when there is no INF file, both then empty.
int ReadInfVersion(const char* folder, char* driverVer, char* displayName);

// Writes folder + "dpinst.xml". Returns 1, or 0 when the file could not be written whole.
int WriteDpinstXml(const char* folder, const char* driverVer, const char* displayName, int quiet);

// Starts program (a full path) with no arguments, waits for it without time limit and closes
// its handles. Its exit code is read and not used. Returns 1 when it was started.
int RunAndWait(const char* program);

// Formats the calling thread's last error as system text and discards it: the installer shows
// nothing.
void ReportLastError();

}  // namespace sv

#endif  // _WIN32
