#pragma once
// Resource and command ids of the mixer application (menus, accelerators, icons, dialogs).

#define IDR_MAINFRAME 128
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_ABOUTBOX 100
#define IDR_TRAYMENU 218
#define IDI_TRAYICON 239
#define IDC_ABOUT_LINK 1053
#define IDC_ABOUT_VERSION 1054

#define ID_DEACTIVATE_SCREENSAVER 224
#define ID_ALWAYS_ON_TOP 32788
#define ID_WORKSPACE_QUICK_SELECT 32801
#define ID_FUNCTION_MATRIX 32846
#define ID_FUNCTION_MIXER 32847
#define ID_CLOSE_WINDOW 32851
#define ID_WINDOW_NEW 57613
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665

// The "Function Select" dialog of a new window.
#define IDD_FUNCTION_SELECT 178
#define IDC_FUNCTION_TYPES 1017
#define IDC_FUNCTION_DESCRIPTION 1018
#define IDC_FUNCTION_DEVICES 1019
