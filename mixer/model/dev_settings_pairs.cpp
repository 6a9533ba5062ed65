// CDevSettings: converting the sends of a channel pair when it is switched between mono and
// stereo, so that what is heard stays the same.

#include <algorithm>

#include "base/preference_globals.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

// 6.02 dB is a factor of two in amplitude (20 * log10(2)).
constexpr float kPairCompensationDb = 6.02f;

// When set, the conversions below put pans in the centre instead of carrying the stereo position
// over.
bool CentreOnPairChange() {
    return g_ResetBalPan.load(std::memory_order_relaxed) != 0;
}

// "PlayChannel" values that name a playback pair.
bool IsPlayChannelNumber(float value) {
    // The half-unit margins let the whole numbers 1 to 59 pass and keep out 0. Callers also test
    // play - 1 to see that the left number of a pair is valid.
    return value > 0.5f && value < 59.5f;
}

}  // namespace

// One source's two sends to the output pair of c, merged into the left one (to stereo) or split
// over both (to mono).
void CDevSettings::ConvertOutputPairColumn(int col, int c, bool toStereo) {
    // Either channel of the pair may be passed: outputs 4 and 5 both give rows 6 and 7.
    const int rowL = (c & ~1) + 2;
    const int rowR = rowL + 1;
    const bool centre = CentreOnPairChange();
    const bool stereoSource = IsColumnStereo(col);
    const bool msCoded = Chan(col < nIn_ ? SECTION_INPUT : SECTION_PLAYBACK,
                              col < nIn_ ? col : col - nIn_, CP_MS_CODING) > 0.5f;
    // Sources with CP_MS_CODING set convert without the level compensation.
    const float comp = msCoded ? 0.0f : kPairCompensationDb;
    // All four values are read first, because the writes below go to the same cells.
    const float left = Cell(col, rowL, XP_SLIDER);
    const float right = Cell(col, rowR, XP_SLIDER);
    const float panL = Cell(col, rowL, XP_PAN);
    const float panR = Cell(col, rowR, XP_PAN);
    if (toStereo && stereoSource) {
        // Two sends at -6 become one at -12.02, and the split to mono further down adds the 6.02
        // back.
        SetCell(col, rowL, XP_SLIDER, (left + right) / 2 - comp, kNoSlot);
        SetCell(col, rowL, XP_PAN, centre ? 0.0f : (panL + panR) / 2, kNoSlot);
        // The flags come from c, the channel that was switched, which may be the right one.
        SetCell(col, rowL, XP_GROUP_FLAGS, Cell(col, c + 2, XP_GROUP_FLAGS), kNoSlot);
    } else if (toStereo) {
        float level = 0.0f;
        float pan = 0.0f;
        // For a mono source the two gains are turned into one level and a pan, the reverse of the
        // PanLaw split in the last branch.
        GainPairToLevelPan(DbToGain(left), DbToGain(right), &level, &pan);
        SetCell(col, rowL, XP_SLIDER, level, kNoSlot);
        // Two silent sends give no pan (the marker lies outside -1..+1).
        if (centre || pan <= 1.0f) SetCell(col, rowL, XP_PAN, centre ? 0.0f : pan, kNoSlot);
    } else if (stereoSource) {
        SetCell(col, rowL, XP_SLIDER, left + comp, kNoSlot);
        SetCell(col, rowR, XP_SLIDER, left + comp, kNoSlot);
        // Each output keeps its own side of the stereo source through a full pan to left and
        // right, unless pans are to be centred.
        SetCell(col, rowL, XP_PAN, centre ? 0.0f : -1.0f, kNoSlot);
        SetCell(col, rowR, XP_PAN, centre ? 0.0f : 1.0f, kNoSlot);
        SetCell(col, rowR, XP_GROUP_FLAGS, Cell(col, rowL, XP_GROUP_FLAGS), kNoSlot);
    } else {
        float gl = 0.0f;
        float gr = 0.0f;
        PanLaw(left, panL, &gl, &gr);
        SetCell(col, rowL, XP_SLIDER, static_cast<float>(LinearToDb(gl)), kNoSlot);
        SetCell(col, rowR, XP_SLIDER, static_cast<float>(LinearToDb(gr)), kNoSlot);
    }
}

// Converts the sends of every source to the output pair, then its own flags and play channel. The
// source faders come last, since they are derived from the converted sends.
void CDevSettings::ConvertOutputPair(int c, bool toStereo) {
    if ((c | 1) >= nOut_) return;
    const int sources = nIn_ + nPb_;
    for (int col = 0; col < sources; ++col) {
        // A stereo source converts at its left channel; the sync afterwards copies it across.
        if ((col & 1) != 0 && IsColumnStereo(col)) continue;
        ConvertOutputPairColumn(col, c, toStereo);
    }
    const int own = nIn_ + nPb_;
    const float play = Chan(SECTION_OUTPUT, c, CP_PLAY_CHANNEL);
    if (toStereo) {
        SetCell(own, (c ^ 1) + 2, XP_GROUP_FLAGS, Cell(own, c + 2, XP_GROUP_FLAGS), kNoSlot);
        // If the right output was switched, its number names the right side. Output 5 with play
        // channel 8 gives 7 to both, so the pair starts at its left channel.
        if ((c & 1) != 0 && IsPlayChannelNumber(play - 1)) {
            SetChan(SECTION_OUTPUT, c, CP_PLAY_CHANNEL, play - 1, kNoSlot);
            SetChan(SECTION_OUTPUT, c ^ 1, CP_PLAY_CHANNEL, play - 1, kNoSlot);
        }
    } else if ((c & 1) == 0 && IsPlayChannelNumber(play)) {
        // Back in mono the right output takes the next number: output 4 with 7 gives output 5 an
        // 8.
        SetChan(SECTION_OUTPUT, c + 1, CP_PLAY_CHANNEL, play + 1, kNoSlot);
    }
    for (int col = 0; col < sources; ++col)
        UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 1);
    ForgetHandedOutputs(c, c ^ 1);
    InvalidateChannelPair(c, c ^ 1);
}

// Converts a source pair's sends to all outputs. e is the left channel, c the one that was
// switched and p its partner, so e equals one of the other two.
void CDevSettings::ConvertSourcePair(int c, int section, bool toStereo) {
    const int e = c & ~1;
    const int p = c ^ 1;
    const int colE = ColumnOf(e, section);
    const int colC = ColumnOf(c, section);
    const int colP = ColumnOf(p, section);
    if (colE < 0 || colC < 0 || colP < 0) return;
    const bool centre = CentreOnPairChange();
    if (toStereo) {
        SetChan(section, e, CP_WIDTH, 1.0f, kNoSlot);
        SetChan(section, e + 1, CP_WIDTH, 1.0f, kNoSlot);
    }
    for (int row = 2; row < MatrixRows(); ++row) {
        if (IsRightRowOfStereoOutput(row)) continue;
        const bool stereoOut = IsStereo(row - 2, SECTION_OUTPUT);
        if (toStereo) {
            float level = 0.0f;
            float balance = 0.0f;
            // Level and balance are worked out from both columns before either is written, then
            // stored alike in both.
            GainsToBalanceLevel(DbToGain(Cell(colE, row, XP_SLIDER)),
                                DbToGain(Cell(colE + 1, row, XP_SLIDER)), &level, &balance);
            if (centre) balance = 0.0f;
            // Into a mono output the merged send is raised by 6.02 dB; halving the gains in the
            // mono branch below takes that off again.
            if (!stereoOut) level += kPairCompensationDb;
            SetCell(colC, row, XP_SLIDER, level, kNoSlot);
            SetCell(colC, row, XP_PAN, balance, kNoSlot);
            SetCell(colP, row, XP_SLIDER, level, kNoSlot);
            SetCell(colP, row, XP_PAN, balance, kNoSlot);
            SetCell(colP, row, XP_GROUP_FLAGS, Cell(colC, row, XP_GROUP_FLAGS), kNoSlot);
            continue;
        }
        float gl = 0.0f;
        float gr = 0.0f;
        // The left column stands for the pair here, since a stereo pair holds the same level and
        // balance on both sides.
        BalanceLaw(Cell(colE, row, XP_SLIDER), Cell(colE, row, XP_PAN), &gl, &gr);
        if (!stereoOut) {
            SetCell(colE, row, XP_SLIDER, static_cast<float>(LinearToDb(gl * 0.5)), kNoSlot);
            SetCell(colE, row, XP_PAN, 0.0f, kNoSlot);
            SetCell(colE + 1, row, XP_SLIDER, static_cast<float>(LinearToDb(gr * 0.5)), kNoSlot);
            SetCell(colE + 1, row, XP_PAN, 0.0f, kNoSlot);
        } else if (centre) {
            // With centring on and a stereo output, the levels stay as they are and only the pans
            // are reset.
            SetCell(colE, row, XP_PAN, 0.0f, kNoSlot);
            SetCell(colE + 1, row, XP_PAN, 0.0f, kNoSlot);
        } else {
            SetCell(colE, row, XP_SLIDER, static_cast<float>(LinearToDb(gl)), kNoSlot);
            SetCell(colE, row, XP_PAN, -1.0f, kNoSlot);
            SetCell(colE + 1, row, XP_SLIDER, static_cast<float>(LinearToDb(gr)), kNoSlot);
            SetCell(colE + 1, row, XP_PAN, 1.0f, kNoSlot);
        }
    }
    // UpdateSourceFader writes the partner of a stereo column itself; two mono channels need a
    // call each.
    UpdateSourceFader(e, section, kNoSlot, 1);
    if (!toStereo) UpdateSourceFader(e + 1, section, kNoSlot, 1);
    // "PlayChannel" lives in the input records; a playback pair beyond the inputs has none, and
    // ChannelRecord answers null for it, so nothing is read or written past the inputs.
    const float play = Chan(SECTION_INPUT, c, CP_PLAY_CHANNEL);
    if (toStereo && (c & 1) != 0 && c < nIn_ && IsPlayChannelNumber(play - 1)) {
        SetChan(SECTION_INPUT, c, CP_PLAY_CHANNEL, play - 1, kNoSlot);
        SetChan(SECTION_INPUT, p, CP_PLAY_CHANNEL, play - 1, kNoSlot);
    } else if (!toStereo && section == SECTION_INPUT && (c & 1) == 0 && IsPlayChannelNumber(play)) {
        SetChan(SECTION_INPUT, c + 1, CP_PLAY_CHANNEL, play + 1, kNoSlot);
    }
}

// Run after the sends are converted. The partner takes the stereo state of c and, for a change to
// stereo that is not internal, its other parameters. Phase and gain stay separate for each
// channel.
void CDevSettings::FinishPairConversion(int section, int c, bool toStereo, int slot, int internal) {
    const int p = c ^ 1;
    SetChan(section, p, CP_STEREO, Chan(section, c, CP_STEREO), slot);
    if (toStereo && internal == 0) {
        for (int param = 0; param < kChannelParamCount; ++param) {
            if (param == CP_STEREO || param == CP_PHASE_INVERT || param == CP_CHAN_GAIN) continue;
            SetChan(section, p, param, Chan(section, c, param), kNoSlot);
        }
    }
    SyncStereoPartner(1);
    // RebuildMirrorGroups skips the right side of stereo outputs, so its result depends on the
    // state just set.
    if (section == SECTION_OUTPUT) RebuildMirrorGroups();
    SetDirtyRange(DW_LAYOUT_FIRST, DW_LAYOUT_FIRST + kClientSlotCount - 1);
}
