// Fuzz target of the converter units' input: any bytes, cut into the buffers the system hands
// back, assembled by the MIDI port into SysEx messages and taken by the converter units' MIDI
// server for the units on that port. Besides not crashing, what a unit reads must be a reply it
// can use: its own framing, shorter than the reply buffer, and groups that name one of its eight
// channels with a gain the preamp has.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../remote/midi_fake_backend.h"
#include "remote/aux_device.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

AuxDeviceConfig Unit(int id) {
    AuxDeviceConfig r{};
    r.Type = AUX_DEVICE_TYPE_PREAMP;
    r.DeviceId = id;
    sv::CopyText(r.MidiIn, "Surface");
    sv::CopyText(r.MidiOut, "Surface");
    return r;
}

void CheckReply(int id, const std::uint8_t* reply, int n) {
    if (n <= 0) return;
    Check(n < AUX_REPLY_MAX);
    Check(std::memcmp(reply, AUX_MANUFACTURER_ID, 3) == 0);
    Check(reply[3] == AUX_SYSEX_MODEL_BYTE && reply[4] == id && reply[5] == AUX_CMD_REPLY);
    AuxReplyGroup groups[AUX_REPLY_MAX / AUX_REPLY_GROUP];
    const int count = AuxDecodeReply(reply, n, groups, AUX_REPLY_MAX / AUX_REPLY_GROUP);
    Check(count >= 0 && count <= (n - AUX_REPLY_FIRST_GROUP) / AUX_REPLY_GROUP);
    for (int i = 0; i < count; ++i) {
        Check(groups[i].Channel >= 0 && groups[i].Channel < AUX_CHANNELS);
        Check(groups[i].Gain >= 0.0f && groups[i].Gain <= 72.0f);
    }
}

}  // namespace

// The first byte chooses where the input is cut into buffers; the rest is what the unit sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // A few replies' worth: longer inputs only repeat what shorter ones reach, slowly.
    if (size < 2 || size > 2048) return 0;
    static midi_test::FakeMidiBackend backend;
    sv::SetMidiBackend(&backend);
    const std::size_t chunk = 1 + bytes[0] % 64;
    {
        CAuxDeviceMidiServer server;
        const int ids[2] = {0, 5};
        int clients[2];
        for (int u = 0; u < 2; ++u) {
            clients[u] = server.OpenClient(Unit(ids[u]), u);
            Check(clients[u] >= 0);
        }
        for (std::size_t at = 1; at < size; at += chunk) {
            const std::size_t end = at + chunk < size ? at + chunk : size;
            backend.DeliverLong(std::vector<std::uint8_t>(bytes + at, bytes + end));
            for (int u = 0; u < 2; ++u) {
                std::uint8_t reply[AUX_REPLY_MAX];
                CheckReply(ids[u], reply, server.ReadReply(clients[u], reply, sizeof(reply)));
            }
            // The units' turns stay consistent whatever arrives.
            const std::uint8_t poll[AUX_POLL_MESSAGE] = {0xF0, 0, 0x2E, 0x5B, 0x69, 0, 0x12, 0xF7};
            server.Send(clients[0], poll, AUX_POLL_MESSAGE);
        }
        for (int u = 0; u < 2; ++u)
            server.ReleaseClient(clients[u]);
        Check(server.OpenPairCount() == 0);
    }
    sv::SetMidiBackend(nullptr);
    return 0;
}
