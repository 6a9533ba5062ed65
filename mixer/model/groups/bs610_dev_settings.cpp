#include "model/groups/bs610_dev_settings.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "device/families/firewire/card_io_bris.h"
#include "model/remote_types.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"

namespace {

// gain x 32768 rounded half away from zero, within the int range.
std::int32_t GainWord(float gain) {
    const double word = static_cast<double>(gain) * 32768.0;
    if (!std::isfinite(word)) return 0;
    if (word >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (word <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(std::lround(word));
}

// A shadow word as a linear gain for the flash tables. The markers of "not sent yet" and "send
// again" stand for no gain the unit holds: they count as silence rather than as a huge gain.
double ShadowGain(std::int32_t word) {
    if (word == CBS610DevSettings::kUnsentWord || word == CBS610DevSettings::kInvalidWord) {
        return 0.0;
    }
    return std::fabs(static_cast<double>(word)) / 32768.0;
}

bool InRange(int value, int end) {
    return value >= 0 && value < end;
}

}  // namespace

CBS610DevSettings::~CBS610DevSettings() {
    // The tick reaches the members below; it must be gone before they are. A running store
    // finishes first: its worker reports to this model's lock-free flag.
    StopDeviceTick();
    WaitForStore();
}

int CBS610DevSettings::InitTypeDefaults(int, int) {
    SetFeatureFlags(GetFeatureFlags() | kFeatureBits);
    return 1;
}

void CBS610DevSettings::FillShadows(std::int32_t word) {
    for (auto& kind : gainShadow_) {
        for (auto& channel : kind)
            channel.fill(word);
    }
    outputShadow_.fill(word);
}

void CBS610DevSettings::InitDevice() {
    FillShadows(kUnsentWord);
    for (int o = 0; o < OutputCount(); ++o) {
        if (SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK)) {
            r->Changed.fetch_or(1u << kDeviceSlot, std::memory_order_acq_rel);
        }
    }
}

void CBS610DevSettings::InvalidateMixCache() {
    FillShadows(kInvalidWord);
}

int CBS610DevSettings::StandAloneMidiOption(int set, int value) {
    // Takes effect with the next flash store; nothing to send now.
    if (set) standAloneMidi_.store(value, std::memory_order_relaxed);
    return standAloneMidi_.load(std::memory_order_relaxed);
}

void CBS610DevSettings::SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    if (doc == nullptr || section == nullptr || !ownFile) return;
    doc->SetInt(section, "DeviceSettings", "StandAloneMidi",
                standAloneMidi_.load(std::memory_order_relaxed));
}

void CBS610DevSettings::LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    if (doc == nullptr || section == nullptr || !ownFile) return;
    standAloneMidi_.store(doc->GetInt(section, "DeviceSettings", "StandAloneMidi",
                                      standAloneMidi_.load(std::memory_order_relaxed)),
                          std::memory_order_relaxed);
}

int CBS610DevSettings::SetMatrixGain(int channel, int kind, int output, float gain, float, float) {
    const std::int32_t word = GainWord(gain);
    CCardIO* device = DeviceObject();
    if (kind == SECTION_OUTPUT) {
        if (!InRange(output, kChannels)) return 0;
        std::int32_t& shadow = outputShadow_[static_cast<std::size_t>(output)];
        if (word == shadow) return 0;
        outputGains_[static_cast<std::size_t>(output)] = gain;
        if (device == nullptr) return 0;
        if (device->SetMatrixGain(channel, 2, output, word) != 0) shadow = word;
        return 1;
    }
    if ((kind != SECTION_INPUT && kind != SECTION_PLAYBACK) || !InRange(channel, kChannels) ||
        !InRange(output, kChannels)) {
        return 0;
    }
    std::int32_t& shadow =
        gainShadow_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(channel)]
                   [static_cast<std::size_t>(output)];
    if (word == shadow || device == nullptr) return 0;
    if (device->SetMatrixGain(channel, kind, output, word) != 0) shadow = word;
    return 1;
}

void CBS610DevSettings::FlushToDevice(int fullPass, std::uint32_t) {
    if (!fullPass) return;
    // The units have no loopback: nothing of it is ever sent.
    for (int o = 0; o < OutputCount(); ++o) {
        if (SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK)) {
            r->Changed.fetch_and(~(1u << kDeviceSlot), std::memory_order_acq_rel);
        }
    }
    if (FlashSetupRequest() != 0) return;
    // A request made while a store still runs waits for the next full pass after it.
    if (IsStoreRunning()) return;
    StoreMixToFlash();
    RequestFlashSetup(-1);
}

void CBS610DevSettings::PollDeviceEvents() {
    CCardIO* device = DeviceObject();
    if (GetDeviceType() != 2 || device == nullptr) return;
    int words[sv::CCardIO::kEventWordsMax];
    int count = 0;
    if (!device->GetDeviceEvents(words, &count)) return;
    if (count > sv::CCardIO::kEventWordsMax) count = sv::CCardIO::kEventWordsMax;
    for (int i = 0; i < count; ++i) {
        const auto word = static_cast<std::uint32_t>(words[i]);
        const int output = static_cast<int>(word & 0xFF);
        int level = static_cast<std::int16_t>(word >> 16);
        if (level < -59) level = -65;
        const int last = (word & 0x100) != 0 ? output + 1 : output;
        // Outputs the unit reports beyond this model's outputs are not ours to set.
        for (int o = output; o <= last; ++o) {
            if (o < OutputCount()) ApplyVolumeKnob(o, static_cast<float>(level));
        }
    }
}

// ---- Flash store -------------------------------------------------------------------------

int CBS610DevSettings::FaderIndex(double gain) {
    const double f = 1096.0 * std::log(1.0 + gain * (std::exp(3.0) - 1.0)) / 3.0 + 0.5;
    return f > 0.0 ? static_cast<int>(f) : 0;
}

std::uint16_t CBS610DevSettings::FaderWord(int index) {
    static const int kUnity = FaderIndex(0.5);
    if (index == kUnity) return kFaderUnity;
    const long long word = (static_cast<long long>(index) * 0x3FF00 / 1096 + 0x80) >> 8;
    // Gains above the fader's top (+6 dB) take the top word: the entry has 10 bits.
    return static_cast<std::uint16_t>(word > 1023 ? 1023 : (word < 0 ? 0 : word));
}

std::uint16_t CBS610DevSettings::PanWord(double pan) {
    const int steps = static_cast<int>(pan * 224.0);
    return static_cast<std::uint16_t>((steps * 32 + 17) / 28);
}

CBS610DevSettings::FlashTables CBS610DevSettings::BuildFlashTables() const {
    FlashTables t;
    const bool is610 = GetDeviceType() == 1;
    const int channels = is610 ? 26 : 18;
    for (int c = 0; c < channels; ++c) {
        for (int m = 0; m < 2; ++m) {
            for (int i = 0; i < 14; ++i) {
                const auto& row =
                    gainShadow_[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)];
                const double l = ShadowGain(row[static_cast<std::size_t>(2 * i)]);
                const double r = ShadowGain(row[static_cast<std::size_t>(2 * i + 1)]);
                const double pan = l + r == 0.0 ? ((c & 1) != 0 ? 1.0 : 0.0) : r / (l + r);
                const int index = is610 ? i * 64 + m * 32 + c : i * 36 + m * 18 + c;
                t.fader[static_cast<std::size_t>(index)] = FaderWord(FaderIndex((l + r) / 2));
                t.pan[static_cast<std::size_t>(index)] = PanWord(pan);
            }
        }
    }
    for (int s = 0; s < kChannels; ++s) {
        const double g = std::fabs(static_cast<double>(outputGains_[static_cast<std::size_t>(s)]));
        t.outputs[static_cast<std::size_t>(s)] = FaderWord(FaderIndex(g / 2));
    }
    return t;
}

signed char CBS610DevSettings::SetupByte() {
    // Without a first MIDI remote in use there is no submix: the unit's "none".
    RemoteSelection selection{};
    if (!GetRemoteSelection(0, &selection) || selection.Submix <= 0) return -1;
    return static_cast<signed char>(selection.Submix / 2 - 1);
}

void CBS610DevSettings::WaitForStore() {
    if (storeThread_.joinable()) storeThread_.join();
}

int CBS610DevSettings::StoreMixToFlash() {
    auto* device = dynamic_cast<sv::CCardIOBris*>(DeviceObject());
    if (device == nullptr || IsStoreRunning()) return 0;
    WaitForStore();  // the last worker has ended: this only collects it
    // Everything the worker needs is taken now, under the lock the tick holds: it never
    // touches the model or the tick's device object.
    auto tables = std::make_unique<FlashTables>(BuildFlashTables());
    std::unique_ptr<sv::CCardIOBris> writer = device->MakeFlashWriter();
    if (writer == nullptr) return 0;
    const signed char setup = SetupByte();
    const auto midi = static_cast<std::uint16_t>(standAloneMidi_.load(std::memory_order_relaxed));
    char caption[kUserMessageCaptionSize] = "";
    CopyDeviceName(caption, static_cast<int>(sizeof(caption)));
    storeRunning_.store(1, std::memory_order_release);
    storeThread_ = std::thread([this, writer = std::move(writer), tables = std::move(tables), setup,
                                midi, name = std::to_array(caption)]() mutable {
        const int stored = writer->WriteFlash(tables->fader.data(), tables->pan.data(),
                                              tables->outputs.data(), setup, midi);
        PostUserMessage(stored ? "The current mix has been stored in the device."
                               : "The mix could not be stored in the device: the device did "
                                 "not answer. Please check the connection and try again.",
                        name.data());
        storeRunning_.store(0, std::memory_order_release);
    });
    return 1;
}

std::int32_t CBS610DevSettings::CrosspointShadow(int kind, int channel, int output) const {
    if (!InRange(kind, 2) || !InRange(channel, kChannels) || !InRange(output, kChannels)) return 0;
    return gainShadow_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(channel)]
                      [static_cast<std::size_t>(output)];
}

std::int32_t CBS610DevSettings::OutputShadow(int output) const {
    return InRange(output, kChannels) ? outputShadow_[static_cast<std::size_t>(output)] : 0;
}
