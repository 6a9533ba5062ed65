// The device-state document: the whole state of one device as one section of a settings
// document. The same writer and loader serve the last-state file ("last.<name>.xml", read by
// Init), the device sections of a workspace and the snapshot files (the current mix only).
//
// Section: the device name without blanks and parentheses. Groups, in the order written:
//   General    "Version" 1200
//   Inputs     "<parameter> <nn>"          value list (channel parameters the channel has)
//   Playbacks  "<parameter> <nn>"          value list (0..11, 48, 49)
//   Outputs    "<parameter> <nn>"          value list
//   Mixer      "<parameter> <row> <col>"   value list, only cells that differ from the default
//   General    "<global>", "SnapshotName n", "LayoutName n", "MidiEnabled", "OSCEnabled"
//   MidiRemote<n>, OscRemote<n>  the settings and selection of each remote slot (n = 0..3)
//   ProgramKeys     "ProgramKey<nn>" (function id x 256 + mode), "ProgramKeyDefEncKnobra"
//                   (with snapshots)
//   AuxDevice<n>  "AuxDeviceType", "AuxDeviceID", "AuxMidiIn", "AuxMidiOut" (n = 0..7)
//   ReverbExtended  "RevRoomScaleRoom<n>", "RevHighCutRoom<n>" (with snapshots)
//   DeviceSettings  the model group's own keys
// Value list: "%0.2f," of the current value, then with snapshots of the 8 snapshot values. The
// channel "Name" is the user name text instead.
//
// Loading trusts nothing in the file: every value is kept inside its descriptor's range (and a
// channel number inside the device), keys that name no parameter or a channel or cell outside
// the device are skipped, and numbers that do not parse keep the current value.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/preference_globals.h"
#include "base/text.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/level_math.h"
#include "model/user_messages.h"

namespace {

constexpr int kStateVersion = 1200;
// Older documents: the talkback input's cells are cleared, the room tables take defaults.
constexpr int kTalkCellsVersion = 990;
constexpr int kRoomTablesVersion = 1200;
constexpr char kGeneral[] = "General";
constexpr char kMixer[] = "Mixer";
constexpr char kReverbExtended[] = "ReverbExtended";
constexpr const char* kChannelGroups[3] = {"Inputs", "Playbacks", "Outputs"};
constexpr char kMismatchText[] =
    "Mismatch detected - Snapshot File contains no data for the connected Device.";
constexpr char kMismatchCaption[] = "Sonvista FX Snapshot Load";
// A remote index that names no slot: SetRemoteEnabled only holds every slot back for a while.
constexpr int kRemotesPause = 11;

constexpr int kValueListCount = 1 + kSnapshotCount;
// A number the reader never saw keeps this marker; anything that reads back near it is absent.
constexpr double kSentinel = 2.0e-40;
constexpr std::size_t kValueListSize = 160;
constexpr std::size_t kKeySize = CXmlSettingsDoc::kKeySize;
// Room for a key being formatted from a descriptor name (up to 59 characters) and numbers; the
// document refuses what is longer than its keys, none of the names written here is.
constexpr std::size_t kFormattedKeySize = 96;
constexpr std::size_t kValueSize = CXmlSettingsDoc::kValueSize;
constexpr std::uint32_t kSoloBit = 0x40;
// Every bit GROUP_BIT_TABLE names.
constexpr std::uint32_t kKnownGroupBits = 0x1F7DF;
// A channel's user name is taken from a file only when it is shorter than this.
constexpr std::size_t kLoadedNameLimit = 20;
constexpr int kEqualiserFeature = 0x100;
constexpr int kDynamicsFeature = 0x200;

bool IsNumberPresent(double v) {
    return !std::isnan(v) && !(v > 9.99995e-41 && v < 3.0e-40);
}

// Reads up to count numbers, each followed by a comma, as "%f,%f,...," does: the first that does
// not parse, or is not followed by a comma, ends the list.
void ReadNumbers(const char* text, double* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = kSentinel;
    const char* p = text;
    const char* end = text + std::strlen(text);
    for (int i = 0; i < count; ++i) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p < end && *p == '+') ++p;
        double v = 0.0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) return;
        out[i] = v;
        p = r.ptr;
        if (p >= end || *p != ',') return;
        ++p;
    }
}

// The parameter of a key: the first name of the table that begins the key, and the length of
// that name; -1 when none does.
int MatchParam(const ParamDescriptor* table, int count, const char* key, std::size_t* length) {
    for (int i = 0; i < count; ++i) {
        const std::size_t n = std::strlen(table[i].Name);
        if (n > 0 && std::strncmp(key, table[i].Name, n) == 0) {
            *length = n;
            return i;
        }
    }
    return -1;
}

// A number behind a blank, as the writer puts it ("%02i"); -1 when there is none.
int ReadIndex(const char** p) {
    const char* s = *p;
    if (*s != ' ') return -1;
    ++s;
    if (*s < '0' || *s > '9') return -1;
    long v = 0;
    while (*s >= '0' && *s <= '9' && v < 100000)
        v = v * 10 + (*s++ - '0');
    *p = s;
    return v < 100000 ? static_cast<int>(v) : -1;
}

int AppendNumber(char*& out, char* end, float value) {
    const auto r = std::to_chars(out, end, static_cast<double>(value), std::chars_format::fixed, 2);
    if (r.ec != std::errc() || r.ptr >= end) return 0;
    out = r.ptr;
    *out++ = ',';
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value lists

int CDevSettings::FormatValueList(const SettingRecord* record, char* out, std::size_t outSize,
                                  int withSnapshots) {
    if (record == nullptr || out == nullptr || outSize == 0) return 0;
    char* p = out;
    char* end = out + outSize - 1;
    int ok = AppendNumber(p, end, record->Get());
    for (int i = 0; ok != 0 && withSnapshots != 0 && i < kSnapshotCount; ++i)
        ok = AppendNumber(p, end, record->Snapshot[i]);
    *p = '\0';
    if (ok == 0) out[0] = '\0';
    return ok;
}

float CDevSettings::LoadRange(const SettingRecord* record, float value) const {
    const ParamDescriptor* d = record->Descriptor;
    if (d == nullptr) return value;
    if (d == &CROSSPOINT_PARAM_TABLE[XP_GROUP_FLAGS]) {
        // Only the bits of the groups the mixer has; the free fader group's lies above the
        // descriptor's maximum.
        const float whole = std::clamp(value, 0.0f, static_cast<float>(kKnownGroupBits));
        return static_cast<float>(static_cast<std::uint32_t>(whole) & kKnownGroupBits);
    }
    // The default may lie outside Min..Max (off sends at -300, "Talkback Sel." at -1).
    const float lo = std::min(d->Min, d->Default);
    float hi = std::max(d->Max, d->Default);
    const bool channelParam = d >= channelDescriptors_[0].data() &&
                              d < channelDescriptors_[2].data() + kChannelParamCount;
    // "PlayChannel" also holds the playback channel a recording channel plays back.
    if (channelParam && d->Index == CP_PLAY_CHANNEL) hi = 60.0f;
    return LimitIndexValue(record, std::clamp(value, lo, hi));
}

void CDevSettings::StoreLoaded(SettingRecord* record, float value, int snapshotIndex) {
    const float v = LoadRange(record, value);
    if (snapshotIndex < 0) {
        StoreValue(record, v);
    } else if (snapshotIndex < kSnapshotCount) {
        record->Snapshot[snapshotIndex] = v;
    }
}

void CDevSettings::ParseValueList(const char* text, SettingRecord* record, int direct,
                                  int withSnapshots, int isGroupFlags) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (text == nullptr || record == nullptr || record->Descriptor == nullptr) return;
    double numbers[kValueListCount];
    ReadNumbers(text, numbers, kValueListCount);
    // Values beyond any range are brought to the float range here and to the descriptor's next.
    auto value = [&](int i) { return static_cast<float>(std::clamp(numbers[i], -1.0e9, 1.0e9)); };
    if (IsNumberPresent(numbers[0])) {
        const float v = LoadRange(record, value(0));
        if (direct != 0) {
            StoreLoaded(record, v, -1);
        } else if (isGroupFlags != 0 && withSnapshots == 0) {
            // A snapshot file brings only the solo state; group memberships stay the user's.
            const auto bits = static_cast<std::uint32_t>(std::max(0, IntPart(record->Get())));
            const auto solo = static_cast<std::uint32_t>(v) & kSoloBit;
            SetParam(record, static_cast<float>((bits & ~kSoloBit) | solo), kNoSlot, -1, 0);
        } else {
            SetParam(record, v, kNoSlot, -1, 0);
        }
    }
    for (int i = 0; withSnapshots != 0 && i < kSnapshotCount; ++i) {
        if (!IsNumberPresent(numbers[i + 1])) continue;
        if (direct != 0) {
            StoreLoaded(record, value(i + 1), i);
        } else {
            SetParam(record, LoadRange(record, value(i + 1)), kNoSlot, i, 0);
        }
    }
}

void CDevSettings::ApplyLoadedValue(float value, SettingRecord* record, int direct,
                                    int withSnapshots, int isGroupFlags) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (record == nullptr || record->Descriptor == nullptr) return;
    if (direct != 0) {
        StoreLoaded(record, value, -1);
        for (int i = 0; withSnapshots != 0 && i < kSnapshotCount; ++i)
            StoreLoaded(record, value, i);
        return;
    }
    if (isGroupFlags != 0 && withSnapshots == 0) {
        const auto bits = static_cast<std::uint32_t>(std::max(0, IntPart(record->Get())));
        SetParam(record, static_cast<float>(bits & ~kSoloBit), kNoSlot, -1, 0);
        return;
    }
    const float v = LoadRange(record, value);
    SetParam(record, v, kNoSlot, -1, 0);
    for (int i = 0; withSnapshots != 0 && i < kSnapshotCount; ++i)
        SetParam(record, v, kNoSlot, i, 0);
}

// ---------------------------------------------------------------------------------------------
// Writer

void CDevSettings::SaveChannels(CXmlSettingsDoc* doc, const char* section, int s, int withSnapshots,
                                int* ok) {
    char key[kFormattedKeySize];
    char value[kValueListSize];
    for (int c = 0; c < ChannelCountOf(s); ++c) {
        const int features = s == SECTION_PLAYBACK
                                 ? 0
                                 : g_DeviceTypeInfo.GetChannelFeatures(deviceType_, s, c, variant_);
        for (int p = 0; p < kChannelParamCount; ++p) {
            bool written = p <= CP_INPUT_PAD || p >= CP_HIDE_STATE;
            if (s == SECTION_PLAYBACK) {
                written = p <= CP_REV_SEND || p >= CP_HIDE_STATE;
            } else if (p >= CP_EQ_FIRST && p <= CP_EQ_LAST) {
                written = (features & kEqualiserFeature) != 0;
            } else if (p >= CP_DYN_FIRST && p <= CP_DYN_LAST) {
                written = (features & kDynamicsFeature) != 0;
            }
            if (!written) continue;
            std::snprintf(key, sizeof(key), "%s %02i", channelDescriptors_[s][p].Name, c);
            if (p == CP_NAME) {
                *ok &= doc->SetString(section, kChannelGroups[s], key, channelNames_[s][c], 1);
                continue;
            }
            FormatValueList(ChannelRecord(s, c, p), value, sizeof(value), withSnapshots);
            *ok &= doc->SetString(section, kChannelGroups[s], key, value, 1);
        }
    }
}

void CDevSettings::SaveMatrix(CXmlSettingsDoc* doc, const char* section, int withSnapshots,
                              int* ok) {
    char key[kFormattedKeySize];
    char value[kValueListSize];
    for (int row = 0; row < MatrixRows(); ++row) {
        if (row == 1) continue;  // unused
        for (int col = 0; col < MatrixColumns(); ++col) {
            for (int p = 0; p < kCrosspointParamCount; ++p) {
                const SettingRecord* r = CellRecord(col, row, p);
                const float def = CROSSPOINT_PARAM_TABLE[p].Default;
                bool differs = r->Get() != def;
                for (int i = 0; !differs && withSnapshots != 0 && i < kSnapshotCount; ++i)
                    differs = r->Snapshot[i] != def;
                if (!differs) continue;
                std::snprintf(key, sizeof(key), "%s %02i %02i", CROSSPOINT_PARAM_TABLE[p].Name, row,
                              col);
                FormatValueList(r, value, sizeof(value), withSnapshots);
                *ok &= doc->SetString(section, kMixer, key, value, 1);
            }
        }
    }
}

void CDevSettings::SaveGeneral(CXmlSettingsDoc* doc, const char* section, int withSnapshots,
                               int* ok) {
    char key[kKeySize];
    char value[kValueListSize];
    const int globals = g_DeviceTypeInfo.HasFx(deviceType_) != 0 ? kGlobalParamCount : 44;
    for (int p = 0; p < globals; ++p) {
        FormatValueList(GlobalRecord(p), value, sizeof(value), withSnapshots);
        *ok &= doc->SetString(section, kGeneral, globalDescriptors_[p].Name, value);
    }
    // All snapshot names, then all layout names: files compare line by line across versions.
    for (int which = 0; which < 2; ++which) {
        for (int i = 0; i < kSnapshotCount; ++i) {
            std::snprintf(key, sizeof(key), which == 0 ? "SnapshotName %i" : "LayoutName %i", i);
            *ok &= doc->SetString(section, kGeneral, key, snapshotNames_[which][i]);
        }
    }
    *ok &= doc->SetInt(section, kGeneral, "MidiEnabled", midiEnabled_.load());
    *ok &= doc->SetInt(section, kGeneral, "OSCEnabled", oscEnabled_.load());
    SaveRemoteGroups(doc, section, ok);
    SaveAuxGroups(doc, section, ok);
    if (withSnapshots == 0) return;
    *ok &= programKeys_.Save(doc, section);
    for (int a = 0; a < kRoomTableSize; ++a) {
        std::snprintf(key, sizeof(key), "RevRoomScaleRoom%d", a);
        *ok &= doc->SetFloat(section, kReverbExtended, key, roomScale_[a]);
        std::snprintf(key, sizeof(key), "RevHighCutRoom%d", a);
        *ok &= doc->SetFloat(section, kReverbExtended, key, roomHighCut_[a]);
    }
}

int CDevSettings::SaveXml(CXmlSettingsDoc* doc, int withSnapshots, int withWindows) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CXmlSettingsDoc* target = doc != nullptr ? doc : &xmlDoc_;
    if (matrix_ == nullptr) return 0;
    target->Clear();
    char section[kDeviceNameMax];
    CXmlSettingsDoc::StripName(deviceName_, section, sizeof(section));
    int ok = target->SetInt(section, kGeneral, "Version", kStateVersion);
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s)
        SaveChannels(target, section, s, withSnapshots, &ok);
    SaveMatrix(target, section, withSnapshots, &ok);
    SaveGeneral(target, section, withSnapshots, &ok);
    // With windows, each registered view writes its window section here once views exist.
    SaveDeviceXml(target, section, withWindows);
    if (withWindows != 0 && target->SaveRemembered() == 0) ok = 0;
    // Only a complete state counts as saved: after a failure the next save is still due.
    if (withSnapshots != 0 && ok != 0) dirty_[DW_MODIFIED].store(0, std::memory_order_release);
    return ok != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Loader

bool CDevSettings::AcceptsDocumentOfType(int documentType) const {
    if (documentType == deviceType_) return true;
    // These families share one name between several types.
    if (documentType == 15) return deviceType_ >= 16 && deviceType_ <= 18;
    if (documentType == 23) return deviceType_ >= 24 && deviceType_ <= 26;
    return false;
}

void CDevSettings::LoadChannels(CXmlSettingsDoc* doc, const char* section, int s, int withSnapshots,
                                int direct) {
    if (doc->SelectGroup(section, kChannelGroups[s]) == 0) return;
    char key[kKeySize];
    char value[kValueSize];
    const int count = ChannelCountOf(s);
    while (doc->NextItem(key, value) != 0) {
        std::size_t length = 0;
        const int p = MatchParam(channelDescriptors_[s].data(), kChannelParamCount, key, &length);
        if (p < 0) continue;
        const char* rest = key + length;
        const int c = ReadIndex(&rest);
        if (c < 0 || c >= count || *rest != '\0') continue;
        if (p == CP_NAME) {
            if (std::strlen(value) >= kLoadedNameLimit) continue;
            ParamAddress a;
            a.Kind = KIND_CHANNEL;
            a.Section = static_cast<std::uint8_t>(s);
            a.Channel = c;
            a.Param = CP_NAME;
            SetChannelName(&a, value, CLIENT_ID_NONE);
            continue;
        }
        // A snapshot file leaves recording, playback and the channel layout alone.
        if (withSnapshots == 0 && (p == CP_RECORD_ENABLE || p == CP_PLAY_CHANNEL ||
                                   p == CP_HIDE_STATE || p == CP_REMOTE_CONTROLS))
            continue;
        ParseValueList(value, ChannelRecord(s, c, p), direct, withSnapshots, 0);
    }
}

void CDevSettings::LoadGlobals(CXmlSettingsDoc* doc, const char* section, int withSnapshots,
                               int direct) {
    char value[kValueSize];
    for (int p = 0; p < kGlobalParamCount; ++p) {
        if (withSnapshots == 0 && IsMonitoringGlobal(p)) continue;
        if (doc->GetString(section, kGeneral, globalDescriptors_[p].Name, value) == 0) continue;
        ParseValueList(value, GlobalRecord(p), direct, withSnapshots, 0);
    }
}

void CDevSettings::LoadMatrix(CXmlSettingsDoc* doc, const char* section, int withSnapshots,
                              int direct, int mainOut, int mainBOut) {
    if (doc->SelectGroup(section, kMixer) == 0) return;
    const int own = nIn_ + nPb_;
    const bool keepMains = direct == 0 && g_IgnoreMainVol.load(std::memory_order_relaxed) != 0;
    const std::uint32_t mainGroupBits = keepMains ? MainFaderGroupBits() : 0;
    auto kept = [&](int col, int row, int p) {
        return keepMains && col == own && p != XP_GROUP_FLAGS && row >= 2 &&
               KeepsOwnLevel(row - 2, mainOut, mainBOut, mainGroupBits);
    };
    std::vector<std::uint8_t> loaded(matrixRecords_, 0);
    char key[kKeySize];
    char value[kValueSize];
    while (doc->NextItem(key, value) != 0) {
        std::size_t length = 0;
        const int p = MatchParam(CROSSPOINT_PARAM_TABLE, kCrosspointParamCount, key, &length);
        if (p < 0) continue;
        const char* rest = key + length;
        const int row = ReadIndex(&rest);
        const int col = row < 0 ? -1 : ReadIndex(&rest);
        SettingRecord* r = col < 0 || *rest != '\0' ? nullptr : CellRecord(col, row, p);
        if (r == nullptr || kept(col, row, p)) continue;
        loaded[static_cast<std::size_t>(r - matrix_.get())] = 1;
        ParseValueList(value, r, direct, withSnapshots, p == XP_GROUP_FLAGS ? 1 : 0);
    }
    // The writer leaves out cells at their default: a cell the document does not name is one.
    for (int row = 2; row < MatrixRows(); ++row) {
        for (int col = 0; col < MatrixColumns(); ++col) {
            for (int p = 0; p < kCrosspointParamCount; ++p) {
                SettingRecord* r = CellRecord(col, row, p);
                if (loaded[static_cast<std::size_t>(r - matrix_.get())] != 0 || kept(col, row, p))
                    continue;
                ApplyLoadedValue(CROSSPOINT_PARAM_TABLE[p].Default, r, direct, withSnapshots,
                                 p == XP_GROUP_FLAGS ? 1 : 0);
            }
        }
    }
}

// With "Do not load Main volume/balance", a snapshot file that moves Main B keeps its distance
// to main as stored, around the main level the user kept.
void CDevSettings::LoadMainBOffset(CXmlSettingsDoc* doc, const char* section, int mainB) {
    const int main = GetGlobal(GP_MAIN_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_CHANNEL) : -1;
    if (main < 0 || main >= nOut_ || mainB < 0 || mainB >= nOut_) return;
    const int own = nIn_ + nPb_;
    auto stored = [&](int output) {
        char key[kFormattedKeySize];
        char value[kValueSize];
        std::snprintf(key, sizeof(key), "%s %02i %02i", CROSSPOINT_PARAM_TABLE[XP_SLIDER].Name,
                      output + 2, own);
        double n = kSentinel;
        if (doc->GetString(section, kMixer, key, value) != 0) ReadNumbers(value, &n, 1);
        return IsNumberPresent(n) ? std::clamp(n, -300.0, 6.0) : -300.0;
    };
    const double offset = stored(mainB) - stored(main);
    SetOwnLevelPair(mainB,
                    LoadRange(CellRecord(own, main + 2, XP_SLIDER),
                              Cell(own, main + 2, XP_SLIDER) + static_cast<float>(offset)),
                    kNoSlot, 0);
}

void CDevSettings::LoadRoomTables(CXmlSettingsDoc* doc, const char* section, int version) {
    if (version < kRoomTablesVersion) {
        LoadReverbRoomDefaults(0);
        return;
    }
    char key[kKeySize];
    const ParamDescriptor& scale = globalDescriptors_[GP_ROOM_SCALE];
    const ParamDescriptor& highCut = globalDescriptors_[GP_HIGH_CUT_FREQ];
    auto load = [&](const char* k, float current, const ParamDescriptor& d) {
        const float v = doc->GetFloat(section, kReverbExtended, k, current);
        return std::isnan(v) ? current : std::clamp(v, d.Min, d.Max);
    };
    for (int a = 0; a < kRoomTableSize; ++a) {
        std::snprintf(key, sizeof(key), "RevRoomScaleRoom%d", a);
        roomScale_[a] = load(key, roomScale_[a], scale);
        std::snprintf(key, sizeof(key), "RevHighCutRoom%d", a);
        roomHighCut_[a] = load(key, roomHighCut_[a], highCut);
    }
}

int CDevSettings::LoadState(CXmlSettingsDoc* doc, int withSnapshots, int direct, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (doc == nullptr || matrix_ == nullptr) return 0;
    char section[kDeviceNameMax];
    CXmlSettingsDoc::StripName(name != nullptr ? name : deviceName_, section, sizeof(section));
    if (name != nullptr && !AcceptsDocumentOfType(g_DeviceTypeInfo.GetTypeFromName(section))) {
        PostUserMessage(kMismatchText, kMismatchCaption);
        return 0;
    }
    // The remotes hold still while the state changes under them.
    SetRemoteEnabled(kRemotesPause, 0);
    const int version = doc->GetInt(section, kGeneral, "Version", 0);
    auto assigned = [&](int g) { return GetGlobal(g) > -0.5f ? GetGlobalInt(g) : -1; };
    const int oldMain = assigned(GP_MAIN_CHANNEL);
    const int oldMainB = assigned(GP_MAIN_B_CHANNEL);
    char value[kValueSize];
    for (int g : {GP_MAIN_CHANNEL, GP_MAIN_B_CHANNEL}) {
        if (doc->GetString(section, kGeneral, globalDescriptors_[g].Name, value) != 0)
            ParseValueList(value, GlobalRecord(g), direct, withSnapshots, 0);
    }
    const bool ignoreMain = g_IgnoreMainVol.load(std::memory_order_relaxed) != 0;
    const int mainOut =
        ignoreMain && assigned(GP_MAIN_CHANNEL) >= 0 ? assigned(GP_MAIN_CHANNEL) : -10;
    const int mainBOut =
        ignoreMain && assigned(GP_MAIN_B_CHANNEL) >= 0 ? assigned(GP_MAIN_B_CHANNEL) : -10;

    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s)
        LoadChannels(doc, section, s, withSnapshots, direct);
    LoadGlobals(doc, section, withSnapshots, direct);
    AssignedMonitorOutputsStereo();
    LoadMatrix(doc, section, withSnapshots, direct, mainOut, mainBOut);
    UpdateAllSourceFaders();

    const int mainB = assigned(GP_MAIN_B_CHANNEL);
    if (withSnapshots != 0) {
        char key[kKeySize];
        for (int i = 0; i < kSnapshotCount; ++i) {
            for (int which = 0; which < 2; ++which) {
                std::snprintf(key, sizeof(key), which == 0 ? "SnapshotName %i" : "LayoutName %i",
                              i);
                if (doc->GetString(section, kGeneral, key, value) != 0)
                    SetSnapshotName(i, value, CLIENT_ID_NONE, which);
            }
        }
    } else {
        SetGlobalValue(GP_CURRENT_PRESET, 0.0f, kNoSlot);
        if (ignoreMain && mainB != oldMainB) LoadMainBOffset(doc, section, mainB);
        RedoDimAfterLoad(assigned(GP_MAIN_CHANNEL) != oldMain);
    }
    if (version < kTalkCellsVersion && assigned(GP_TALK_CHANNEL) >= 0) {
        const int column = ColumnOf(assigned(GP_TALK_CHANNEL), SECTION_INPUT);
        for (int row = 0; column >= 0 && row < MatrixRows(); ++row) {
            for (int p = 0; p < kCrosspointParamCount; ++p)
                ApplyLoadedValue(0.0f, CellRecord(column, row, p), direct, withSnapshots, 0);
        }
    }
    LoadDeviceXml(doc, section, direct);
    SetRemoteEnabled(kRemotesPause, 0);
    LoadRemoteSettings(doc, section);
    LoadAuxGroups(doc, section);
    if (withSnapshots != 0) LoadRoomTables(doc, section, version);
    if (withSnapshots != 0) programKeys_.Load(doc, section);
    const int algorithm = std::clamp(GetGlobalInt(GP_ALGORITHM), 0, kRoomTableSize - 1);
    roomScale_[algorithm] = GetGlobal(GP_ROOM_SCALE);
    roomHighCut_[algorithm] = GetGlobal(GP_HIGH_CUT_FREQ);
    SyncStereoPartner(0);
    RebuildMirrorGroups();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Remote slots: "MidiRemote<n>" and "OscRemote<n>" (n = 0..3), after the two switches in
// "General". A document of the older single-remote form has no such groups (no "MCSupport" in
// "MidiRemote1"); it kept one MIDI and one OSC remote in "General".

namespace {

constexpr int kSelectionDefaultSubmix = 2;
constexpr int kPortMax = 65535;

// What a load hands to the remote slots.
struct LoadedRemotes {
    std::array<MidiRemoteSettings, kRemoteSlots> midi{};
    std::array<OscRemoteSettings, kRemoteSlots> osc{};
    std::array<RemoteSelection, kRemoteSlots> midiSelection{};
    std::array<RemoteSelection, kRemoteSlots> oscSelection{};
};

MidiRemoteSettings DefaultMidiSettings() {
    return MidiRemoteSettings{};
}

OscRemoteSettings DefaultOscSettings(int slot) {
    OscRemoteSettings s{};
    s.OwnPort = kOscDefaultOwnPort + slot;
    s.RemotePort = kOscDefaultRemotePort + slot;
    return s;
}

bool SameMidiSettings(const MidiRemoteSettings& a, const MidiRemoteSettings& b) {
    return a.InUse == b.InUse && std::strcmp(a.MidiIn, b.MidiIn) == 0 &&
           std::strcmp(a.MidiOut, b.MidiOut) == 0 && a.ProtocolSupport == b.ProtocolSupport &&
           a.SelSubmixInPb == b.SelSubmixInPb && a.FullLcd == b.FullLcd &&
           a.SendUserNames == b.SendUserNames && a.DisableInBackground == b.DisableInBackground &&
           a.StereoAsOneStrip == b.StereoAsOneStrip && a.SendLevel == b.SendLevel &&
           a.PeakHold == b.PeakHold && a.ExtenderOffset == b.ExtenderOffset;
}

bool SameOscSettings(const OscRemoteSettings& a, const OscRemoteSettings& b) {
    return a.InUse == b.InUse && a.OwnPort == b.OwnPort && a.RemotePort == b.RemotePort &&
           std::strcmp(a.Host, b.Host) == 0 && a.SendLevel == b.SendLevel &&
           a.LevelHold == b.LevelHold;
}

// The MIDI fields of one slot, from group (the "General" group in the older form).
void ReadMidiFields(const CXmlSettingsDoc& doc, const char* section, const char* group,
                    MidiRemoteSettings& m) {
    char text[kValueSize];
    if (doc.GetString(section, group, "MidiIn", text) != 0) sv::CopyText(m.MidiIn, text);
    if (doc.GetString(section, group, "MidiOut", text) != 0) sv::CopyText(m.MidiOut, text);
    m.ProtocolSupport = doc.GetInt(section, group, "MCSupport", m.ProtocolSupport);
    m.SelSubmixInPb = doc.GetInt(section, group, "MCSelSubmixInPb", m.SelSubmixInPb);
    m.FullLcd = doc.GetInt(section, group, "MidiLCDSupport", m.FullLcd);
    m.SendUserNames = doc.GetInt(section, group, "MidiSendUserNames", m.SendUserNames);
    m.DisableInBackground = doc.GetInt(section, group, "MidiInBackGround", m.DisableInBackground);
    m.StereoAsOneStrip = doc.GetInt(section, group, "MidiStereo", m.StereoAsOneStrip);
    m.SendLevel = doc.GetInt(section, group, "MidiLevel", m.SendLevel);
    m.PeakHold = doc.GetInt(section, group, "MidiLevelHold", m.PeakHold);
}

// A port outside 1..65535 keeps the value it had.
int ReadPort(const CXmlSettingsDoc& doc, const char* section, const char* group, const char* key,
             int current) {
    const int port = doc.GetInt(section, group, key, current);
    return port >= 1 && port <= kPortMax ? port : current;
}

void ReadOscFields(const CXmlSettingsDoc& doc, const char* section, const char* group,
                   OscRemoteSettings& o) {
    char text[kValueSize];
    o.OwnPort = ReadPort(doc, section, group, "OSCOwnPort", o.OwnPort);
    o.RemotePort = ReadPort(doc, section, group, "OSCRemotePort", o.RemotePort);
    if (doc.GetString(section, group, "OSCRemoteHost", text) != 0) sv::CopyText(o.Host, text);
    o.SendLevel = doc.GetInt(section, group, "OSCSendLevel", o.SendLevel);
    o.LevelHold = doc.GetInt(section, group, "OSCLevelHold", o.LevelHold);
}

void ReadSelection(const CXmlSettingsDoc& doc, const char* section, const char* group,
                   const char* prefix, RemoteSelection& sel) {
    char key[kKeySize];
    std::snprintf(key, sizeof(key), "%sSelBus", prefix);
    sel.Bus = doc.GetInt(section, group, key, sel.Bus);
    std::snprintf(key, sizeof(key), "%sSelChannel", prefix);
    sel.BankStart = doc.GetInt(section, group, key, sel.BankStart);
    std::snprintf(key, sizeof(key), "%sSelSubmix", prefix);
    sel.Submix = doc.GetInt(section, group, key, sel.Submix);
}

void WriteSelection(CXmlSettingsDoc* doc, const char* section, const char* group,
                    const char* prefix, const RemoteSelection& sel, int* ok) {
    char key[kKeySize];
    std::snprintf(key, sizeof(key), "%sSelBus", prefix);
    *ok &= doc->SetInt(section, group, key, sel.Bus);
    std::snprintf(key, sizeof(key), "%sSelChannel", prefix);
    *ok &= doc->SetInt(section, group, key, sel.BankStart);
    std::snprintf(key, sizeof(key), "%sSelSubmix", prefix);
    *ok &= doc->SetInt(section, group, key, sel.Submix);
}

// The older form: one MIDI and one OSC remote in "General", slot 0 of each in use.
void ReadSingleRemoteForm(const CXmlSettingsDoc& doc, const char* section, LoadedRemotes& r) {
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        r.midi[slot] = DefaultMidiSettings();
        r.osc[slot] = DefaultOscSettings(k);
    }
    r.midi[0].InUse = 1;
    r.osc[0].InUse = 1;
    ReadMidiFields(doc, section, kGeneral, r.midi[0]);
    ReadOscFields(doc, section, kGeneral, r.osc[0]);
    r.midiSelection[0].Bus = r.oscSelection[0].Bus = 0;
    r.midiSelection[0].BankStart = r.oscSelection[0].BankStart = 0;
    r.midiSelection[0].Submix = r.oscSelection[0].Submix = kSelectionDefaultSubmix;
    ReadSelection(doc, section, kGeneral, "Midi", r.midiSelection[0]);
    ReadSelection(doc, section, kGeneral, "Osc", r.oscSelection[0]);
}

// Each slot's group, with what the slot has now as defaults.
void ReadRemoteGroups(const CXmlSettingsDoc& doc, const char* section, LoadedRemotes& r) {
    char group[kKeySize];
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        MidiRemoteSettings& m = r.midi[slot];
        std::snprintf(group, sizeof(group), "MidiRemote%d", k);
        m.InUse = doc.GetInt(section, group, "MidiRemoteInUse", m.InUse);
        ReadMidiFields(doc, section, group, m);
        m.ExtenderOffset = doc.GetInt(section, group, "MCExtender", m.ExtenderOffset);
        ReadSelection(doc, section, group, "Midi", r.midiSelection[slot]);

        OscRemoteSettings& o = r.osc[slot];
        std::snprintf(group, sizeof(group), "OscRemote%d", k);
        o.InUse = doc.GetInt(section, group, "OSCRemoteInUse", o.InUse);
        ReadOscFields(doc, section, group, o);
        ReadSelection(doc, section, group, "Osc", r.oscSelection[slot]);
    }
}

}  // namespace

void CDevSettings::SaveRemoteGroups(CXmlSettingsDoc* doc, const char* section, int* ok) {
    char group[kKeySize];
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        const MidiRemoteSettings& m = midiSettings_[slot];
        // A slot keeps what it shows while it is not in use; that is saved too.
        RemoteSelection sel{};
        GetMidiRemoteSelection(k, &sel);
        std::snprintf(group, sizeof(group), "MidiRemote%d", k);
        *ok &= doc->SetInt(section, group, "MidiRemoteInUse", m.InUse);
        *ok &= doc->SetString(section, group, "MidiIn", m.MidiIn);
        *ok &= doc->SetString(section, group, "MidiOut", m.MidiOut);
        WriteSelection(doc, section, group, "Midi", sel, ok);
        *ok &= doc->SetInt(section, group, "MCSupport", m.ProtocolSupport);
        *ok &= doc->SetInt(section, group, "MCExtender", m.ExtenderOffset);
        *ok &= doc->SetInt(section, group, "MCSelSubmixInPb", m.SelSubmixInPb);
        *ok &= doc->SetInt(section, group, "MidiLCDSupport", m.FullLcd);
        *ok &= doc->SetInt(section, group, "MidiSendUserNames", m.SendUserNames);
        *ok &= doc->SetInt(section, group, "MidiInBackGround", m.DisableInBackground);
        *ok &= doc->SetInt(section, group, "MidiStereo", m.StereoAsOneStrip);
        *ok &= doc->SetInt(section, group, "MidiLevel", m.SendLevel);
        *ok &= doc->SetInt(section, group, "MidiLevelHold", m.PeakHold);
    }
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        const OscRemoteSettings& o = oscSettings_[slot];
        RemoteSelection sel{};
        oscRemotes_[slot].GetSelection(&sel);
        std::snprintf(group, sizeof(group), "OscRemote%d", k);
        WriteSelection(doc, section, group, "Osc", sel, ok);
        *ok &= doc->SetInt(section, group, "OSCRemoteInUse", o.InUse);
        *ok &= doc->SetInt(section, group, "OSCOwnPort", o.OwnPort);
        *ok &= doc->SetInt(section, group, "OSCRemotePort", o.RemotePort);
        *ok &= doc->SetString(section, group, "OSCRemoteHost", o.Host);
        *ok &= doc->SetInt(section, group, "OSCSendLevel", o.SendLevel);
        *ok &= doc->SetInt(section, group, "OSCLevelHold", o.LevelHold);
    }
}

// Values from the file that later index channels or strips are checked here: a selection out of
// range falls back to what the slot had, an extender offset that names no slot before this one
// makes the slot a main unit.
void CDevSettings::CheckLoadedSelection(RemoteSelection* sel,
                                        const RemoteSelection& current) const {
    if (sel->Bus < SECTION_INPUT || sel->Bus > SECTION_OUTPUT) sel->Bus = current.Bus;
    if (sel->BankStart < 0 || sel->BankStart >= kMaxChannels) sel->BankStart = current.BankStart;
    if (sel->Submix != 0 && (sel->Submix < 2 || sel->Submix >= nOut_ + 2))
        sel->Submix = current.Submix;
}

void CDevSettings::LoadRemoteSettings(CXmlSettingsDoc* doc, const char* section) {
    const int midiOn = doc->GetInt(section, kGeneral, "MidiEnabled", 0) != 0 ? 1 : 0;
    const int oscOn = doc->GetInt(section, kGeneral, "OSCEnabled", 0) != 0 ? 1 : 0;
    LoadedRemotes r;
    r.midi = midiSettings_;
    r.osc = oscSettings_;
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        GetMidiRemoteSelection(k, &r.midiSelection[slot]);
        oscRemotes_[slot].GetSelection(&r.oscSelection[slot]);
    }
    const LoadedRemotes current = r;
    char probe[kValueSize];
    if (doc->GetString(section, "MidiRemote1", "MCSupport", probe) == 0)
        ReadSingleRemoteForm(*doc, section, r);
    else
        ReadRemoteGroups(*doc, section, r);

    bool midiChanged = false;
    bool oscChanged = false;
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        int& offset = r.midi[slot].ExtenderOffset;
        if (offset < 0 || offset % 8 != 0 || offset / 8 > k) offset = 0;
        r.midi[slot].MidiIn[kMidiPortNameMax - 1] = '\0';
        r.midi[slot].MidiOut[kMidiPortNameMax - 1] = '\0';
        CheckLoadedSelection(&r.midiSelection[slot], current.midiSelection[slot]);
        CheckLoadedSelection(&r.oscSelection[slot], current.oscSelection[slot]);
        midiChanged |= !SameMidiSettings(r.midi[slot], midiSettings_[slot]);
        oscChanged |= !SameOscSettings(r.osc[slot], oscSettings_[slot]);
    }
    // Running slots were opened with the old records: they close with them (a slot the load
    // takes out of use as well) and open again below with the loaded ones.
    if (midiChanged && midiEnabled_.load() != 0) SetRemoteEnabled(kRemoteIndexAllMidi, 0);
    if (oscChanged && oscEnabled_.load() != 0) SetRemoteEnabled(kRemoteIndexAllOsc, 0);
    midiSettings_ = r.midi;
    oscSettings_ = r.osc;
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        SetMidiRemoteSelection(k, &r.midiSelection[slot], 0);
        oscRemotes_[slot].SetSelection(&r.oscSelection[slot], 0);
    }
    SetRemoteEnabled(kRemoteIndexAllMidi, midiOn);
    SetRemoteEnabled(kRemoteIndexAllOsc, oscOn);
}

// ---------------------------------------------------------------------------------------------
// The last-state file

int CDevSettings::MakeLastStateFileName(const char* deviceName, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    char stripped[kDeviceNameMax];
    CXmlSettingsDoc::StripName(deviceName, stripped, sizeof(stripped));
    // The name becomes part of a path: no folder separators, no drive, and no ".." that could
    // climb out of the settings folder.
    char safe[kDeviceNameMax];
    std::size_t n = 0;
    for (const char* p = stripped; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') continue;
        if (*p == '.' && (n == 0 || safe[n - 1] == '.')) continue;
        safe[n++] = *p;
    }
    while (n > 0 && safe[n - 1] == '.')
        --n;
    safe[n] = '\0';
    const int written = std::snprintf(out, size, "last.%s.xml", safe);
    return written > 0 && static_cast<std::size_t>(written) < size ? 1 : 0;
}

int CDevSettings::LoadLastStateFile() {
    char fileName[kDeviceNameMax + 16];
    if (MakeLastStateFileName(deviceName_, fileName, sizeof(fileName)) == 0) return 0;
    if (xmlDoc_.LoadFile(fileName) == 0) return 0;
    return LoadState(&xmlDoc_, 1, 1, nullptr);
}
