#pragma once
// The application framework: a small layer over Win32 on which the mixer application is built.
// It holds what the application uses and nothing of the mixer. Each header says how it is used;
// this one includes them all and gives the whole picture.
//
// Pieces
//   application.h     sv::Application: InitInstance / Run / ExitInstance, the main window, the
//                     profile and recent-file list, the command line, message boxes, help.
//                     sv::RunApplication(app) is the whole of WinMain.
//   command_target.h  message maps (sv::OnMessage, OnCommand, OnCommandRange, OnUpdate,
//                     OnUpdateRange, OnControl, OnNotify), sv::CommandUI for update handlers,
//                     sv::Watch to look an object up again after a modal loop.
//   window.h          sv::Window: a window run by its object; sv::RegisterWindowClass.
//   document.h        sv::Document, sv::View, sv::FrameWindow, sv::DocumentTemplate.
//   dialog.h          sv::Dialog (modal, from a template) and sv::DataExchange.
//   property_sheet.h  sv::PropertySheetDialog and sv::PropertyPage.
//   file_dialog.h     sv::FileDialog (open and save).
//   profile.h         sv::Profile: HKEY_CURRENT_USER\Software\<maker>\<title>.
//   recent_files.h    sv::RecentFileList (portable).
//
// Rules application code keeps
//   - No window procedures: windows are sv::Window objects with message maps; a class that must
//     see messages around its map overrides WindowProc, a view that hands every message to
//     something else first overrides PreviewMessage.
//   - Commands (menus, accelerators, the tray menu) are routed: active view, its document, the
//     frame, the application. Update handlers run the same way when a menu opens.
//   - Frames and views are made with new and free themselves after their window's last message;
//     a document frees itself with its last view. None of them is freed while one of its own
//     handlers still runs, so a handler may destroy its own window and return.
//   - After anything that runs a modal loop (DoModal, ShowMessage, a file dialog, a tracked menu)
//     objects the caller held may be gone: keep an sv::Watch and ask it again.
//   - The main window is whichever window the application last named with SetMainWindow; the
//     run loop ends when that window is destroyed, or at once when InitInstance named none.

#include "framework/application.h"
#include "framework/command_target.h"
#include "framework/dialog.h"
#include "framework/document.h"
#include "framework/file_dialog.h"
#include "framework/profile.h"
#include "framework/property_sheet.h"
#include "framework/recent_files.h"
#include "framework/window.h"
