// CCardIOLmktUsb3: what the mixer writes: node records, output gains, command words, the
// Lumbrix Pro's settings and control bits, the periodic exchange, and the host-side effects.

#include <algorithm>

#include "device/families/usb2/card_io_usb2.h"
#include "device/families/usb3/card_io_usb3.h"

namespace sv {
namespace {

// Parameter indices above this are FX register words for the host-side engine.
constexpr int kFxIndexFloor = 100;
// The Lumbrix Pro's parameter requests take indices below this.
constexpr std::uint32_t kParamIndexLimit = 12;

void PutRecord(std::uint8_t* out, const Usb3NodeRecord& record) {
    SetBlockWord(out, 0, record.node);
    SetBlockWord(out, 4, record.gain);
    SetBlockWord(out, 8, record.route);
    SetBlockWord(out, 12, record.kind);
}

int SendRecords(const CTransportDevice& device, const Usb3NodeRecord* records, int count) {
    std::uint8_t request[kUsb3NodeBatch * kUsb3NodeRecordBytes];
    for (int i = 0; i < count; ++i)
        PutRecord(request + i * kUsb3NodeRecordBytes, records[i]);
    std::uint32_t reply = 0;
    return device.IoControl(IOCTL_USBDEV_WRITE_BLOCK, request,
                            static_cast<std::uint32_t>(count * kUsb3NodeRecordBytes), &reply,
                            sizeof(reply), nullptr);
}

}  // namespace

// ---- The node mixer ------------------------------------------------------------------------

int CCardIOLmktUsb3::SetMatrixGain(int, int kind, int output, int gain) {
    if (kind != 2) return 0;  // crosspoints are nodes on this device
    // The outputs 0..5 take their level as an output volume; the AVB Unit has none.
    if ((output > 5 || avb_) && output >= 0) {
        SetWriteFlag();
        const Usb3NodeRecord record{0, Usb3GainField(gain), static_cast<std::uint32_t>(output),
                                    kUsb3RecordOutputGain};
        CTransportDevice device(devicePath_);
        SendRecords(device, &record, 1);
    }
    return 1;
}

int CCardIOLmktUsb3::SetNodeGain(std::uint16_t node, int route, int gain, int assign) {
    SetWriteFlag();
    // A node beyond the pool would be taken by the device for another one.
    if (node >= kUsb3NodePool) return 0;
    std::uint32_t routeField = static_cast<std::uint32_t>(route) & kUsb3RouteMask;
    if (!assign) routeField |= kUsb3RouteUnassigned;
    const Usb3NodeRecord record{node, Usb3GainField(gain), routeField, kUsb3RecordNode};

    std::lock_guard<std::mutex> lock(nodeMutex_);
    if (batchCount_ == kUsb3NodeBatch) SendNodeBatch(nullptr);
    if (batchCount_ == kUsb3NodeBatch) return 0;
    batch_[static_cast<std::size_t>(batchCount_++)] = record;
    // The record goes out before the clear reaches its node, so the clear leaves it out.
    if (node >= clearNext_ && node < clearEnd_) writtenSinceClear_.set(node);
    return 1;
}

int CCardIOLmktUsb3::ClearNodes() {
    SetWriteFlag();
    std::lock_guard<std::mutex> lock(nodeMutex_);
    // Records not sent yet would be cleared anyway.
    batchCount_ = 0;
    clearNext_ = 0;
    clearEnd_ = NodeCount();
    writtenSinceClear_.reset();
    return 1;
}

int CCardIOLmktUsb3::PendingNodeRecords() const {
    std::lock_guard<std::mutex> lock(nodeMutex_);
    return batchCount_;
}

int CCardIOLmktUsb3::PendingClears() const {
    std::lock_guard<std::mutex> lock(nodeMutex_);
    int pending = 0;
    for (int n = clearNext_; n < clearEnd_; ++n)
        pending += writtenSinceClear_.test(static_cast<std::size_t>(n)) ? 0 : 1;
    return pending;
}

int CCardIOLmktUsb3::SendNodeBatch(const CTransportDevice* device) {
    if (batchCount_ == 0) return 1;
    int sent = 0;
    if (device != nullptr) {
        sent = SendRecords(*device, batch_.data(), batchCount_);
    } else {
        const CTransportDevice own(devicePath_);
        sent = SendRecords(own, batch_.data(), batchCount_);
    }
    if (sent) batchCount_ = 0;
    return sent;
}

// The clear goes out a few requests at a time; a request that fails is tried again next time.
void CCardIOLmktUsb3::SendClears(const CTransportDevice& device) {
    for (int r = 0; r < kClearRequestsPerIO && clearNext_ < clearEnd_; ++r) {
        std::array<Usb3NodeRecord, kUsb3NodeBatch> records{};
        int count = 0;
        int next = clearNext_;
        for (; next < clearEnd_ && count < kUsb3NodeBatch; ++next) {
            if (writtenSinceClear_.test(static_cast<std::size_t>(next))) continue;
            records[static_cast<std::size_t>(count++)] =
                Usb3NodeRecord{static_cast<std::uint32_t>(next), kUsb3ClearedGain,
                               kUsb3ClearedRoute, kUsb3RecordNode};
        }
        if (count > 0 && !SendRecords(device, records.data(), count)) return;
        clearNext_ = next;
    }
}

// ---- Output volume, parameters, command words ----------------------------------------------

int CCardIOLmktUsb3::SetOutputVolume(int output, float dB) {
    if (deviceType_ != 29) return 1;
    // The analogue outputs 0..5 take half-dB steps above -121.5 dB; the others take dB.
    double value = dB;
    if (output >= 0 && output <= 5) value = std::max(0.0, static_cast<double>(dB) * 2 + 243);
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(RoundToInt(value)),
                                    static_cast<std::uint32_t>(output + 4)};
    return SendParamWords(words, 2);
}

int CCardIOLmktUsb3::SendParamWords(const std::uint32_t* words, int count) {
    SetWriteFlag();
    if (words == nullptr) return 0;
    std::uint32_t reply = 0;
    if (count == 2) {
        if (words[1] >= kParamIndexLimit) return 0;
        const std::uint32_t request[2] = {words[0], words[1]};
        return DeviceRequest(devicePath_, IOCTL_USBDEV_SET_PARAM, request, sizeof(request), &reply,
                             sizeof(reply), nullptr);
    }
    if (count == 16) {
        std::uint8_t block[64];
        for (int i = 0; i < 16; ++i)
            SetBlockWord(block, i * 4, words[i]);
        return DeviceRequest(devicePath_, IOCTL_USBDEV_WRITE_BLOCK_EX, block, sizeof(block), &reply,
                             sizeof(reply), nullptr);
    }
    return 0;
}

int CCardIOLmktUsb3::SetControlBits(std::uint16_t bits, std::uint16_t mask, int) {
    std::uint32_t old = control_.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    do {
        const std::uint32_t word = ((old & 0xFFFF) & ~static_cast<std::uint32_t>(mask)) | bits;
        next = (old & 0xFFFF0000u) | (static_cast<std::uint32_t>(mask) << 16) | (word & 0xFFFF);
    } while (!control_.compare_exchange_weak(old, next, std::memory_order_acq_rel));
    return 1;
}

int CCardIOLmktUsb3::QueueCommand(std::uint32_t word) {
    SetWriteFlag();
    if (deviceType_ == 29) return QueuePanelWord(word);
    return queue_.Push(word);
}

// The Lumbrix Pro's settings words: FX register words for the host engine, parameters sent at
// once, control bits sent with the next exchange.
int CCardIOLmktUsb3::QueuePanelWord(std::uint32_t word) {
    const int index = static_cast<int>(word >> 16);
    const std::uint32_t value = word & 0xFFFF;
    if (engine_ != nullptr && index > kFxIndexFloor) {
        const int active = engine_->ApplyRegisterWord(word, 1) != 0 ? 1 : 0;
        hostFxActive_.store(active, std::memory_order_release);
        if (CAsioHostLink* host = AsioHost()) {
            if (!active && host->IsAttachedTo(this)) ReleaseHostFx();
            if (active && !host->IsAttachedTo(this)) AttachHostFx();
        }
        return 1;
    }
    if (index >= 0x12 && index <= 0x15) {
        const std::uint32_t words[2] = {value, static_cast<std::uint32_t>(index - 0x12)};
        SendParamWords(words, 2);
        return 1;
    }
    struct ControlBit {
        int index;
        std::uint16_t bit;
    };
    static constexpr ControlBit kControlBits[] = {{0x16, 0x1},    {0x17, 0x2},  {0x18, 0x8},
                                                  {0x19, 0x4},    {0x1C, 0x10}, {0x1D, 0x20},
                                                  {0x1F, 0x2000}, {0x29, 0x40}};
    for (const ControlBit& c : kControlBits) {
        if (c.index == index) SetControlBits(value != 0 ? c.bit : 0, c.bit, 0);
    }
    if (index == 0x28) SetControlBits(static_cast<std::uint16_t>(value & 0x300), 0x300, 0);
    return 1;
}

int CCardIOLmktUsb3::GetDeviceEvents(int* out, int* count) {
    if (out == nullptr || count == nullptr) return 0;
    if (deviceType_ != 29) {
        if (!receivedValid_ || receivedCount_ == 0) return 0;
        for (int i = 0; i < receivedCount_; ++i)
            out[i] = static_cast<int>(received_[static_cast<std::size_t>(i)]);
        *count = receivedCount_;
        receivedCount_ = 0;
        return 1;
    }
    // out[0] is the key event when count is 1 or 6; a state block follows in out[1..5].
    *count = 0;
    out[0] = 0;
    if (eventPending_) {
        out[0] = pendingEvent_;
        *count = 1;
        eventPending_ = false;
    }
    StateBlock* report = nullptr;
    if (blockA_.flag == 1) {
        report = &blockA_;
    } else if (blockB_.flag == 2) {
        report = &blockB_;
    }
    if (report != nullptr) {
        out[1] = report == &blockA_ ? 1 : 2;
        for (int i = 0; i < 4; ++i)
            out[2 + i] = report == &blockA_ && i == 3 ? 0 : report->words[i];
        report->flag = 0;
        *count += 5;
    }
    return *count != 0 ? 1 : 0;
}

int CCardIOLmktUsb3::SetLoopback(int output, int on) {
    SetWriteFlag();
    const std::uint32_t request[2] = {static_cast<std::uint32_t>(output), on ? 0xFFFFFFFFu : 0u};
    std::uint32_t reply = 0;
    return DeviceRequest(devicePath_, IOCTL_USBDEV_SET_LOOPBACK, request, sizeof(request), &reply,
                         sizeof(reply), nullptr);
}

// ---- The periodic exchange -----------------------------------------------------------------

int CCardIOLmktUsb3::PeriodicIO() {
    CTransportDevice device(devicePath_);
    if (!device.IsOpen()) return 0;
    if (!avb_) ExchangeWords(device);

    if (deviceType_ == 29) {
        const std::uint32_t control = control_.fetch_and(0xFFFF, std::memory_order_acq_rel);
        std::uint32_t reply = 0;
        if ((control >> 16) != 0 &&
            !device.IoControl(IOCTL_USBDEV_SET_CONTROL_BITS, &control, sizeof(control), &reply,
                              sizeof(reply), nullptr)) {
            control_.fetch_or(control & 0xFFFF0000u, std::memory_order_acq_rel);
        }
    }

    std::lock_guard<std::mutex> lock(nodeMutex_);
    SendNodeBatch(&device);
    SendClears(device);
    return 1;
}

// Reads the device's data words, then sends the queued words; with nothing to say, a keep-alive
// word tells the device the mixer is still there. Words whose send failed stay queued.
void CCardIOLmktUsb3::ExchangeWords(const CTransportDevice& device) {
    std::uint8_t incoming[kUsb3ReadWordsSize];
    std::uint32_t returned = 0;
    if (!device.IoControl(IOCTL_USBDEV_READ_WORDS, nullptr, 0, incoming, sizeof(incoming),
                          &returned)) {
        return;
    }
    receivedCount_ = static_cast<int>(std::min(returned, kUsb3ReadWordsSize) / 4);
    receivedValid_ = 1;
    for (int i = 0; i < receivedCount_; ++i)
        received_[static_cast<std::size_t>(i)] = BlockWord(incoming, i * 4);
    if (queue_.Count() == 0) queue_.Push(KeepAliveWord(kKeepAliveUsb3, keepAlive_));
    ++keepAlive_;

    std::uint32_t words[kUsb3QueueWords];
    const int count = queue_.Peek(words);
    if (count == 0) return;
    std::uint8_t request[kUsb3QueueWords * 4];
    for (int i = 0; i < count; ++i)
        SetBlockWord(request, i * 4, words[i]);
    std::uint32_t reply = 0;
    if (device.IoControl(IOCTL_USBDEV_WRITE_WORDS, request, static_cast<std::uint32_t>(count * 4),
                         &reply, sizeof(reply), nullptr)) {
        queue_.Drop(count);
    }
}

// ---- Host-side effects (Lumbrix Pro) -------------------------------------------------------

void CCardIOLmktUsb3::EnableHostFx(int enable) {
    if (deviceType_ != 29) return;
    if (!enable) hostFxDisabled_.store(1, std::memory_order_release);
    CAsioHostLink* host = AsioHost();
    if (host == nullptr) return;
    if (host->HasRateChanged(this)) ReleaseHostFx();
    if (!hostFxDisabled_.load(std::memory_order_acquire)) AttachHostFx();
}

void CCardIOLmktUsb3::AttachHostFx() {
    CAsioHostLink* host = AsioHost();
    if (host == nullptr || !hostFxActive_.load(std::memory_order_acquire) ||
        host->IsAttachedTo(this)) {
        return;
    }
    if (!host->Attach(this, engine_.get(), 0, deviceType_)) return;
    // Hold the device open while its driver runs our effects, and hear when it is about to go.
    window_.StopWatchingRemoval();
    heldDevice_ = CTransportDevice(devicePath_);
    window_.WatchRemoval(heldDevice_.SystemHandle());
}

void CCardIOLmktUsb3::ReleaseHostFx() {
    CAsioHostLink* host = AsioHost();
    if (host == nullptr || !host->IsAttachedTo(this)) return;
    host->Detach(this);
    heldDevice_.Reset();
}

void CCardIOLmktUsb3::OnDeviceChange(CCardIO* owner, int removeFailed) {
    auto* self = static_cast<CCardIOLmktUsb3*>(owner);
    if (removeFailed) {
        self->AttachHostFx();
    } else {
        self->ReleaseHostFx();
    }
}

}  // namespace sv
