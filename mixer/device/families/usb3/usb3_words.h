#pragma once
// What travels between the mixer and the node mixer of the USB 3 devices (Lumbrix KT, Lumbrix
// USB, Brisanta QX+ over USB, Lumbrix Pro, AVB Unit), beside the status and level blocks that
// CCardIOLmktUsb3 reads itself. These devices mix through a pool of up to 4096 nodes; every
// routed crosspoint takes one. The model groups fill the pool in one of two ways:
//
// Node records (CCardIOLmktUsb3::SetNodeGain, ClearNodes, SetMatrixGain; IOCTL_USBDEV_WRITE_BLOCK
// carries n of them, 16 bytes each, little-endian 32-bit fields):
//   node   0..4095 (0 in the output-gain record)
//   gain   the gain field: bits 0..14 gain, bit 15 coarse (Usb3GainField); 0x80000000 = cleared
//   route  bits 0..16 the crosspoint (Usb3Route: output * 512 + 256 for playbacks + channel, or
//          the output in the output-gain record); bit 31 set = node not assigned; 0x1FFFF cleared
//   kind   0 node record, 1 output-gain record
//
// Node words (type 8; command words through CCardIOLmktUsb3::QueueCommand, parity in bit 31 as
// every queued word):
//   route  ((((node | 0x2000) << 8) | output) << 9) | channel | (0x100 for playbacks)
//   gain   ((node | 0x6000) << 16) | the node's gain in 16 bits (Usb3NodeGainBits)
//   mix    0x70000000 | channel << 20 | output << 12 | kind << 11 | value (11 bits, signed);
//          kind 0 the crosspoint's level in tenths of a dB, 1 its pan in hundredths. The device
//          keeps these as its own picture of the mix and reports them back on request.
//
// Data words from the device (CCardIOLmktUsb3::GetDeviceEvents on types 8, 9, 28, 30) are used
// only with odd parity (bit 31 makes it so). Mix reports have the layout of the mix word above;
// an output field of 200 or more ends the report (DecodeUsb3MixReport).
//
// Request words (type 8 and the Brisanta QX+): the high half names the request, the low half
// carries a fixed code that the device checks before it acts on the request.

#include <cstdint>

namespace sv {

constexpr int kUsb3NodePool = 4096;
constexpr int kUsb3NodeRecordBytes = 16;
constexpr std::uint32_t kUsb3RouteMask = 0x1FFFF;
constexpr std::uint32_t kUsb3RouteUnassigned = 0x80000000;
constexpr std::uint32_t kUsb3ClearedGain = 0x80000000;
constexpr std::uint32_t kUsb3ClearedRoute = 0x1FFFF;
constexpr std::uint32_t kUsb3RecordNode = 0;
constexpr std::uint32_t kUsb3RecordOutputGain = 1;

// The rows and channels the device's mix report covers.
constexpr int kUsb3MixChannels = 200;
constexpr int kUsb3MixOutputs = 200;

// The request words, complete with their codes.
constexpr std::uint32_t kUsb3KeepModelWord = 0x3E034B4D;          // the device takes the mixer's
constexpr std::uint32_t kUsb3SettingsReportWord = 0x3E045352;     // the device reports its settings
constexpr std::uint32_t kUsb3MixReportWord = 0x3E054D52;          // the device reports its mix
constexpr std::uint32_t kUsb3StoreSetupWord = 0x3E065330;         // + n: store the mix as setup n+1
constexpr std::uint32_t kUsb3ConnectionCounterBase = 0x3E070000;  // | the connection counter

struct Usb3NodeRecord {
    std::uint32_t node = 0;
    std::uint32_t gain = 0;
    std::uint32_t route = 0;
    std::uint32_t kind = kUsb3RecordNode;
};

// The gain field of a linear gain (32768 = unity): gains outside -16384..16383 are scaled down
// by 8 and marked coarse (bit 15); the field is the low 15 bits.
constexpr std::uint32_t Usb3GainField(int gain) {
    if (gain >= -16384 && gain < 16384) return static_cast<std::uint32_t>(gain) & 0x7FFF;
    return ((static_cast<std::uint32_t>(gain >> 3)) & 0x7FFF) | 0x8000;
}

// The linear gain a gain field stands for.
constexpr int Usb3GainOfField(std::uint32_t field) {
    int gain = static_cast<int>(field & 0x7FFF);
    if ((gain & 0x4000) != 0) gain -= 0x8000;  // 15-bit two's complement
    return (field & 0x8000) != 0 ? gain * 8 : gain;
}

// The route of a crosspoint: output * 512 + (256 for playbacks) + channel.
constexpr std::uint32_t Usb3Route(int channel, int kind, int output) {
    return static_cast<std::uint32_t>(output * 512 + (kind == 1 ? 256 : 0) + channel);
}

// The 16 gain bits of a node word for a node's linear gain.
constexpr std::uint32_t Usb3NodeGainBits(int gain) {
    if (gain >= -0x4000 && gain < 0x4000) return static_cast<std::uint32_t>(gain) & 0x7FFF;
    return ((static_cast<std::uint32_t>(gain >> 3)) | 0x8000) & 0xFFFF;
}

// Node words (before parity); 0 when the node, channel or output does not fit the word.
std::uint32_t Usb3NodeRouteWord(int node, int channel, int kind, int output);
std::uint32_t Usb3NodeGainWord(int node, int gain);
// A mix word (before parity) of one crosspoint's level (kind 0) or pan (kind 1).
std::uint32_t Usb3MixWord(int channel, int output, int kind, int value);

// Whether a data word from the device has odd parity (the words the mixer uses).
bool Usb3HasOddParity(std::uint32_t word);

// One mix report of the device.
struct Usb3MixReport {
    int channel = 0;
    int output = 0;
    int kind = 0;  // 0 level, 1 pan
    int value = 0;
};
enum class Usb3MixReportResult {
    kNotMix,  // not a mix report
    kEntry,   // channel and output within the gain table: *out holds them
    kEnd,     // the output field ends the report
    kIgnored  // a channel beyond the table
};
// Reads a data word (parity bit ignored). The channel and output fields are 8 bits wide, so a
// report can name channels and outputs beyond the 200 the table holds: those are never entries.
Usb3MixReportResult DecodeUsb3MixReport(std::uint32_t word, Usb3MixReport* out);

}  // namespace sv
