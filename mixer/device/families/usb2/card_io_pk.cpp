/*
 * Drives device types 5 and 27 on top of the settings base class. QueueCommand splits the mixer's
 * words three ways: FX register words go to a host-side engine, settings go to slots that the
 * base's PeriodicIO sends, and three switches go to an atomic control word sent by the same call.
 * The engine is attached to the ASIO host link while effects are active, and the device is held
 * open meanwhile. In the other direction Poll calls OnStatus, which keeps one pending event until
 * GetDeviceEvents takes it.
 */
#include "device/families/usb2/card_io_usb2.h"

#include <cmath>

namespace sv {
namespace {

// The codes and types are paired by position: model code 1 is type 5 and model code 13 is type 27.
const Usb2ClassInfo kPKInfo = {CallbackFamily::kPK,
                               {"\\\\?\\usb#vid_7d61&pid_7ac7#", "\\\\?\\usb#vid_0424&pid_7ac7#",
                                "\\\\?\\usb#vid_7d61&pid_7ac0#"},
                               24,
                               {1, 13},
                               {5, 27},
                               2};

constexpr int kKeyPressed = 0x10;
// The hold counter stops here, beyond kLongPress. It therefore equals kLongPress in one poll only,
// and a long press is reported once however long the key stays down.
constexpr int kKeyHoldLimit = 70;
constexpr int kLongPress = 66;
constexpr int kKeyEvent = 0x100000;
constexpr int kShortPressFlag = 0x1;
constexpr int kLongPressFlag = 0x2;
// Parameter indices above this are FX register words for the host-side engine.
constexpr int kFxIndexFloor = 100;

}  // namespace

CCardIOPK::CCardIOPK() : CCardIOUsb2Settings(kPKInfo) {}

CCardIOPK::~CCardIOPK() {
    // The host link was given this object and a raw pointer to engine_, so it has to let go before
    // the members are destroyed.
    ReleaseHostFx();
    heldDevice_.Reset();
    window_.Destroy();
}

int CCardIOPK::ProbeDevice(int index, char* nameOut, int bind) {
    return CCardIOUsb2::ProbeDevice(index, nameOut, bind);
}

int CCardIOPK::Open(int index) {
    const int type = OpenCommon(index);
    // The probe answers 0 or -1 on failure, and both end here, before a window or an engine is
    // made.
    if (type <= 0) return 0;
    ResetStateBlocks();
    // Clears the upper half, which marks the bits still to be sent, and keeps the chosen bit
    // values in the lower half.
    control_.fetch_and(0xFFFF, std::memory_order_acq_rel);
    MakeCallbackWindow(&CCardIOPK::OnDeviceChange);
    // The engine survives a second Open with its state, so the active flag is cleared only
    // together with a new engine.
    if (engine_ == nullptr) {
        engine_ = MakeHostFxEngine();
        hostFxActive_.store(0, std::memory_order_release);
    }
    return 1;
}

double CCardIOPK::GetFxMinPreDelay() {
    return engine_ != nullptr ? static_cast<double>(engine_->GetMinPreDelayMs()) : 0.0;
}

int CCardIOPK::Poll(LevelMeter* levels) {
    // With a peak scale of 2^-27 a raw peak of 0x08000000 reads as 1.0, and the largest masked
    // peak as just under 16.
    return PollSettingsModel(levels, 2.7755582233075e-17, std::ldexp(1.0, -27));
}

void CCardIOPK::OnStatus(const std::uint8_t* block, int rateIndex) {
    if (rateIndex != SharedSampleRateIndex()) {
        if (CAsioHostLink* host = AsioHost()) host->OnRateChange(this, engine_.get());
    }
    const auto key = static_cast<std::int32_t>(BlockWord(block, kStatusKeyWord));
    // One event waits at a time. Until GetDeviceEvents takes it, key words are passed over and the
    // hold counter in OnKeyWord stands still.
    if (pendingEvent_ != 0 || key == -1) return;
    // Type 27 hands its word on unchanged, while type 5 has its events worked out from the key
    // state.
    if (deviceType_ == 27) {
        pendingEvent_ = key;
    } else {
        OnKeyWord(key);
    }
}

// The Pocketra's one front-panel key: press, short press on release, long press after 66 polls
// held, each with the key nibble.
void CCardIOPK::OnKeyWord(std::int32_t word) {
    const bool pressed = (word & kKeyPressed) != 0;
    if (pressed && keyHold_ < kKeyHoldLimit) ++keyHold_;
    const int nibble = word & 0xF0;
    // The nibble includes the pressed bit 0x10, so a press and a release both count as a change.
    // From rest, word 0x10 gives event 0x100010; a release after 5 polls gives 0x100001, and the
    // 66th poll of a hold gives 0x100012.
    if (nibble == lastKeyNibble_) {
        if (keyHold_ == kLongPress) pendingEvent_ = nibble | kKeyEvent | kLongPressFlag;
    } else {
        pendingEvent_ = nibble | kKeyEvent;
        lastKeyNibble_ = nibble;
        // A release at a count of 66 or more skips this branch and keeps the plain event 0x100000,
        // without the short-press flag.
        if (keyHold_ >= 1 && keyHold_ < kLongPress) {
            if (pressed) return;  // still held: the counter runs on
            pendingEvent_ = nibble | kKeyEvent | kShortPressFlag;
        }
    }
    if (!pressed) keyHold_ = 0;
}

int CCardIOPK::GetDeviceEvents(int* out, int* count) {
    if (out == nullptr || count == nullptr) return 0;
    // out[0] is the key or status event when count is 1 or 6; a state block follows in
    // out[1..5].
    *count = 0;
    out[0] = 0;
    // Taking the event clears it, which lets OnStatus accept the next key word.
    if (pendingEvent_ != 0) {
        out[0] = pendingEvent_;
        *count = 1;
        pendingEvent_ = 0;
    }
    int block[5];
    int blockCount = 0;
    // The state block starts at out[1] even when there is no key event; count is then 5, although
    // the data ends at out[5]. The caller must therefore provide six ints.
    if (CCardIOUsb2Settings::GetDeviceEvents(block, &blockCount)) {
        for (int i = 0; i < 5; ++i)
            out[1 + i] = block[i];
        *count += 5;
    }
    return *count != 0 ? 1 : 0;
}

int CCardIOPK::SettingOffset(int index) const {
    switch (index) {
        case 0x18: return 152;
        case 0x19: return 156;
        // The base maps 0x1D to 140 as well, so both indices name the same word of the block.
        case 0x1B: return 140;
        default: return CCardIOUsb2Settings::SettingOffset(index);
    }
}

void CCardIOPK::BeforeSettingsSent(std::uint8_t* block) {
    // The mark is written into the block copy itself and stays there until the next successful
    // Poll copies the device's own block over it.
    SetBlockWord(block, kStatusSettingsSent, 1);
}

std::uint32_t CCardIOPK::TakePendingControl() {
    // Returns the word with its mask and clears the mask in one atomic step, so a bit set at the
    // same moment is either in this word or kept for the next.
    return control_.fetch_and(0xFFFF, std::memory_order_acq_rel);
}

void CCardIOPK::RestorePendingControl(std::uint32_t taken) {
    // Only the mask is put back. The values in the lower half may have changed since the take, and
    // the newer ones must win.
    control_.fetch_or(taken & 0xFFFF0000u, std::memory_order_acq_rel);
}

int CCardIOPK::SetOutputVolume(int output, float dB) {
    // The analogue outputs 0..5 take half-dB steps above -121.5 dB; the others take dB.
    double value = dB;
    // For example -121.5 dB gives 0, 0 dB gives 243 and +6 dB gives 255; anything lower than
    // -121.5 dB stays at 0.
    if (output >= 0 && output <= 5) value = std::max(0.0, static_cast<double>(dB) * 2 + 243);
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(RoundToInt(value)),
                                    static_cast<std::uint32_t>(output)};
    return SendParamWords(words, 2);
}

int CCardIOPK::SendParamWords(const std::uint32_t* words, int count) {
    SetWriteFlag();
    if (words == nullptr) return 0;
    std::uint32_t reply = 0;
    // The word count selects the request: two words are a value and an index, sixteen are a block
    // of 64 bytes. The unsigned compare of the index also refuses a negative output from
    // SetOutputVolume.
    if (count == 2) {
        const std::uint32_t bound = deviceType_ == 27 ? 8 : 4;
        if (words[1] >= bound) return 0;
        const std::uint32_t request[2] = {words[0], words[1]};
        return DeviceRequest(devicePath_, IOCTL_USBDEV_SET_PARAM, request, sizeof(request), &reply,
                             sizeof(reply), nullptr);
    }
    if (count == 16) {
        DeviceRequest(devicePath_, IOCTL_USBDEV_WRITE_BLOCK, words, 64, &reply, sizeof(reply),
                      nullptr);
    }
    return 0;
}

int CCardIOPK::SetControlBits(std::uint16_t bits, std::uint16_t mask, int) {
    std::uint32_t old = control_.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    // The lower half holds the bit values and the upper half the mask of bits to send. From
    // 0x00000300, setting 0x2000 under mask 0x2000 gives 0x20002300. A failed exchange reloads
    // old, so the word is worked out afresh and no other thread's change is lost.
    do {
        const std::uint32_t word = ((old & 0xFFFF) & ~static_cast<std::uint32_t>(mask)) | bits;
        next = (old & 0xFFFF0000u) | (static_cast<std::uint32_t>(mask) << 16) | (word & 0xFFFF);
    } while (!control_.compare_exchange_weak(old, next, std::memory_order_acq_rel));
    return 1;
}

int CCardIOPK::QueueCommand(std::uint32_t word) {
    SetWriteFlag();
    const int index = static_cast<int>(word >> 16);
    const std::uint32_t value = word & 0xFFFF;
    // Word 0x00650001 has index 101 and value 1, so it goes to the engine and not to the settings
    // block.
    if (engine_ != nullptr && index > kFxIndexFloor) {
        const int active = engine_->ApplyRegisterWord(word, 1) != 0 ? 1 : 0;
        hostFxActive_.store(active, std::memory_order_release);
        if (CAsioHostLink* host = AsioHost()) {
            // The engine's answer decides whether effects are active. The link is touched only
            // when its attachment disagrees with that answer.
            if (!active && host->IsAttachedTo(this)) ReleaseHostFx();
            if (active && !host->IsAttachedTo(this)) AttachHostFx();
        }
        return 1;
    }
    if (StoreSetting(index, value)) return 1;
    switch (index) {
        case 0x1F: SetControlBits(value != 0 ? 0x2000 : 0, 0x2000, 0); break;
        // Keeps bits 8 and 9 of the value. The mask covers both, so a zero clears what was chosen
        // before.
        case 0x28: SetControlBits(static_cast<std::uint16_t>(value & 0x300), 0x300, 0); break;
        case 0x29: SetControlBits(value != 0 ? 0x40 : 0, 0x40, 0); break;
        default: break;  // not a word of this model
    }
    return 1;
}

void CCardIOPK::EnableHostFx(int enable) {
    if (!enable) hostFxDisabled_.store(1, std::memory_order_release);
    CAsioHostLink* host = AsioHost();
    if (host == nullptr) return;
    // AttachHostFx does nothing while the link is attached, so the release must come first for the
    // engine to be attached anew after a rate change.
    if (host->HasRateChanged(this)) ReleaseHostFx();
    if (!hostFxDisabled_.load(std::memory_order_acquire)) AttachHostFx();
}

void CCardIOPK::AttachHostFx() {
    CAsioHostLink* host = AsioHost();
    if (host == nullptr || !hostFxActive_.load(std::memory_order_acquire) ||
        host->IsAttachedTo(this)) {
        return;
    }
    if (!host->Attach(this, engine_.get(), 0, deviceType_)) return;
    // Hold the device open while its driver runs our effects, and hear when it is about to go.
    window_.StopWatchingRemoval();
    // The removal watch was set on the handle held until now, so it is stopped before this
    // assignment replaces that handle.
    heldDevice_ = CTransportDevice(devicePath_);
    window_.WatchRemoval(heldDevice_.SystemHandle());
}

void CCardIOPK::ReleaseHostFx() {
    CAsioHostLink* host = AsioHost();
    if (host == nullptr || !host->IsAttachedTo(this)) return;
    // The driver is taken off the effects before the handle that keeps the device open is closed.
    // When nothing is attached this is not reached, so repeated calls do no harm.
    host->Detach(this);
    heldDevice_.Reset();
}

void CCardIOPK::OnDeviceChange(CCardIO* owner, int removeFailed) {
    auto* self = static_cast<CCardIOPK*>(owner);
    // After a failed removal the device stays, so the effects go back on. Otherwise the handle
    // must be let go, as an open one could hold up the removal.
    if (removeFailed) {
        self->AttachHostFx();
    } else {
        self->ReleaseHostFx();
    }
}

}  // namespace sv
