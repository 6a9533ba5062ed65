#pragma once
// Resource ids of the framework tests' resource script.

#define IDR_TEST_FRAME 128
#define IDM_BOTH 32800      // view, document, frame and application all handle it
#define IDM_DOC 32801       // document, frame and application
#define IDM_FRAME 32802     // frame and application
#define IDM_APP 32803       // application only
#define IDM_NOBODY 32804    // nobody
#define IDM_CHECKED 32805   // update: checked
#define IDM_DISABLED 32806  // update: disabled
#define IDM_RENAMED 32807   // update: new text
#define IDM_DELETED 32808   // update: deletes itself
#define IDM_MODAL 32809     // document runs a modal dialog
#define IDM_RECENT 0xE110   // the recent-file list's place

#define IDD_DDX 200
#define IDC_EDIT_TEXT 1001
#define IDC_EDIT_INT 1002
#define IDC_EDIT_DOUBLE 1003
#define IDC_CHECK 1004
#define IDC_RADIO1 1005
#define IDC_RADIO2 1006
#define IDC_RADIO3 1007
#define IDC_COMBO 1008
#define IDC_LIST 1009
#define IDC_SLIDER 1010
#define IDC_OTHER 1011

#define IDD_PAGE1 201
#define IDD_PAGE2 202
#define IDC_PAGE_EDIT 1020
#define IDC_PAGE_CHECK 1021
