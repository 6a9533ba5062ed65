// CDspModelGroup: the recorder operations and the report rules the DSP model groups share.

#include "model/groups/dsp_model_group.h"

#include "model/user_messages.h"

namespace {

ParamAddress GlobalAddress(int param) {
    return MakeParamAddress(KIND_GLOBAL, 0, 0, param);
}

}  // namespace

CDspModelGroup::~CDspModelGroup() {
    // The tick reaches the members; it must be gone before they are.
    StopDeviceTick();
    question_.Cancel();
}

// Needs a device object and a unit that is present and not lost. The cast only lets this const
// method call DeviceObject(); nothing is changed through it.
bool CDspModelGroup::IsConnected() const {
    auto* self = const_cast<CDspModelGroup*>(this);
    return self->DeviceObject() != nullptr && IsPresent() != 0 && IsLost() == 0;
}

int CDspModelGroup::Queue(std::uint32_t word) {
    CCardIO* device = DeviceObject();
    return device != nullptr ? device->QueueCommand(word) : 0;
}

// ---------------------------------------------------------------------------------------------
// The recorder

int CDspModelGroup::GetRecorderStatus(RecorderStatus* out) {
    if (!HasRecorder() || out == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    recorder_.CopyStatus(out);
    return 1;
}

// The command goes into bits 16 to 23 and the argument into the low 16 bits, under the unit's base
// word: command 3 with argument 5 gives base | 0x00030005. The masks keep an oversized command or
// a negative argument from spilling into the neighbouring fields; -1 is sent as 0xFFFF.
int CDspModelGroup::SendRecorderCommand(int command, int argument) {
    if (!HasRecorder()) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    if (!IsConnected()) return 0;
    const std::uint32_t word = recorderWordBase_ |
                               (static_cast<std::uint32_t>(command) & 0xFF) << 16 |
                               (static_cast<std::uint32_t>(argument) & 0xFFFF);
    const int queued = Queue(word);
    // The recorder state hears only of commands that were really queued, so a refused one leaves
    // it as it was.
    if (queued != 0) recorder_.OnCommandQueued(command, argument);
    return queued;
}

int CDspModelGroup::RecorderTransport(int action) {
    if (!HasRecorder()) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    if (!IsConnected()) return 0;
    // The callback takes the model's lock a second time on this thread, which works because the
    // mutex is recursive.
    return recorder_.Transport(action, [this](int command, int argument) {
        return SendRecorderCommand(command, argument);
    });
}

int CDspModelGroup::IsRecorderState(int which) {
    if (!HasRecorder()) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    return recorder_.IsState(which);
}

int CDspModelGroup::GetRecorderTimeText(char* out) {
    if (!HasRecorder()) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    return recorder_.TimeText(out);
}

int CDspModelGroup::CanChangeRecordEnable() {
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    return recorder_.CanChangeRecordEnable();
}

int CDspModelGroup::IsRecorderPlaying() {
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    return recorder_.IsPlaying();
}

// Takes no lock itself: it relies on the caller holding the model's lock, as the device tick does.
// The state is copied before OnRegister, which may change it, so that clients are marked dirty
// only on a real change of state and not on every report.
void CDspModelGroup::OnRecorderReport(int reg, int v) {
    if (!HasRecorder()) return;
    const int state = recorder_.Status().State;
    if (recorder_.OnRegister(reg, v) != 0) PostUserMessage("USB-Recording stopped.", "Brisanta QX");
    if (recorder_.Status().State != state) MarkRegisteredClientsDirty();
}

// ---------------------------------------------------------------------------------------------
// Reported values

void CDspModelGroup::StoreReported(SettingRecord* r, float value) {
    if (r == nullptr) return;
    // Read before the write, since NoteReported needs the old value; it is called even when the
    // report changed nothing.
    const float before = r->Get();
    SetParam(r, value, kDeviceSlot, -1, 0);
    NoteReported(r, before);
}

void CDspModelGroup::SetReported(const ParamAddress& a, float value, int internal) {
    SettingRecord* r = ResolveAddress(&a);
    if (r == nullptr) return;
    const float before = r->Get();
    SetParamByAddress(&a, value, CLIENT_ID_DEVICE, internal);
    NoteReported(r, before);
}

// The stereo switch goes in by address so that its linked effects run; the other input parameters
// are stored straight into their record.
void CDspModelGroup::ApplyInputRow(int input, int param, float value) {
    if (param == CP_STEREO) {
        SetReported(MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, input, CP_STEREO), value, 1);
        return;
    }
    SettingRecord* r = ChannelRecord(SECTION_INPUT, input, param);
    if (r == nullptr) return;
    if (param == CP_REV_SEND) {
        // Both off or both at full send: the unit's rounding is no change.
        const float now = r->Get();
        // With 0.0 stored, a report of -0.04 is dropped while -0.1 is taken. Values at or below
        // -65 all count as off.
        if ((value > -0.05f && now > -0.05f) || (value <= -65.0f && now <= -65.0f)) return;
    }
    StoreReported(r, value);
}

void CDspModelGroup::ApplyOutputRow(int output, int param, int v, float value) {
    SettingRecord* r = ChannelRecord(SECTION_OUTPUT, output, param);
    if (r == nullptr) return;
    switch (param) {
        case CP_CHAN_MUTE:
            // The mute word carries the engine's mute in bit 1; only bit 0 is the channel's.
            if (v == 2 && GetOutputMuteState(output) != 0) return;
            StoreReported(r, static_cast<float>(v & 1));
            return;
        case CP_REV_RETURN:
            if (IsMonitorOverride(output) == 0) StoreReported(r, value);
            // Tested even when the monitor override kept the value from being stored: a return
            // above -65 on the main output clears the effects mute. A return at -65 or below
            // leaves that flag alone.
            if (output == GetGlobalInt(GP_MAIN_CHANNEL) && value > -65.0f)
                StoreReported(GlobalRecord(GP_MUTE_FX), 0.0f);
            return;
        case CP_STEREO:
            SetReported(MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, output, CP_STEREO), value,
                        1);
            return;
        default: StoreReported(r, value); return;
    }
}

void CDspModelGroup::ApplyOwnCellReport(int output, int reg, int v, bool holding) {
    // The outputs' own cells lie in the column after all inputs and playbacks: with 18 of each
    // that is column 36, where output 0 uses row 2.
    const int column = InputCount() + PlaybackCount();
    if (reg == 0) {
        SettingRecord* r = CellRecord(column, output + 2, XP_SLIDER);
        if (r == nullptr) return;
        const float value = static_cast<float>(v) / 10.0f;
        const float now = r->Get();
        // Level reports come in tenths, so v = -123 means -12.3 dB. Two values above 5.95 both
        // count as the top of the fader and two at or below -65 both as off, so rounding at either
        // end is not taken for a move.
        if ((value > 5.95f && now > 5.95f) || (value <= -65.0f && now <= -65.0f)) return;
        // The odd output of a stereo pair is skipped; the level is taken from the even one.
        if ((output & 1) != 0 && IsStereo(output, SECTION_OUTPUT)) return;
        // While holding, the level goes into this one record only; otherwise it is set by address,
        // with the linked effects of a fader change.
        if (holding) {
            StoreReported(r, value);
        } else {
            SetReported(MakeParamAddress(KIND_CROSSPOINT, SECTION_OUTPUT, output, XP_SLIDER), value,
                        0);
        }
    } else if (reg == 1) {
        StoreReported(CellRecord(column, output + 2, XP_PAN), static_cast<float>(v) / 100.0f);
    }
}

void CDspModelGroup::ApplyGlobalReport(int param, int v, bool extendedReverbList) {
    const ParamDescriptor* d = GlobalDescriptorCopy(param);
    if (d == nullptr) return;
    if (param == GP_DIM_ENABLE) {
        // Codes 0 and 1 only store the switch, while -1 and 2 set it to off and on with its linked
        // effects. Other codes are ignored.
        switch (v) {
            case -1: SetReported(GlobalAddress(param), 0.0f, 0); break;
            case 0: StoreReported(GlobalRecord(param), 0.0f); break;
            case 1: StoreReported(GlobalRecord(param), 1.0f); break;
            case 2: SetReported(GlobalAddress(param), 1.0f, 0); break;
            default: break;
        }
        return;
    }
    // The unit reports scaled integers: v = 125 with a display scale of 10 becomes 12.5. A scale
    // of 0 counts as 1, which avoids a division by zero.
    float value = static_cast<float>(v) / (d->DisplayScale != 0.0f ? d->DisplayScale : 1.0f);
    // An algorithm number is a list position, so it is translated from the raw v and replaces the
    // scaled value.
    if (param == GP_ALGORITHM && extendedReverbList)
        value = static_cast<float>(AlgorithmFromDevice(v));
    SetReported(GlobalAddress(param), value, 0);
}

void CDspModelGroup::StoreInputBytes(int table, int entry, int v) {
    const int bytes[2] = {(v >> 8) & 0xFF, v & 0xFF};
    for (int k = 0; k < 2; ++k) {
        // The byte is read as signed before the limit is tested: 0xF6 is -10 and passes, where an
        // unsigned 246 would be turned into -128. For table 0, entry 3 and v = 0x1F05, byte 6
        // becomes -128 (31 is above 30) and byte 7 becomes 5.
        int b = static_cast<std::int8_t>(bytes[k]);
        if (table == 0 && b > 30) b = -128;
        SetDeviceInputByte(table, 2 * entry + k, static_cast<std::uint8_t>(b));
    }
}

// Algorithms 0 to 3 keep their number, 4 to 6 become 12 to 14, and those from 7 on move down by 3,
// so 7 becomes 4. AlgorithmFromDevice undoes this for algorithms 0 to 14; 15 would become 12 and
// read back as 4.
int CDspModelGroup::AlgorithmToDevice(int algorithm) {
    if (algorithm >= 7) return algorithm - 3;
    return algorithm >= 4 ? algorithm + 8 : algorithm;
}

int CDspModelGroup::AlgorithmFromDevice(int v) {
    // Must be tested first, because these values also satisfy v >= 4: 13 is algorithm 5, not 16.
    if (v >= 12) return v - 8;
    return v >= 4 ? v + 3 : v;
}
