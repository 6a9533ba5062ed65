#pragma once
// The layout rows of the channel strip: for every control of the strip template, its bitmap,
// the place of its images in the bitmap, its place in the strip and whether it is shown, chosen
// by the strip's state (zoom, width, row kind, selection, meters, roles). Pure arithmetic over
// the skin table and the strip geometry; builds in every tree.

#include "ui/control_record.h"

namespace sv {

inline constexpr int kStripLayoutRows = 34;

// Row kinds of the strip.
inline constexpr int kStripInput = 0;
inline constexpr int kStripPlayback = 1;
inline constexpr int kStripOutput = 2;

struct StripLayoutKey {
    int zoom = 0;
    int row = kStripInput;
    int narrow = 0;
    int mono = 1;
    int twoBarMeters = 0;
    int selected = 1;  // output strips: their submix is the view's current one
    int hasFx = 0;
    int hasEq = 0;
    int hasDynamics = 0;
    int talkOrListen = 0;
    int listen = 0;
    int allSubmixesOn = 0;
    int mainOutB = 0;
    int recorder = 0;
    int pflMode = 0;
    int muteGroupLook = 0;
    int soloGroupLook = 0;
    int remoteHighlight = 0;
    int monoDestination = 0;  // a pair whose destination is a mono output: pan, not balance
};

// Fills rows (one per control of the template) and returns how many.
int MakeStripLayout(const StripLayoutKey& key, ControlLayout (&rows)[kStripLayoutRows]);

// Strip width and height of a key.
int StripWidth(const StripLayoutKey& key);
int StripHeight(int zoom, int row);

// The fader track of a full strip, relative to the strip's origin: left, top, right, bottom
// (inclusive), as the send marks and the track redraw use it.
struct TrackBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
TrackBox StripTrack(int zoom);

// Text colours (font rows) of the level texts: outputs selected, unselected, sources.
inline constexpr int kLevelColourSelected = 0xae9d7b;
inline constexpr int kLevelColourUnselected = 0x9e9785;

}  // namespace sv
