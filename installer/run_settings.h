#pragma once
// The installer's command-line words and its folders.
//
// The words are found by a case-sensitive substring test on the whole command line, so
// "-manual" and "manually" select the manual mode and "MANUAL" does not.
//   "silent"  DPInst installs without wizard pages and without the licence page
//   "manual"  unpack into kManualFolder, write dpinst.xml and stop: DPInst is not started and
//             the folder stays
//
// The folder is deleted with its contents at the start and end of a run, so it is built only
// from a base that leaves no doubt where it lies, and checked again before every deletion.

#include <cstddef>

namespace sv {

constexpr char kManualFolder[] = "c:\\Korvandriver";
constexpr char kTempFolderName[] = "korvan";
// Paths are kept in buffers of this size, terminator included.
constexpr int kInstallerPathSize = 260;

struct RunSettings {
    int quiet = 0;
    int manual = 0;
};

RunSettings ParseRunSettings(const char* commandLine);

// folder := kManualFolder (manual) or tempBase + "\korvan", trailing separators of tempBase
// dropped. Returns 1, or 0 (folder empty) when tempBase is missing or empty, the result would
// not fit with room for the extraction folder's trailing separator, or it fails
// IsDeletableFolder.
int BuildTargetFolder(char* folder, std::size_t size, int manual, const char* tempBase);

// 1 when path names a folder this installer may delete with its contents: kManualFolder, or an
// absolute path (drive "X:\" or UNC "\\server\share\") whose last component is "korvan", with
// no wildcard, no "." or ".." component, no empty component and room for the extraction
// folder's trailing separator. The shell's delete operation expands wildcards and resolves
// dot components, so a path with them could reach folders outside the installer's own.
int IsDeletableFolder(const char* path);

// out := a + b. Returns 1, or 0 when it does not fit (out then holds an empty string).
int JoinPath(char* out, std::size_t size, const char* a, const char* b);

}  // namespace sv
