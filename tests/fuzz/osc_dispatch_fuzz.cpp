// Fuzz target of the OSC remote's Dispatch: any datagram, as a surface or anyone else on the
// network may send it, followed by one feedback cycle. Besides not crashing, the remote must keep
// a valid selection (bus, bank, track, submix, page), the queue must drain, and everything it
// sends must be a bundle within its size limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/dev_settings.h"
#include "remote/osc_remote.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class CheckedSink : public COscSendSink {
public:
    void OnDatagram(const std::uint8_t* data, int length) override {
        Check(length > 16 && length <= kOscBundleLimit + 4);
        Check(std::memcmp(data, "#bundle", 8) == 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static CDevSettings* model = [] {
        auto* m = new CDevSettings;
        m->Init("Pocketra", 5, 0, 0);
        return m;
    }();
    static CheckedSink* sink = new CheckedSink;
    static COscRemote* remote = [] {
        auto* r = new COscRemote;
        r->Connection().SetSendSink(sink);
        OscRemoteSettings settings{};
        settings.InUse = 1;
        settings.OwnPort = kOscDefaultOwnPort;
        settings.RemotePort = kOscDefaultRemotePort;
        settings.SendLevel = 1;
        r->Open(1, settings, model, 1);
        return r;
    }();
    remote->Dispatch(bytes, static_cast<int>(size));
    remote->Cycle();
    Check(remote->PendingCount() == 0);
    Check(remote->Bus() >= 0 && remote->Bus() <= 2);
    Check(remote->Page() >= 0 && remote->Page() <= 9);
    Check(remote->Track() >= 0 && remote->Track() < kOscBankSize);
    Check(remote->BankStart() >= 0 && remote->BankStart() < kMaxChannels);
    const int submix = remote->Submix();
    Check(submix == 0 || (submix >= 2 && submix < model->OutputCount() + 2));
    for (int s = 0; s < kOscBankSize; ++s)
        Check(remote->BankChannel(s) >= -1 && remote->BankChannel(s) < kMaxChannels);
    return 0;
}
