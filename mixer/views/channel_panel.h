#pragma once
// CCFunction: the base of the pop-out channel panels a strip opens beside itself (channel
// settings, equaliser, dynamics). It holds the panel's control list, its place on the screen,
// its zoom and the optional preset button, and the eight virtual operations through which the
// strip drives every panel. A panel reads and writes its channel only through its owner strip.
// GUI thread only.

#include <cstdint>

#include "ui/control_list.h"
#include "views/live_objects.h"

#ifdef _WIN32
#include <windows.h>
#endif

class CChannelStrip;

class CCFunction {
public:
    CCFunction();
    virtual ~CCFunction();
    CCFunction(const CCFunction&) = delete;
    CCFunction& operator=(const CCFunction&) = delete;

    // ---- Virtual operations, in their slot order ----
    virtual void SetZoom(int zoom);
    virtual void PaintGraph(sv::ListCanvas* canvas, int all);
    virtual int UpdateFromModel(int force);
    // Nonzero when a parameter was written.
    virtual int ApplyChangedControls();
    virtual int Reserved();
    // Nonzero when the click was handled (a knob reset to its default).
    virtual int OnDoubleClick(unsigned msg, std::uintptr_t keys, std::intptr_t point);
    virtual int GetWidth();
    virtual void UpdateLive(sv::ListCanvas* canvas, int level);

    // ---- Operations of the base ----
    // Stores the owner and zoom, reads the model (forced) and lays the panel out for the zoom.
    int Attach(CChannelStrip* owner, int zoom);
    // Places the panel; nonzero when size, clip or origin changed (then NeedsFullPaint is set).
    int SetPosition(int x, int y, int rightLimit, int bottom, int clipLeft);
    // Paints the list (a null canvas only keeps the blink phase), then the graph.
    int Paint(sv::ListCanvas* canvas, int all, int keepDirty);
    // A mouse message that reached the owner strip while the panel is open: the list's result
    // bits, plus 8 when a parameter was written.
    int OnMouse(sv::ListPlatform& platform, unsigned msg, std::uintptr_t keys, std::intptr_t point);

    CControlList& Controls() { return Controls_; }
    CChannelStrip* Owner() const { return Owner_; }
    int Zoom() const { return Zoom_; }
    int OriginX() const { return OriginX_; }
    int OriginY() const { return OriginY_; }
    int TakeNeedsFullPaint() {
        const int v = NeedsFullPaint_;
        NeedsFullPaint_ = 0;
        return v;
    }

protected:
    // A panel with a preset button sets its id and rectangle (relative to the origin, bounds
    // inclusive) for its zoom.
    void SetPresetButton(int id, int left, int top, int right, int bottom);

    int PresetButtonId_ = -1;
    int NeedsFullPaint_ = 0;
    int Zoom_ = 0;
    CChannelStrip* Owner_ = nullptr;  // not owned
    int OriginX_ = -10000;
    int OriginY_ = -10000;
    int ClipLeft_ = -32000;
    int RightLimit_ = 32000;
    int PresetLeft_ = 1;
    int PresetTop_ = 0;
    int PresetRight_ = 1;
    int PresetBottom_ = 0;
    CControlList Controls_;

private:
    sv::LiveObject live_;
};
