// The system's MIDI backend on the Windows multimedia MIDI interface, and the removal watch of
// device files. Removal windows are made, served and destroyed by one notification thread of
// their own, which runs a message loop: a port may be opened from the device tick (a pool thread
// without one), and a window must live on the thread that made it.

#include <windows.h>
// after windows.h
#include <dbt.h>
#include <mmsystem.h>

#include <array>
#include <mutex>

#include "base/text.h"
#include "remote/midi_backend.h"

namespace sv {
namespace {

// Wraps the Windows multimedia calls behind MidiBackend and watches device files for removal. An
// open port is a WinPort whose address goes to the driver as callback instance; InputProc and
// OutputProc turn driver messages into MidiEvent calls. Long buffers pair a MidiHeader with a heap
// MIDIHDR that is kept until the matching release call. Removal watches take a second path:
// WatchDevice and UnwatchDevice post messages to the notification thread, which makes the window,
// receives the device messages and destroys both window and watch. A port has to be reset and its
// buffers released before it is closed.
struct WinPort {
    MidiEventFn Fn = nullptr;
    void* Instance = nullptr;
    HMIDIIN In = nullptr;
    HMIDIOUT Out = nullptr;
};

void CALLBACK InputProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* port = reinterpret_cast<WinPort*>(instance);
    if (port == nullptr || port->Fn == nullptr) return;
    if (message == MIM_DATA) {
        // p1 packs status and data bytes from the low end, the layout MIDI_EVENT_DATA promises: a
        // note-on 90 3C 40 arrives as 0x403C90. The mask drops the unused top byte.
        port->Fn(port->Instance, MIDI_EVENT_DATA, static_cast<std::uintptr_t>(p1 & 0xFFFFFFu));
    } else if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
        auto* system = reinterpret_cast<MIDIHDR*>(p1);
        if (system == nullptr) return;
        auto* header = reinterpret_cast<MidiHeader*>(system->dwUser);
        if (header == nullptr) return;
        // Copied before the callback, because the port looks at the MidiHeader and not at the
        // MIDIHDR.
        header->BytesRecorded = static_cast<int>(system->dwBytesRecorded);
        port->Fn(port->Instance,
                 message == MIM_LONGDATA ? MIDI_EVENT_LONG_DATA : MIDI_EVENT_LONG_ERROR,
                 reinterpret_cast<std::uintptr_t>(header));
    }
}

void CALLBACK OutputProc(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* port = reinterpret_cast<WinPort*>(instance);
    if (port == nullptr || port->Fn == nullptr || message != MOM_DONE) return;
    auto* system = reinterpret_cast<MIDIHDR*>(p1);
    if (system == nullptr) return;
    port->Fn(port->Instance, MIDI_EVENT_OUT_DONE, static_cast<std::uintptr_t>(system->dwUser));
}

// Returns the MIDIHDR paired with header, making it on first use. Data and BufferLength are copied
// only then, so a buffer that is moved or resized needs its release call first, or the system
// keeps the old address and length. dwUser points back to the MidiHeader, which is how the
// callbacks find it, so header must stay in place while the system holds it.
MIDIHDR* SystemHeader(MidiHeader* header) {
    if (header->System == nullptr) {
        auto* system = new MIDIHDR{};
        system->lpData = reinterpret_cast<LPSTR>(header->Data);
        system->dwBufferLength = static_cast<DWORD>(header->BufferLength);
        system->dwUser = reinterpret_cast<DWORD_PTR>(header);
        header->System = system;
    }
    return static_cast<MIDIHDR*>(header->System);
}

// ---- Removal watch ----

constexpr int kWindowSlots = 15;
constexpr char kWindowClass[] = "Sonvista FX MIDI Dev Callback Class";
constexpr char kWindowTitle[] = "Sonvista MIDI Dev Remove";
constexpr UINT kCreateWatch = WM_APP + 0x101;
constexpr UINT kEndWatch = WM_APP + 0x102;

// One watched device file. WatchDevice creates it on the caller's thread; once the create message
// is posted, only EndWatch on the notification thread deletes it. Live turns 0 when the caller
// ends the watch.
struct Watch {
    HANDLE File = INVALID_HANDLE_VALUE;
    HDEVNOTIFY Notify = nullptr;
    HWND Window = nullptr;
    MidiRemovalFn Fn = nullptr;
    void* Instance = nullptr;
    std::atomic<int> Live{1};
    int Slot = -1;
};

// The removal windows of all ports: {window, watch}. Written only on the notification thread.
struct PortWindow {
    HWND Window = nullptr;
    Watch* Owner = nullptr;
};
// Needs no lock: WatchOfWindow reads it from the window procedure, which runs on the same thread
// as the writes.
std::array<PortWindow, kWindowSlots> g_MidiPortWindows{};
std::mutex g_slotsLock;
// Guarded by g_slotsLock, since slots are claimed on the caller's thread and given back on the
// notification thread.
std::array<int, kWindowSlots> g_slotTaken{};
DWORD g_notifyThread = 0;

Watch* WatchOfWindow(HWND window) {
    for (const PortWindow& w : g_MidiPortWindows) {
        if (w.Window == window) return w.Owner;
    }
    return nullptr;
}

LRESULT CALLBACK MidiRemovalWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WM_DESTROY) return 0;
    if (message == WM_DEVICECHANGE) {
        Watch* watch = WatchOfWindow(window);
        if (watch != nullptr && watch->Live.load() != 0 && watch->Fn != nullptr) {
            // The callback runs inside the query, so the port can let go of the device before the
            // system gets its answer; the TRUE below grants the removal.
            if (wParam == DBT_DEVICEQUERYREMOVE) watch->Fn(watch->Instance, MIDI_REMOVAL_QUERY);
            if (wParam == DBT_DEVICEQUERYREMOVEFAILED)
                watch->Fn(watch->Instance, MIDI_REMOVAL_FAILED);
        }
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CreateWatchWindow(Watch* watch) {
    HWND window = CreateWindowExA(0, kWindowClass, kWindowTitle, 0, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    watch->Window = window;
    g_MidiPortWindows[static_cast<std::size_t>(watch->Slot)] = {window, watch};
    // UnwatchDevice may have run before this message was handled; the file is then closed or about
    // to be, so nothing is registered on it. The kEndWatch message that follows cleans up.
    if (window == nullptr || watch->Live.load() == 0) return;
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof(filter);
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = watch->File;
    watch->Notify = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

// Also copes with a watch that got no window or no notification. It has to run on the notification
// thread, because DestroyWindow works only on the thread that made the window.
void EndWatch(Watch* watch) {
    if (watch->Notify != nullptr) UnregisterDeviceNotification(watch->Notify);
    if (watch->Window != nullptr) DestroyWindow(watch->Window);
    g_MidiPortWindows[static_cast<std::size_t>(watch->Slot)] = {};
    {
        std::lock_guard<std::mutex> guard(g_slotsLock);
        g_slotTaken[static_cast<std::size_t>(watch->Slot)] = 0;
    }
    delete watch;
}

DWORD WINAPI NotificationThread(LPVOID ready) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = MidiRemovalWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
    MSG msg;
    // Messages can be posted only to a thread that has a message queue, and this call creates it.
    // It has to come before SetEvent, or the first PostThreadMessageA could fail.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Thread messages carry no window, so DispatchMessageA would drop them. They come out in
        // the order posted, so the creation of a watch is handled before its end.
        if (msg.hwnd == nullptr && msg.message == kCreateWatch) {
            CreateWatchWindow(reinterpret_cast<Watch*>(msg.lParam));
            continue;
        }
        if (msg.hwnd == nullptr && msg.message == kEndWatch) {
            EndWatch(reinterpret_cast<Watch*>(msg.lParam));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// Starts the thread once for the process and remembers the result, so after a failure every later
// WatchDevice returns null. The wait on ready makes sure the message queue exists before anyone
// posts to it.
bool StartNotificationThread() {
    static const bool started = [] {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (ready == nullptr) return false;
        HANDLE thread = CreateThread(nullptr, 0, NotificationThread, ready, 0, &g_notifyThread);
        if (thread == nullptr) {
            CloseHandle(ready);
            return false;
        }
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
        CloseHandle(thread);
        return true;
    }();
    return started;
}

class WinMidiBackend final : public MidiBackend {
public:
    int InputCount() override { return static_cast<int>(midiInGetNumDevs()); }
    int InputName(int device, char* out, int size) override {
        MIDIINCAPSA caps{};
        if (midiInGetDevCapsA(static_cast<UINT_PTR>(device), &caps, sizeof(caps)) != 0) return 0;
        CopyText(out, static_cast<std::size_t>(size), caps.szPname);
        return 1;
    }
    int OutputCount() override { return static_cast<int>(midiOutGetNumDevs()); }
    int OutputName(int device, char* out, int size) override {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(static_cast<UINT_PTR>(device), &caps, sizeof(caps)) != 0) return 0;
        CopyText(out, static_cast<std::size_t>(size), caps.szPname);
        return 1;
    }

    void* OpenInput(int device, MidiEventFn fn, void* instance) override {
        // Allocated before opening, since its address is the instance value the driver hands to
        // InputProc.
        auto* port = new WinPort{fn, instance, nullptr, nullptr};
        if (midiInOpen(&port->In, static_cast<UINT>(device), reinterpret_cast<DWORD_PTR>(InputProc),
                       reinterpret_cast<DWORD_PTR>(port), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            delete port;
            return nullptr;
        }
        return port;
    }
    int StartInput(void* input) override {
        return midiInStart(static_cast<WinPort*>(input)->In) == MMSYSERR_NOERROR;
    }
    void StopInput(void* input) override { midiInStop(static_cast<WinPort*>(input)->In); }
    void ResetInput(void* input) override { midiInReset(static_cast<WinPort*>(input)->In); }
    void CloseInput(void* input) override {
        auto* port = static_cast<WinPort*>(input);
        // Refused by the system while buffers are still queued, so ResetInput has to come first;
        // the port is freed either way.
        midiInClose(port->In);
        delete port;
    }
    int AddInputBuffer(void* input, MidiHeader* header) override {
        auto* port = static_cast<WinPort*>(input);
        const bool fresh = header->System == nullptr;
        MIDIHDR* system = SystemHeader(header);
        // A buffer that comes round again is still prepared, so only a new MIDIHDR goes through
        // preparation. When that fails the record is dropped at once, and the next try starts
        // fresh.
        if (fresh && midiInPrepareHeader(port->In, system, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
            delete system;
            header->System = nullptr;
            return 0;
        }
        system->dwBytesRecorded = 0;
        return midiInAddBuffer(port->In, system, sizeof(MIDIHDR)) == MMSYSERR_NOERROR;
    }
    void ReleaseInputBuffer(void* input, MidiHeader* header) override {
        auto* system = static_cast<MIDIHDR*>(header->System);
        if (system == nullptr) return;
        // With a null input the record is only freed, without being unprepared.
        if (input != nullptr)
            midiInUnprepareHeader(static_cast<WinPort*>(input)->In, system, sizeof(MIDIHDR));
        delete system;
        header->System = nullptr;
    }

    void* OpenOutput(int device, MidiEventFn fn, void* instance) override {
        auto* port = new WinPort{fn, instance, nullptr, nullptr};
        if (midiOutOpen(&port->Out, static_cast<UINT>(device),
                        reinterpret_cast<DWORD_PTR>(OutputProc), reinterpret_cast<DWORD_PTR>(port),
                        CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            delete port;
            return nullptr;
        }
        return port;
    }
    int SendShort(void* output, std::uint32_t message) override {
        return midiOutShortMsg(static_cast<WinPort*>(output)->Out, message) == MMSYSERR_NOERROR;
    }
    int SendLong(void* output, MidiHeader* header) override {
        auto* port = static_cast<WinPort*>(output);
        MIDIHDR* system = SystemHeader(header);
        if (midiOutPrepareHeader(port->Out, system, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
            delete system;
            header->System = nullptr;
            return 0;
        }
        // On success the MIDIHDR stays with the driver until MOM_DONE and is freed by
        // ReleaseOutputBuffer. On failure no OUT_DONE event comes, so the preparation is undone
        // here.
        if (midiOutLongMsg(port->Out, system, sizeof(MIDIHDR)) == MMSYSERR_NOERROR) return 1;
        midiOutUnprepareHeader(port->Out, system, sizeof(MIDIHDR));
        delete system;
        header->System = nullptr;
        return 0;
    }
    void ResetOutput(void* output) override { midiOutReset(static_cast<WinPort*>(output)->Out); }
    void ReleaseOutputBuffer(void* output, MidiHeader* header) override {
        auto* system = static_cast<MIDIHDR*>(header->System);
        if (system == nullptr) return;
        if (output != nullptr)
            midiOutUnprepareHeader(static_cast<WinPort*>(output)->Out, system, sizeof(MIDIHDR));
        delete system;
        header->System = nullptr;
    }
    void CloseOutput(void* output) override {
        auto* port = static_cast<WinPort*>(output);
        midiOutClose(port->Out);
        delete port;
    }

    void* WatchDevice(const char* path, MidiRemovalFn fn, void* instance) override {
        if (path == nullptr || !StartNotificationThread()) return nullptr;
        int slot = -1;
        {
            std::lock_guard<std::mutex> guard(g_slotsLock);
            // Takes the lowest free slot: with 0 and 1 taken it is 2. With all 15 taken no watch
            // is made.
            for (int i = 0; i < kWindowSlots && slot < 0; ++i) {
                if (g_slotTaken[static_cast<std::size_t>(i)] == 0) slot = i;
            }
            if (slot < 0) return nullptr;
            g_slotTaken[static_cast<std::size_t>(slot)] = 1;
        }
        HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        auto* watch = new Watch;
        watch->File = file;
        watch->Fn = fn;
        watch->Instance = instance;
        watch->Slot = slot;
        // The window is made on the notification thread; an unopened file is watched by none.
        if (file == INVALID_HANDLE_VALUE ||
            !PostThreadMessageA(g_notifyThread, kCreateWatch, 0, reinterpret_cast<LPARAM>(watch))) {
            // Nothing was posted, so the watch still belongs to this thread and is undone here,
            // slot included.
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            std::lock_guard<std::mutex> guard(g_slotsLock);
            g_slotTaken[static_cast<std::size_t>(slot)] = 0;
            delete watch;
            return nullptr;
        }
        return watch;
    }
    void UnwatchDevice(void* handle) override {
        auto* watch = static_cast<Watch*>(handle);
        if (watch == nullptr) return;
        watch->Live.store(0);
        // The device file is let go at once, so that a removal can proceed; the window goes on
        // its own thread.
        if (watch->File != INVALID_HANDLE_VALUE) CloseHandle(watch->File);
        watch->File = INVALID_HANDLE_VALUE;
        // From this post on the watch belongs to the notification thread, which deletes it; the
        // caller must not use the handle again.
        PostThreadMessageA(g_notifyThread, kEndWatch, 0, reinterpret_cast<LPARAM>(watch));
    }
};

}  // namespace

// Built on the first call and shared by all callers, who do not own it. It has no members: the
// state sits in the WinPort handles and the globals above.
MidiBackend* SystemMidiBackend() {
    static WinMidiBackend backend;
    return &backend;
}

}  // namespace sv
