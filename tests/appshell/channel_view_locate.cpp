// Where the mixer view of a running SonvistaFX.exe shows its strips, in X screen coordinates, so
// that channel_view_e2e.sh can press the controls a user would press. The view's own layout
// does the arithmetic: a CChannelHandler on a device model of the same type is laid out at the
// size and zoom of the window's view pane (found by its title under the same Wine server), and
// each asked strip is reported with the centres of its fader and mute button.
//
//   channel_view_locate TYPE ZOOM ROW SLOT [ROW SLOT ...]
//
// Prints "view X Y W H" (the pane's client area on the screen), then per strip
// "strip ROW SLOT X Y W H FX FY FW FH MUTE_X MUTE_Y": the strip's box, its fader's box (a press
// anywhere in it takes the fader, and dragging moves it by the distance moved) and the centre
// of its mute button. Waits up to 60 s
// for the window. Exit code 0 when every strip was found.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/device_manager.h"
#include "views/channel_handler.h"

namespace {

constexpr char kTitlePrefix[] = "Korvan Sonvista FX: ";
constexpr UINT kMainPaneId = 0xE900;

class NoHost : public sv::FunctionHost {
public:
    int FitFrameToContent(int, int, int) override { return 1; }
    void OpenChannelLayout(int, int) override {}
};

BOOL CALLBACK FindMixerWindow(HWND hwnd, LPARAM lp) {
    char title[256] = "";
    ::GetWindowTextA(hwnd, title, static_cast<int>(sizeof(title)));
    if (!::IsWindowVisible(hwnd) || std::strncmp(title, kTitlePrefix, sizeof(kTitlePrefix) - 1))
        return TRUE;
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
}

HWND FindViewPane() {
    for (int i = 0; i < 600; ++i) {
        HWND frame = nullptr;
        ::EnumWindows(FindMixerWindow, reinterpret_cast<LPARAM>(&frame));
        if (frame != nullptr) {
            HWND pane = ::GetDlgItem(frame, static_cast<int>(kMainPaneId));
            RECT rc{};
            if (pane != nullptr && ::GetClientRect(pane, &rc) && rc.right > 0 && rc.bottom > 0)
                return pane;
        }
        ::Sleep(100);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: channel_view_locate TYPE ZOOM ROW SLOT [ROW SLOT ...]\n");
        return 2;
    }
    const int type = std::atoi(argv[1]);
    const int zoom = std::atoi(argv[2]);
    const HWND pane = FindViewPane();
    if (pane == nullptr) {
        std::fprintf(stderr, "channel_view_locate: no mixer window with a view pane\n");
        return 1;
    }
    RECT client{};
    ::GetClientRect(pane, &client);
    POINT origin{0, 0};
    ::ClientToScreen(pane, &origin);
    const int ox = static_cast<int>(origin.x), oy = static_cast<int>(origin.y);
    std::printf("view %d %d %ld %ld\n", ox, oy, client.right, client.bottom);

    // The model class the program makes for the type, with the type's defaults (no stored state
    // file has this name; the test's files change no channel's width or visibility).
    const std::unique_ptr<CDevSettings> model = sv::CreateDeviceModel(type);
    if (model == nullptr || model->Init("Locate View (1)", type, 0, 0) != 1) return 1;
    NoHost host;
    CChannelHandler view;
    view.AttachDevice(0, &host, model.get(), "Locate (1)");
    view.Paint(0, client.right, client.bottom, 0, TRUE, zoom);
    // The sidebar and the strips slide to their places over a few passes.
    for (int i = 0; i < 20; ++i)
        view.Draw(0, 3, 0);

    int missing = 0;
    for (int a = 3; a + 1 < argc; a += 2) {
        const int row = std::atoi(argv[a]);
        const int slot = std::atoi(argv[a + 1]);
        const CChannelStrip* s = view.StripAt(row, slot);
        if (s == nullptr || s->IsHidden() || view.Slot(row, slot).OnScreen == 0) {
            std::fprintf(stderr, "channel_view_locate: no strip %d in row %d on screen\n", slot,
                         row);
            ++missing;
            continue;
        }
        const ControlRecord* fader = s->Controls().Find(CChannelStrip::kFader);
        const ControlRecord* mute = s->Controls().Find(CChannelStrip::kMute);
        if (fader == nullptr || mute == nullptr) {
            ++missing;
            continue;
        }
        std::printf("strip %d %d %d %d %d %d %d %d %d %d %d %d\n", row, slot, ox + s->OriginX(),
                    oy + s->OriginY(), s->GetWidth(1), s->GetHeight(), ox + fader->x, oy + fader->y,
                    fader->w, fader->h, ox + mute->x + mute->w / 2, oy + mute->y + mute->h / 2);
    }
    return missing == 0 ? 0 : 1;
}
