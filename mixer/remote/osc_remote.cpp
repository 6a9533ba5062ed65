// The OSC remote: bodies arrive with the address tables, dispatch and the feedback cycle.

#include "remote/osc_remote.h"

const OscAddressEntry* OscPageTable(int, int* count) {
    if (count != nullptr) *count = 0;
    return nullptr;
}
float OscFaderCurve(float) {
    return 0.0f;
}
float OscFaderPositionToDb(float) {
    return -65.0f;
}

COscRemote::COscRemote() = default;
COscRemote::~COscRemote() = default;
int COscRemote::Open(int, const OscRemoteSettings&, CDevSettings*, int) {
    return 1;
}
void COscRemote::Cycle() {}
void COscRemote::Dispatch(const void*, int) {}
void COscRemote::Remap(int) {}
void COscRemote::Rebank() {}
int COscRemote::GetSelection(RemoteSelection*) {
    return 1;
}
int COscRemote::SetSelection(const RemoteSelection*, int) {
    return 1;
}
int COscRemote::EntryChannel(int, int) const {
    return -1;
}
int COscRemote::AddMessage(const char*, char, float, const char*, char, float, const char*) {
    return 0;
}
void COscRemote::SendParameter(int, int) {}
void COscRemote::UpdateMeter() {}
int COscRemote::BankChannel(int) const {
    return -1;
}
int COscRemote::BankStereo(int) const {
    return 0;
}
int COscRemote::PendingCount() const {
    return 0;
}
