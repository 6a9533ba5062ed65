// The protocol of one device model's converter units: what is sent to each unit on every tick and
// how its replies are taken into the model. Runs on the device tick under the model's lock;
// Configure runs under the same lock on the GUI thread.

#include <cmath>
#include <cstring>

#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "remote/aux_device.h"

namespace {

constexpr int kGainAboveZero = 9;  // 10 dB travels as 1
constexpr float kGainStepAt = 9.5f;
constexpr int kFlagsBase = 0x70;
constexpr int kFlagAutoSet = 0x02;
constexpr int kFlagPhantom = 0x04;
constexpr int kFlagPadOrHighZ = 0x08;
constexpr int kReplyGainMask = 0x3F;
constexpr std::uint8_t kGroupEnd = 0x7F;
// Reply channels 0..3 carry the pad switch, 4..7 the Hi-Z switch.
constexpr int kFirstHighZChannel = 4;
constexpr int kUnitParams[] = {AUX_PARAM_GAIN, AUX_PARAM_AUTO_SET, AUX_PARAM_PHANTOM,
                               AUX_PARAM_HIGH_Z, AUX_PARAM_PAD};

void WriteHeader(int deviceId, std::uint8_t command, std::uint8_t* out) {
    out[0] = 0xF0;
    std::memcpy(out + 1, AUX_MANUFACTURER_ID, sizeof(AUX_MANUFACTURER_ID));
    out[4] = AUX_SYSEX_MODEL_BYTE;
    out[5] = static_cast<std::uint8_t>(deviceId & 0x7F);
    out[6] = command;
}

ParamAddress InputParam(int channel, int param) {
    return MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, channel, param);
}

}  // namespace

int AuxGainByte(float gainDb) {
    if (!(gainDb > 0.0f)) return 0;  // also NaN
    int g = gainDb >= 1000.0f ? 1000 : static_cast<int>(gainDb);
    if (gainDb > kGainStepAt) g -= kGainAboveZero;
    return g < 0 ? 0 : (g > 0x7F ? 0x7F : g);
}

int AuxFlagsByte(bool autoSet, bool phantom, bool padOrHighZ) {
    return kFlagsBase | (autoSet ? kFlagAutoSet : 0) | (phantom ? kFlagPhantom : 0) |
           (padOrHighZ ? kFlagPadOrHighZ : 0);
}

float AuxReplyGain(int gainByte) {
    const int g = gainByte & kReplyGainMask;
    return static_cast<float>(g > 0 ? g + kGainAboveZero : 0);
}

int AuxPollMessage(int deviceId, std::uint8_t* out) {
    WriteHeader(deviceId, AUX_CMD_POLL, out);
    out[7] = 0xF7;
    return AUX_POLL_MESSAGE;
}

int AuxDecodeReply(const std::uint8_t* reply, int length, AuxReplyGroup* out, int capacity) {
    if (reply == nullptr || out == nullptr) return 0;
    int n = 0;
    for (int i = AUX_REPLY_FIRST_GROUP; i + AUX_REPLY_GROUP <= length && n < capacity;
         i += AUX_REPLY_GROUP) {
        const int channel = reply[i];
        if (channel >= AUX_CHANNELS) continue;
        const int flags = reply[i + 2];
        AuxReplyGroup& g = out[n++];
        g.Channel = channel;
        g.Gain = AuxReplyGain(reply[i + 1]);
        g.AutoSet = (flags & kFlagAutoSet) != 0 ? 1 : 0;
        g.Phantom = (flags & kFlagPhantom) != 0 ? 1 : 0;
        g.PadOrHighZ = (flags & kFlagPadOrHighZ) != 0 ? 1 : 0;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------

CAuxDeviceControl::~CAuxDeviceControl() {
    Release();
}

void CAuxDeviceControl::Release() {
    for (Slot& s : slots_) {
        if (s.Client >= 0 && server_ != nullptr) server_->ReleaseClient(s.Client);
        s = Slot{};
    }
    slotCount_ = 0;
}

void CAuxDeviceControl::Configure(int deviceType, const AuxDeviceConfig* records,
                                  CDevSettings* owner, CAuxDeviceMidiServer* server) {
    Release();
    owner_ = owner;
    server_ = server != nullptr ? server : &g_AuxDeviceMidiServer;
    if (records == nullptr) return;
    for (int i = 0; i < AUX_DEVICE_COUNT; ++i) {
        const AuxDeviceConfig& r = records[i];
        if (r.Type == AUX_DEVICE_TYPE_NONE) continue;
        // A unit feeds the port group of its record; a device without that group, or an id
        // that would reach another unit on the wire, leaves the record unused.
        const int first = g_DeviceTypeInfo.GetDigitalPortFirstChannel(deviceType, i);
        if (first < 0 || r.DeviceId < 0 || r.DeviceId > AUX_DEVICE_ID_MAX) continue;
        const int client = server_->OpenClient(r, i);
        if (client < 0) continue;
        Slot& s = slots_[static_cast<std::size_t>(i)];
        s.Type = r.Type;
        s.State = AUX_STATE_CONFIGURED;
        s.DeviceId = static_cast<std::uint8_t>(r.DeviceId);
        s.Client = client;
        s.FirstChannel = first;
        s.ResendCountdown = 0;
        slotCount_ = i + 1;
    }
}

// The set message of a slot into out: a group for every channel when everything is to be sent,
// else for the channels whose settings changed since the device last read them. Returns the
// number of groups.
int CAuxDeviceControl::BuildSetMessage(Slot& slot, std::uint8_t* out) {
    WriteHeader(slot.DeviceId, AUX_CMD_SET, out);
    const bool all = slot.State == AUX_STATE_CONFIGURED || slot.State == AUX_STATE_SEND_FAILED;
    int groups = 0;
    for (int k = 0; k < AUX_CHANNELS; ++k) {
        const int channel = slot.FirstChannel + k;
        bool changed = all;
        for (int p : kUnitParams) {
            const ParamAddress a = InputParam(channel, p);
            if (!changed && owner_->IsChangedFor(&a, CLIENT_ID_DEVICE) != 0) changed = true;
        }
        if (!changed) continue;
        float v[5] = {};
        for (int i = 0; i < 5; ++i) {
            const ParamAddress a = InputParam(channel, kUnitParams[i]);
            owner_->GetParam(&a, &v[i], CLIENT_ID_DEVICE);
        }
        std::uint8_t* g = out + AUX_MESSAGE_HEADER + groups * AUX_SET_GROUP;
        g[0] = static_cast<std::uint8_t>(k);
        g[1] = static_cast<std::uint8_t>(AuxGainByte(v[0]));
        g[2] = static_cast<std::uint8_t>(
            AuxFlagsByte(v[1] > 0.5f, v[2] > 0.5f, v[3] > 0.5f || v[4] > 0.5f));
        g[3] = kGroupEnd;
        ++groups;
    }
    out[AUX_MESSAGE_HEADER + groups * AUX_SET_GROUP] = 0xF7;
    return groups;
}

void CAuxDeviceControl::SendState() {
    if (slotCount_ <= 0 || owner_ == nullptr || server_ == nullptr) return;
    for (int i = 0; i < slotCount_; ++i) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        if (s.Type != AUX_DEVICE_TYPE_PREAMP) continue;
        std::uint8_t message[AUX_SET_MESSAGE_MAX];
        const int groups = BuildSetMessage(s, message);
        if (groups == 0) {
            if (s.ResendCountdown == 0) {
                std::uint8_t poll[AUX_POLL_MESSAGE];
                server_->Send(s.Client, poll, AuxPollMessage(s.DeviceId, poll));
            } else {
                --s.ResendCountdown;
            }
            continue;
        }
        s.ResendCountdown = AUX_RESEND_TICKS;
        // A message held back by the server counts as failed: the next tick sends everything.
        const int length = AUX_MESSAGE_HEADER + groups * AUX_SET_GROUP + 1;
        if (server_->Send(s.Client, message, length) != 1) {
            s.State = AUX_STATE_SEND_FAILED;
        } else if (s.State == AUX_STATE_CONFIGURED) {
            s.State = AUX_STATE_SENT;
        } else if (s.State == AUX_STATE_SEND_FAILED) {
            s.State = AUX_STATE_RUNNING;
        }
    }
}

void CAuxDeviceControl::ApplyReply(const Slot& slot, const std::uint8_t* reply, int length) {
    AuxReplyGroup groups[AUX_REPLY_MAX / AUX_REPLY_GROUP];
    const int n = AuxDecodeReply(reply, length, groups, AUX_REPLY_MAX / AUX_REPLY_GROUP);
    for (int i = 0; i < n; ++i) {
        const AuxReplyGroup& g = groups[i];
        const int channel = slot.FirstChannel + g.Channel;
        const int switchParam = g.Channel < kFirstHighZChannel ? AUX_PARAM_PAD : AUX_PARAM_HIGH_Z;
        const ParamAddress gain = InputParam(channel, AUX_PARAM_GAIN);
        const ParamAddress autoSet = InputParam(channel, AUX_PARAM_AUTO_SET);
        const ParamAddress phantom = InputParam(channel, AUX_PARAM_PHANTOM);
        const ParamAddress sw = InputParam(channel, switchParam);
        owner_->SetParamByAddress(&gain, g.Gain, CLIENT_ID_DEVICE, 0);
        owner_->SetParamByAddress(&autoSet, static_cast<float>(g.AutoSet), CLIENT_ID_NONE, 0);
        owner_->SetParamByAddress(&phantom, static_cast<float>(g.Phantom), CLIENT_ID_NONE, 0);
        owner_->SetParamByAddress(&sw, static_cast<float>(g.PadOrHighZ), CLIENT_ID_NONE, 0);
    }
}

void CAuxDeviceControl::PollReplies() {
    if (owner_ == nullptr || server_ == nullptr) return;
    for (int i = 0; i < slotCount_; ++i) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        if (s.Type != AUX_DEVICE_TYPE_PREAMP) continue;
        std::uint8_t reply[AUX_REPLY_MAX];
        const int n = server_->ReadReply(s.Client, reply, static_cast<int>(sizeof(reply)));
        if (n >= AUX_REPLY_FIRST_GROUP + 1 && reply[5] == AUX_CMD_REPLY &&
            (s.State == AUX_STATE_RUNNING || s.State == AUX_STATE_SEND_FAILED)) {
            ApplyReply(s, reply, n);
            continue;
        }
        if (n > 0) {
            if (s.State == AUX_STATE_SILENT) s.State = AUX_STATE_CONFIGURED;
            if (s.State == AUX_STATE_SENT) s.State = AUX_STATE_RUNNING;
        } else if (n < 0) {
            s.State = AUX_STATE_SILENT;
        }
    }
}

int CAuxDeviceControl::SlotType(int slot) const {
    return slot >= 0 && slot < AUX_DEVICE_COUNT ? slots_[static_cast<std::size_t>(slot)].Type : 0;
}

int CAuxDeviceControl::SlotState(int slot) const {
    return slot >= 0 && slot < AUX_DEVICE_COUNT ? slots_[static_cast<std::size_t>(slot)].State : 0;
}

int CAuxDeviceControl::SlotFirstChannel(int slot) const {
    return slot >= 0 && slot < AUX_DEVICE_COUNT
               ? slots_[static_cast<std::size_t>(slot)].FirstChannel
               : -1;
}
