#pragma once
// The hidden window that keeps the program in the notification area: the tray icon and its
// menu, the 1 s timer that carries out restart and redraw requests, and the system's power and
// device-arrival broadcasts.

#include <windows.h>

#include <dbt.h>

#include "framework/window.h"

inline constexpr char kTrayWindowClass[] = "SonvistaTray";
inline constexpr UINT TRAY_ICON_ID = 239;
inline constexpr UINT WM_TRAYNOTIFY = WM_USER + 101;
inline constexpr UINT_PTR TRAY_TIMER_ID = 1;
inline constexpr UINT kTrayTimerPeriodMs = 1000;
inline constexpr char kTrayTip[] = "Restore / Minimize all Sonvista FX Windows";

// A device-interface broadcast of one of the devices' MIDI interfaces or of the maker's remote
// unit (a case-sensitive search of the interface name). The name is read only within the size
// the broadcast gives.
bool IsOwnDeviceInterface(const DEV_BROADCAST_HDR* header);

class CTrayWnd : public sv::Window {
public:
    // op 0 adds the icon, 1 modifies its tip, 2 deletes it; the system's success flag.
    int UpdateTrayIcon(int op);
    void ShowTrayMenu();

protected:
    const sv::MessageMap* GetMessageMap() const override;
    LRESULT OnCreateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnDestroyMsg(WPARAM wp, LPARAM lp);
    LRESULT OnTimer(WPARAM wp, LPARAM lp);
    LRESULT OnPowerBroadcast(WPARAM wp, LPARAM lp);
    LRESULT OnDeviceChange(WPARAM wp, LPARAM lp);
    LRESULT OnTrayNotify(WPARAM wp, LPARAM lp);

private:
    void Restart();
    // Shows what the device models and the settings files queued for the user, oldest first,
    // and hands each Yes/No answer back to the model that asked.
    void ShowQueuedUserMessages();
};
