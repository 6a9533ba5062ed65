#pragma once
// The application's global objects and the flags the tray window's timer carries out. The
// settings documents, the device-type tables and the device manager exist before the
// application object and go after it.

#include "model/device_manager.h"
#include "model/xml_settings_doc.h"

// The window-defaults file, held for the whole run.
inline constexpr char kDefaultsFileName[] = "korvan.sonvista.default.xml";
extern CXmlSettingsDoc g_DefaultsDoc;

// Every device model of the run; the application opens its windows on them.
extern sv::CDeviceManager g_DeviceManager;

// Requests the tray window's 1 s timer carries out (g_RestartRequested lives with the device
// layer, which also sets it).
extern int g_RedrawRequested;
// The result of the last add or modify of the tray icon; 0 makes the timer add it again.
extern int g_TrayIconAdded;
// 1 from system suspend to resume.
extern int g_Suspended;

// The product's names as the system shows them.
inline constexpr char kAppTitle[] = "Sonvista FX";
inline constexpr char kMakerName[] = "Korvan";
// The tag every mixer frame carries as its window user data.
inline constexpr int MAINFRAME_USERDATA_TAG = 10;
