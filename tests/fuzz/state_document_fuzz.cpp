// Fuzz target of the device-state loader: any text read as a settings document and loaded into
// a device model, as the last-state file (direct, with snapshots) or as a snapshot file (through
// SetParam, without snapshots). Besides not crashing, the model must stay consistent: every value
// within its descriptor's range and every channel number inside the device.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/dev_settings.h"
#include "model/xml_settings_doc.h"
#include "remote/osc_remote.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool InRange(const SettingRecord* r) {
    const ParamDescriptor* d = r->Descriptor;
    auto ok = [&](float v) {
        if (!std::isfinite(v)) return false;
        if (d == &CROSSPOINT_PARAM_TABLE[XP_GROUP_FLAGS]) return v >= 0.0f && v <= 129000.0f;
        return v >= std::min(d->Min, d->Default) - 0.01f &&
               v <= std::max({d->Max, d->Default, 60.0f}) + 0.01f;
    };
    if (!ok(r->Get())) return false;
    for (float s : r->Snapshot)
        if (!ok(s)) return false;
    return true;
}

// The OSC slots a document switches on send nowhere and bind nothing.
class NoNetwork : public COscSendSink {
public:
    void OnDatagram(const std::uint8_t*, int) override {}
};

// What the loaded remote slots would act on: ports, bus and submix.
bool RemotesSane(CDevSettings* m) {
    for (int k = 0; k < kRemoteSlots; ++k) {
        OscRemoteSettings s{};
        m->GetOscRemoteSettings(k, &s);
        if (s.OwnPort < 1 || s.OwnPort > 65535 || s.RemotePort < 1 || s.RemotePort > 65535)
            return false;
        RemoteSelection sel{};
        if (m->GetRemoteSelection(2 * k + 1, &sel) == 0) continue;
        if (sel.Bus < 0 || sel.Bus > 2 || sel.BankStart < 0) return false;
        if (sel.Submix != 0 && (sel.Submix < 2 || sel.Submix > m->OutputCount() + 1)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    // One model for the run: its section is "Pocketra".
    static CDevSettings* model = [] {
        auto* m = new CDevSettings;
        static NoNetwork sink;
        for (int k = 0; k < kRemoteSlots; ++k)
            m->OscRemoteSlot(k)->Connection().SetSendSink(&sink);
        m->Init("Pocketra", 5, 0, 0);
        return m;
    }();
    static CXmlSettingsDoc* doc = new CXmlSettingsDoc;
    const bool snapshotFile = (bytes[0] & 1) != 0;
    doc->ParseText(reinterpret_cast<const char*>(bytes + 1), size - 1, nullptr);
    model->LoadState(doc, snapshotFile ? 0 : 1, snapshotFile ? 0 : 1,
                     snapshotFile ? "Pocketra" : nullptr);
    for (int p = 0; p < kGlobalParamCount; ++p)
        Check(InRange(model->GlobalRecord(p)));
    for (int row = 0; row < model->MatrixRows(); ++row)
        for (int col = 0; col < model->MatrixColumns(); ++col)
            for (int p = 0; p < kCrosspointParamCount; ++p)
                Check(InRange(model->CellRecord(col, row, p)));
    Check(model->GetGlobalInt(GP_MAIN_CHANNEL) < model->OutputCount());
    Check(model->GetGlobalInt(GP_TALK_CHANNEL) < model->InputCount());
    Check(RemotesSane(model));
    return 0;
}
