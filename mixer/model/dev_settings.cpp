// CDevSettings: construction, Init, the device object's life, address resolution, client
// registration and dirty words, accessors and the base bodies of the virtual operations.

#include "model/dev_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/preference_globals.h"
#include "base/text.h"
#include "device/device_type_info.h"
#include "model/level_math.h"

namespace {

// Init fills its count and block arrays in the order inputs, playbacks, outputs, which has to
// match the first index of channelDescriptors_.
constexpr int kSectionCount = 3;

}  // namespace

CDevSettings::CDevSettings() {
    // Each section gets its own copy of the table, so a model group can set register codes for one
    // section in InitTypeDefaults without changing the other sections or the shared table.
    for (auto& copy : channelDescriptors_) {
        std::copy(std::begin(CHANNEL_PARAM_TABLE), std::end(CHANNEL_PARAM_TABLE), copy.begin());
    }
    std::copy(std::begin(GLOBAL_PARAM_TABLE), std::end(GLOBAL_PARAM_TABLE),
              globalDescriptors_.begin());
    // The global records are plain members and can be linked to their descriptors now. Channel and
    // matrix records get theirs in Init, once the device type gives their number.
    for (int p = 0; p < kGlobalParamCount; ++p) {
        globals_[static_cast<std::size_t>(p)].Descriptor =
            &globalDescriptors_[static_cast<std::size_t>(p)];
    }
    outputGainFactors_.fill(1.0f);
    // Every slot gets its own pair of ports: slot 2 uses both defaults plus 2, so the slots' own
    // ports do not collide.
    for (int k = 0; k < kRemoteSlots; ++k) {
        auto& osc = oscSettings_[static_cast<std::size_t>(k)];
        osc.OwnPort = kOscDefaultOwnPort + k;
        osc.RemotePort = kOscDefaultRemotePort + k;
    }
    // Far from any real volume, so that the first pass sends every hardware volume.
    lastHwVolume_.fill(1000.0f);
    // -1 means that no key is waiting. The zero the array starts with would read as a key code,
    // and TakePendingKeyCode puts -1 back after a key was taken.
    dirty_[DW_PENDING_KEY].store(-1, std::memory_order_relaxed);
    // First index 0 holds the snapshot names, 1 the layout names. Numbering starts at 1, so index
    // 0 reads "Mix 1" and "Layout 1".
    for (int i = 0; i < kSnapshotCount; ++i) {
        std::snprintf(snapshotNames_[0][i], kSnapshotNameMax, "Mix %i", i + 1);
        std::snprintf(snapshotNames_[1][i], kSnapshotNameMax, "Layout %i", i + 1);
    }
    LoadReverbRoomDefaults(0);
}

CDevSettings::~CDevSettings() {
    // The tick must be gone before anything it touches is freed.
    StopDeviceTick();
    device_.reset();
}

void CDevSettings::StopDeviceTick() {
    tick_.Stop();
}

// ---------------------------------------------------------------------------------------------
// Base bodies of the virtual operations: neutral answers for a model without the feature.

int CDevSettings::StandAloneMidiOption(int, int) {
    return 0;
}
int CDevSettings::CcModeOnDisconnectOption(int, int) {
    return 0;
}
int CDevSettings::GetInfoText(char*, int) {
    return 0;
}
void CDevSettings::SaveDeviceXml(CXmlSettingsDoc*, const char*, int) {}
void CDevSettings::LoadDeviceXml(CXmlSettingsDoc*, const char*, int) {}
int CDevSettings::GetRecorderStatus(RecorderStatus*) {
    return 0;
}
int CDevSettings::SendRecorderCommand(int, int) {
    return 0;
}
int CDevSettings::RecorderTransport(int) {
    return 0;
}
int CDevSettings::IsRecorderState(int) {
    return 0;
}
int CDevSettings::GetRecorderTimeText(char*) {
    return 0;
}
int CDevSettings::GetWarningText(char*) {
    return 0;
}
void CDevSettings::FlushToDevice(int, std::uint32_t) {}
void CDevSettings::InvalidateChannelPair(int, int) {}
// The base model hands every changed gain straight to the device object; the model groups
// replace this with their own gain writes.
int CDevSettings::SetMatrixGain(int channel, int section, int output, float gain, float, float) {
    return ForwardMatrixGain(channel, section, output, gain);
}
int CDevSettings::SetMatrixGainPan(int, int, int, float, float) {
    // 1 counts as accepted; a 0 would make the engine hand the same send again on every full pass.
    return 1;
}
void CDevSettings::ApplyDeviceReadback(int, int, int) {}
int CDevSettings::InitTypeDefaults(int, int) {
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

int CDevSettings::Init(const char* deviceName, int deviceType, int deviceIndex, int variant) {
    // The lock is recursive, so OpenDevice can take it again further down while Init still holds
    // it.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A second call must not get past this point: new record arrays would leave mixCells_ and
    // every pointer already taken to a record dangling.
    if (initialised_) return 0;
    sv::CopyText(deviceName_, deviceName);
    deviceType_ = deviceType;
    // A virtual call, made here because in the constructor it would reach only the base body and
    // never a model group's override.
    InitTypeDefaults(deviceType, 0);
    userActivity_.store(0, std::memory_order_relaxed);

    // Channel counts are the model's array sizes; they never exceed the 200 channels that every
    // per-channel table of the model holds.
    nIn_ = std::clamp(g_DeviceTypeInfo.GetMaxChannels(deviceType, SECTION_INPUT), 0, kMaxChannels);
    nPb_ =
        std::clamp(g_DeviceTypeInfo.GetMaxChannels(deviceType, SECTION_PLAYBACK), 0, kMaxChannels);
    // Two fewer than the other sections, because the matrix has nOut_ + 2 rows: with 198 outputs
    // it has exactly 200.
    nOut_ = std::clamp(g_DeviceTypeInfo.GetMaxChannels(deviceType, SECTION_OUTPUT), 0,
                       kMaxChannels - 2);
    inputs_.reset(new SettingRecord[static_cast<std::size_t>(nIn_) * kChannelParamCount]);
    playbacks_.reset(new SettingRecord[static_cast<std::size_t>(nPb_) * kChannelParamCount]);
    // One block more than there are outputs: with 8 outputs the blocks are 0..8, and block 8
    // belongs to no addressable channel.
    outputs_.reset(new SettingRecord[static_cast<std::size_t>(nOut_ + 1) * kChannelParamCount]);
    // Three records per cell. With 8 inputs, 8 playbacks and 8 outputs there are 10 rows of 17
    // columns, so 170 cells and 510 records.
    matrixRecords_ = static_cast<std::size_t>(MatrixRows()) * MatrixColumns() * 3;
    matrix_.reset(new SettingRecord[matrixRecords_]);
    mixCells_.Attach(matrix_.get(), MatrixRows(), MatrixColumns());
    sentGains_.reset(new std::int32_t[static_cast<std::size_t>(MatrixColumns()) * nOut_]);
    // The handed-over values cover source columns only, without the outputs' own column: 16
    // sources and 8 outputs give 128 entries.
    const std::size_t sends = static_cast<std::size_t>(nIn_ + nPb_) * nOut_;
    handedGain_.reset(new std::uint32_t[sends]);
    handedLevel_.reset(new std::uint32_t[sends]);
    handedPan_.reset(new std::uint32_t[sends]);
    // new[] leaves plain integers with indeterminate contents, so the arrays above have to be
    // marked as not sent before an engine pass compares against them.
    ForgetSentGains();
    stripCount_ = std::max({nIn_, nPb_, nOut_}) + 2;

    // The spare output block is counted too, so that its records also get a descriptor.
    const int counts[kSectionCount] = {nIn_, nPb_, nOut_ + 1};
    SettingRecord* blocks[kSectionCount] = {inputs_.get(), playbacks_.get(), outputs_.get()};
    for (int s = 0; s < kSectionCount; ++s) {
        for (int c = 0; c < counts[s]; ++c) {
            for (int p = 0; p < kChannelParamCount; ++p) {
                blocks[s][c * kChannelParamCount + p].Descriptor =
                    &channelDescriptors_[static_cast<std::size_t>(s)][static_cast<std::size_t>(p)];
            }
        }
    }
    // Every cell is linked here, the outputs' own column included, so no record of the matrix
    // is ever without its descriptor.
    for (std::size_t r = 0; r < matrixRecords_; ++r) {
        // The records of a cell lie side by side, so r % 3 is the parameter: record 7 is parameter
        // 1 of cell 2.
        matrix_[r].Descriptor = &CROSSPOINT_PARAM_TABLE[r % 3];
    }

    // Undo stays off until the reset and the state load below are done; otherwise the user could
    // undo the model's own start-up.
    dirty_[DW_UNDO_ON].store(0, std::memory_order_relaxed);
    // Arguments: total mix reset, all channel parameters, forced. It runs before
    // LoadLastStateFile, so whatever the file does not supply keeps its default.
    ResetMix(5, 2, 1);
    std::memset(channelNames_, 0, sizeof(channelNames_));
    dspResourceMask_ = 0xFFFF;
    ConfigureProgramKeys();
    LoadReverbRoomDefaults(0);
    viewHint_ = 2;
    LoadLastStateFile();
    undo_.SetDepthForDeviceType(deviceType);
    dirty_[DW_UNDO_ON].store(1, std::memory_order_relaxed);
    // Opened after the state load, so that InitDevice finds the restored values. The result is not
    // checked: without a device Init still returns 1 and the model can be used, with present_ at
    // 0.
    OpenDevice(deviceIndex, variant);
    // Loading and opening are not edits by the user, so any mark they left is removed.
    dirty_[DW_USER_MODIFIED].store(0, std::memory_order_relaxed);
    initialised_ = true;
    // Last step, so that the first tick finds all records allocated, linked and loaded.
    StartDeviceTick();
    return 1;
}

// Builds a new device object and opens it, unless the device is present and not lost; then only
// the requested variant is noted. After a successful open the engine state is reset before
// InitDevice runs. Safe to call repeatedly in the sense that a working connection is left as it
// is.
int CDevSettings::OpenDevice(int deviceIndex, int variant) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (present_.load() != 0 && lost_.load() == 0) {
        variant_ = variant;
        return 1;
    }
    // The old object is destroyed before the new one is created, so the two never exist at the
    // same time.
    device_.reset();
    device_ = CreateCardIO(deviceType_, variant);
    standAloneSetupRequest_ = -1;
    // Device types 1 and 2 use variant 1 whatever was asked for; variant_ below still keeps the
    // requested value.
    effectiveVariant_ = (deviceType_ == 1 || deviceType_ == 2) ? 1 : variant;
    const int present = device_ ? (CardIOOpen(device_.get(), deviceIndex) != 0 ? 1 : 0) : 0;
    present_.store(present, std::memory_order_release);
    if (present != 0) {
        enginePassCounter_ = -100;
        lost_.store(0, std::memory_order_release);
        deviceBusyCountdown_ = 0;
        // A freshly opened device holds none of the gains handed over earlier. Without this the
        // engine would skip each send whose gain equals the last one handed.
        ForgetSentGains();
        InitDevice();
    }
    // This and the steps below run even when the open failed, since the MIDI remotes and converter
    // units are set up apart from the device.
    if (midiEnabled_ != 0) ReopenMidiRemotes();
    ConfigureAuxDevices();
    pendingMonitorFlag_ = 0;
    variant_ = variant;
    return present;
}

// Starts the device side afresh on the existing device object, where OpenDevice would create a new
// one. It does nothing unless the device is present, and it has to forget the sent gains for the
// same reason as an open.
void CDevSettings::Reconnect() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (present_.load() == 0) return;
    enginePassCounter_ = -100;
    lost_.store(0, std::memory_order_release);
    deviceBusyCountdown_ = 0;
    meterOverHold_ = 0;
    ForgetSentGains();
    InitDevice();
    if (midiEnabled_ != 0) ReopenMidiRemotes();
    ConfigureAuxDevices();
}

void CDevSettings::StartDeviceTick() {
    // After DisablePeriodicTick no timer is started and the owner has to call TimerCallback
    // itself.
    if (periodicTickEnabled_) tick_.Start(&CDevSettings::TimerCallback, this);
}

// Takes ownership of the given object and destroys the previous one under the lock. A null object
// counts as absent even when present is 1, and in that case neither lost_ nor the engine state is
// touched.
void CDevSettings::ReplaceDeviceObject(CardIOPtr device, int present) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    device_ = std::move(device);
    const int answers = device_ && present != 0 ? 1 : 0;
    present_.store(answers, std::memory_order_release);
    if (answers != 0) {
        enginePassCounter_ = -100;
        lost_.store(0, std::memory_order_release);
        ForgetSentGains();
        InitDevice();
    }
}

// Hands out a writable pointer into the model's own copy, so a change shows at once in every
// record of that section linked to it.
ParamDescriptor* CDevSettings::ChannelDescriptorCopy(int section, int param) {
    if (section < SECTION_INPUT || section > SECTION_OUTPUT || param < 0 ||
        param >= kChannelParamCount)
        return nullptr;
    return &channelDescriptors_[static_cast<std::size_t>(section)][static_cast<std::size_t>(param)];
}

ParamDescriptor* CDevSettings::GlobalDescriptorCopy(int param) {
    return param >= 0 && param < kGlobalParamCount
               ? &globalDescriptors_[static_cast<std::size_t>(param)]
               : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Address resolution

int CDevSettings::ChannelCountOf(int section) const {
    // These are the array sizes fixed in Init, not the channels usable at the current sample rate,
    // which GetChannelCount reports. The spare output block is left out.
    switch (section) {
        case SECTION_INPUT: return nIn_;
        case SECTION_PLAYBACK: return nPb_;
        case SECTION_OUTPUT: return nOut_;
        default: return 0;
    }
}

// Turns an address into the record that holds its value, or null when any part is out of range, so
// callers need only test the result. The pointer refers to the model's own arrays and must not be
// freed.
SettingRecord* CDevSettings::ResolveAddress(const ParamAddress* a) {
    if (a == nullptr) return nullptr;
    const int param = a->Param;
    const int channel = a->Channel;
    switch (a->Kind) {
        case KIND_GLOBAL:
            return param >= 0 && param < kGlobalParamCount
                       ? &globals_[static_cast<std::size_t>(param)]
                       : nullptr;
        case KIND_CHANNEL: {
            if (param < 0 || param >= kChannelParamCount || channel < 0) return nullptr;
            if (channel >= ChannelCountOf(a->Section)) return nullptr;
            return ChannelRecord(a->Section, channel, param);
        }
        case KIND_CROSSPOINT: {
            if (matrix_ == nullptr || channel < 0 || param < 0 || param >= kCrosspointParamCount)
                return nullptr;
            int column = 0;
            int row = a->Row;
            switch (a->Section) {
                // An output's own cell sits in the last column, and the address's Row is ignored.
                // With 8 inputs and 8 playbacks, output 3 is row 5, column 16.
                case SECTION_OUTPUT:
                    if (channel >= nOut_) return nullptr;
                    row = channel + 2;
                    column = nIn_ + nPb_;
                    break;
                case SECTION_PLAYBACK:
                    if (channel >= nPb_) return nullptr;
                    column = nIn_ + channel;
                    break;
                case SECTION_INPUT:
                    // Channels of the input section may run on into the playback columns: with 8
                    // inputs, channel 10 is the column of playback 2.
                    if (channel >= nIn_ + nPb_) return nullptr;
                    column = channel;
                    break;
                default: return nullptr;
            }
            // Rows 0 and 1 come before the outputs' rows, so the last valid row is nOut_ + 1,
            // which is MatrixRows() - 1.
            if (row < 0 || row > nOut_ + 1) return nullptr;
            return CellRecord(column, row, param);
        }
        default: return nullptr;
    }
}

// Checks neither channel nor row, because the descriptor depends only on kind, section and
// parameter. It therefore also answers for a channel the device does not have, where
// ResolveAddress gives null.
const ParamDescriptor* CDevSettings::GetDescriptor(const ParamAddress* a) const {
    if (a == nullptr) return nullptr;
    switch (a->Kind) {
        case KIND_CROSSPOINT:
            return a->Param >= 0 && a->Param < kCrosspointParamCount
                       ? &CROSSPOINT_PARAM_TABLE[a->Param]
                       : nullptr;
        case KIND_GLOBAL:
            return a->Param >= 0 && a->Param < kGlobalParamCount
                       ? &globalDescriptors_[static_cast<std::size_t>(a->Param)]
                       : nullptr;
        case KIND_CHANNEL:
            if (a->Param < 0 || a->Param >= kChannelParamCount || a->Section > SECTION_OUTPUT)
                return nullptr;
            return &channelDescriptors_[a->Section][static_cast<std::size_t>(a->Param)];
        default: return nullptr;
    }
}

// Gives the index of the first of a cell's three records and checks no range, so the caller must
// pass valid numbers. With 8 inputs and 8 playbacks a row is 17 cells wide: playback 2 in row 4
// gives 3 * (68 + 10) = 234, and output 3 gives 3 * (85 + 16) = 303.
int CDevSettings::GetCellIndex(int channel, int section, int row) const {
    const int width = MatrixColumns();
    switch (section) {
        case SECTION_OUTPUT: return 3 * ((channel + 2) * width + nIn_ + nPb_);
        case SECTION_PLAYBACK: return 3 * (row * width + nIn_ + channel);
        default: return 3 * (row * width + channel);
    }
}

// Finds a record by plain numbers. The step of 50 has to equal kChannelParamCount, with which Init
// lays out the blocks; a change of one without the other would make every channel after the first
// read wrong records.
SettingRecord* CDevSettings::ChannelRecord(int section, int channel, int param) {
    if (param < 0 || param >= kChannelParamCount || channel < 0) return nullptr;
    switch (section) {
        case SECTION_INPUT:
            return channel < nIn_ ? &inputs_[static_cast<std::size_t>(channel) * 50 + param]
                                  : nullptr;
        case SECTION_PLAYBACK:
            return channel < nPb_ ? &playbacks_[static_cast<std::size_t>(channel) * 50 + param]
                                  : nullptr;
        // Before Init nOut_ is 0 and channel 0 passes the <= test, so this case must also check
        // the pointer. The other two sections already fail on their count.
        case SECTION_OUTPUT:
            // The spare block behind the last output is reachable here but not by address.
            return channel <= nOut_ && outputs_
                       ? &outputs_[static_cast<std::size_t>(channel) * 50 + param]
                       : nullptr;
        default: return nullptr;
    }
}

SettingRecord* CDevSettings::GlobalRecord(int param) {
    return param >= 0 && param < kGlobalParamCount ? &globals_[static_cast<std::size_t>(param)]
                                                   : nullptr;
}

// Takes a raw matrix column and row, with playbacks starting at column nIn_ and the outputs' own
// cells in the last column. Null before Init and for anything outside the matrix.
SettingRecord* CDevSettings::CellRecord(int column, int row, int param) {
    if (!matrix_ || column < 0 || column >= MatrixColumns() || row < 0 || row >= MatrixRows() ||
        param < 0 || param > 2)
        return nullptr;
    return &matrix_[(static_cast<std::size_t>(row) * MatrixColumns() + column) * 3 + param];
}

bool CDevSettings::IsStereo(int channel, int section) const {
    // ChannelRecord is not const, but the record is only read here, so the cast changes nothing in
    // the model.
    auto* self = const_cast<CDevSettings*>(this);
    const SettingRecord* r = nullptr;
    switch (section) {
        case SECTION_INPUT:
            // Input numbers from nIn_ upward mean playbacks, the same numbering that
            // ResolveAddress accepts for crosspoints.
            r = channel < nIn_ ? self->ChannelRecord(SECTION_INPUT, channel, CP_STEREO)
                               : self->ChannelRecord(SECTION_PLAYBACK, channel - nIn_, CP_STEREO);
            break;
        case SECTION_PLAYBACK: r = self->ChannelRecord(SECTION_PLAYBACK, channel, CP_STEREO); break;
        case SECTION_OUTPUT:
            // An unassigned output never needs to be made stereo.
            if (channel < 0 || channel >= nOut_) return true;
            r = self->ChannelRecord(SECTION_OUTPUT, channel, CP_STEREO);
            break;
        default: return false;
    }
    // A channel without a record counts as mono. Switches are stored as floats, hence the
    // comparison with 0.5.
    return r != nullptr && r->Get() > 0.5f;
}

// Maps a client to its slot for change flags and dirty words. Registered clients use 0..19 and
// remotes the slots from 20 on, so id 1 gives slot 20. Remote ids are settled by arithmetic and
// never looked up in the table. An unknown client gets kNoSlot, which is negative.
int CDevSettings::GetClientSlot(ClientId clientId) const {
    if (clientId == CLIENT_ID_NONE) return kNoSlot;
    if (clientId >= 1 && clientId <= kLastRemoteClientId) return static_cast<int>(clientId) + 19;
    for (int i = 0; i < kRegisteredClientMax; ++i) {
        if (clientIds_[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == clientId)
            return i;
    }
    return kNoSlot;
}

// ---------------------------------------------------------------------------------------------
// Clients and dirty words

int CDevSettings::RegisterClient(ClientId clientId, int value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int i = 0; i < kRegisteredClientMax; ++i) {
        auto& id = clientIds_[static_cast<std::size_t>(i)];
        if (id.load(std::memory_order_relaxed) != 0) continue;
        // The value is written before the id is published with release order, so whoever sees the
        // id also sees its value.
        clientValues_[static_cast<std::size_t>(i)] = value;
        id.store(clientId, std::memory_order_release);
        // A new client starts out dirty, so its first poll makes it read the whole model. An id
        // registered twice takes two slots, and each UnregisterClient frees one of them.
        dirty_[static_cast<std::size_t>(i)].store(1, std::memory_order_release);
        return 1;
    }
    return 0;
}

int CDevSettings::UnregisterClient(ClientId clientId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int i = 0; i < kRegisteredClientMax; ++i) {
        auto& id = clientIds_[static_cast<std::size_t>(i)];
        // 0 marks a free slot, so a request for id 0 must not match one.
        if (clientId == 0 || id.load(std::memory_order_relaxed) != clientId) continue;
        id.store(0, std::memory_order_release);
        clientValues_[static_cast<std::size_t>(i)] = 0;
        return 1;
    }
    return 0;
}

// Reads and clears a client's dirty word in one atomic exchange, so a change arriving in between
// stays marked for the next poll. With second set it takes the layout word instead. An unknown
// client gets 1 and so treats everything as changed.
int CDevSettings::TakeClientDirty(ClientId clientId, int viewFlag, int second) {
    const int slot = GetClientSlot(clientId);
    if (slot < 0) return 1;
    if (second != 0) {
        return dirty_[static_cast<std::size_t>(DW_LAYOUT_FIRST + slot)].exchange(
            0, std::memory_order_acq_rel);
    }
    const int value = dirty_[static_cast<std::size_t>(slot)].exchange(0, std::memory_order_acq_rel);
    // Only a registered view that passes viewFlag proves that the program is in the foreground;
    // polls by remotes leave the count running.
    if (slot < kRegisteredClientMax && viewFlag != 0) {
        backgroundTicks_.store(0, std::memory_order_relaxed);
    }
    return value;
}

int CDevSettings::CountClients(int value) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int n = 0;
    for (int i = 0; i < kRegisteredClientMax; ++i) {
        if (clientIds_[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == 0) continue;
        // A negative value counts every registered client, otherwise only those registered with
        // exactly that value.
        if (value < 0 || clientValues_[static_cast<std::size_t>(i)] == value) ++n;
    }
    return n;
}

// Both ends are included. The word at exceptIndex is left as it was; the default of -1 leaves out
// none.
void CDevSettings::SetDirtyRange(int first, int last, int exceptIndex) {
    for (int i = first; i <= last; ++i) {
        if (i != exceptIndex)
            dirty_[static_cast<std::size_t>(i)].store(1, std::memory_order_release);
    }
}

// Words 52 to 59 are marked in either case, words 30 to 51 only when fixedOnly is 0.
void CDevSettings::MarkViewsDirty(int fixedOnly) {
    SetDirtyRange(52, 59);
    if (fixedOnly == 0) SetDirtyRange(30, 51);
}

int CDevSettings::TakeModifiedFlag(int clear) {
    return clear != 0 ? dirty_[DW_MODIFIED].exchange(0) : dirty_[DW_MODIFIED].load();
}

int CDevSettings::TakePendingKeyCode(int clear) {
    // Without clear the code stays and the next call returns it again; with clear a single caller
    // gets it and later ones see -1.
    return clear != 0 ? dirty_[DW_PENDING_KEY].exchange(-1) : dirty_[DW_PENDING_KEY].load();
}

int CDevSettings::PeekDirtyWord(int index) const {
    if (index < 0 || index >= kDirtyWordCount) return 0;
    return dirty_[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
}

int CDevSettings::IsChangedFor(const ParamAddress* address, ClientId clientId) {
    const SettingRecord* r = ResolveAddress(address);
    const int slot = GetClientSlot(clientId);
    // An unknown client is told "not changed" here, the opposite of what TakeClientDirty answers.
    if (r == nullptr || slot < 0) return 0;
    return r->IsChangedFor(slot) ? 1 : 0;
}

int CDevSettings::GetDefaultValue(const ParamAddress* address, float* out) {
    const SettingRecord* r = ResolveAddress(address);
    if (r == nullptr || r->Descriptor == nullptr || out == nullptr) return 0;
    *out = r->Descriptor->Default;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Accessors

int CDevSettings::CopyDeviceName(char* out, int size) const {
    // Also 0 while the name is still empty, as before Init; out is then left untouched.
    if (out == nullptr || size <= 0 || deviceName_[0] == '\0') return 0;
    sv::CopyText(out, static_cast<std::size_t>(size), deviceName_);
    return 1;
}

void CDevSettings::WriteInfoLines(char* buf, int size, const char* const* lines, int count) {
    if (buf == nullptr || size <= 0) return;
    constexpr int kLineRoom = 50;
    int pos = 0;
    buf[0] = '\0';
    for (int i = 0; i < count; ++i) {
        // With a size of 200 a new line starts only while pos is below 150. A buffer of 50 or less
        // gets just the terminator.
        if (pos >= size - kLineRoom) break;
        const int n =
            std::snprintf(buf + pos, static_cast<std::size_t>(size - pos), "%s\n", lines[i]);
        if (n < 0) break;
        // snprintf returns the length it wanted to write, which can exceed the room left. Limiting
        // pos keeps it inside the buffer and makes the test above end the loop.
        pos = std::min(pos + n, size - 1);
    }
}

int CDevSettings::GetDevicePath(char* out) {
    return device_ ? CardIOGetDevicePath(device_.get(), out) : 0;
}

float CDevSettings::GetGlobal(int index) const {
    return index >= 0 && index < kGlobalParamCount ? globals_[static_cast<std::size_t>(index)].Get()
                                                   : 0.0f;
}

int CDevSettings::GetGlobalInt(int index) const {
    return IntPart(GetGlobal(index));
}

int CDevSettings::GetActiveMainOutput() const {
    // A negative channel means that no second main output is assigned. In that case, or with
    // speaker B not selected, the first main output applies.
    if (GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f && GetGlobal(GP_SPEAKER_B_SELECT) > 0.5f)
        return GetGlobalInt(GP_MAIN_B_CHANNEL);
    return GetGlobalInt(GP_MAIN_CHANNEL);
}

int CDevSettings::GetMonitorOutput() const {
    // 0 means that cueing goes to the active main output. A value of 3 reads the third Phones
    // global, GP_PHONES_1_CHAN + 2.
    if (GetGlobal(GP_CUE_TO_CHANNEL) > 0.5f) {
        // "CueToChannel" is kept within 0..4, so this names one of the four Phones globals.
        const int n = std::clamp(GetGlobalInt(GP_CUE_TO_CHANNEL), 1, 4);
        return GetGlobalInt(GP_PHONES_1_CHAN + n - 1);
    }
    return GetActiveMainOutput();
}

int CDevSettings::GetSampleRateIndex(int poll) {
    // Without a device the answer is 1, the value sampleRateIndex_ also starts with. A poll asks
    // the device directly but does not update the stored index.
    if (!device_) return 1;
    if (poll != 0) return CardIOGetSampleRateIndex(device_.get());
    return sampleRateIndex_;
}

int CDevSettings::GetSpeedMode() const {
    // Three rates share a speed mode: indices 0 to 2 give 0, 3 to 5 give 1, and 6 or more give 2.
    return std::clamp(sampleRateIndex_ / 3, 0, 2);
}

int CDevSettings::GetChannelCount(int section) const {
    return g_DeviceTypeInfo.GetChannelCount(deviceType_, section, sampleRateIndex_);
}

int CDevSettings::GetChannelRanges(int section, ChannelRange* out, int force) {
    return device_ ? CardIOGetChannelRanges(device_.get(), section, out, force) : 0;
}

bool CDevSettings::IsChannelInActiveRange(int section, int channel, int force) {
    if (channel < 0 || channel >= ChannelCountOf(section)) return false;
    const SettingRecord* hide = ChannelRecord(section, channel, CP_HIDE_STATE);
    // With force set, a hidden channel is not turned away; force is also passed on to the range
    // query.
    if (force == 0 && hide != nullptr && hide->Get() >= 0.5f) return false;
    ChannelRange ranges[64];
    const int n = std::clamp(GetChannelRanges(section, ranges, force), 0, 64);
    // No known restriction: every channel of the section is usable.
    if (n == 0) return true;
    for (int i = 0; i < n; ++i) {
        // The end is exclusive: a range with first 0 and end 8 covers channels 0 to 7.
        if (channel >= ranges[i].first && channel < ranges[i].end) return true;
    }
    return false;
}

// Goes from the user's hidden state and the device's ranges to the type's channels at the current
// rate and then to its features. When capabilityBit holds several bits, one match is enough.
bool CDevSettings::IsChannelAvailable(int section, int channel, int capabilityBit) {
    if (!IsChannelInActiveRange(section, channel, 0)) return false;
    if (g_DeviceTypeInfo.ChannelExists(deviceType_, section, sampleRateIndex_, channel) == 0)
        return false;
    return (g_DeviceTypeInfo.GetChannelFeatures(deviceType_, section, channel, variant_) &
            capabilityBit) != 0;
}

bool CDevSettings::HasCurrentFirmware() const {
    // Type 4 compares with >=, the others with >, so type 6 needs at least 25. While the version
    // is still 0 each listed type fails; types not listed always pass.
    switch (deviceType_) {
        case 4: return firmwareVersion_ >= 160;
        case 6: return firmwareVersion_ > 24;
        case 10: return firmwareVersion_ > 7;
        case 7: return firmwareVersion_ > 23;
        case 8: return firmwareVersion_ > 35;
        default: return true;
    }
}

int CDevSettings::DispatchProgramKey(int code) {
    if (code < 115 || code > 119) return 0;
    if (g_DisableInputViews.load(std::memory_order_relaxed) != 0) return 0;
    // Codes 115 to 119 become functions 7 to 11, so 117 runs function 9.
    return ExecuteProgramKey(code - 115 + 7, 1);
}

const std::uint8_t* CDevSettings::GetMirrorGroup(int output) const {
    if (output < 0 || output >= kMaxChannels) return nullptr;
    // Group numbers start at 1 and 0 means no group, so group 1 uses row 0. The returned row ends
    // with a zero and belongs to the model.
    const int group = mirrorGroupOf_[output];
    if (group < 1 || group > kMirrorGroupCount) return nullptr;
    return mirrorMembers_[group - 1];
}

int CDevSettings::GetDeviceInputByte(int channel, int section, int which) const {
    // 127 is the answer whenever there is no reported byte: feature bit 0x8 missing, arguments out
    // of range, or the playback section.
    if ((featureFlags_ & 0x8) == 0 || which < 0 || which > 1 || channel < 0 ||
        channel >= kMaxChannels)
        return 127;
    if (section == SECTION_INPUT) return deviceInputBytes_[which][channel];
    // Outputs fill the second half of the table, so output 5 is at index 205.
    if (section == SECTION_OUTPUT) return deviceInputBytes_[which][kMaxChannels + channel];
    return 127;
}

int CDevSettings::CopySnapshotName(int index, char* dst, int dstSize, int which) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index < 0 || index >= kSnapshotCount || which < 0 || which > 1 || dst == nullptr ||
        dstSize <= 0)
        return 0;
    const char* name = snapshotNames_[which][index];
    // Returns 1 only when the text differs, so a view can skip redrawing. dst is read first and
    // must already hold a terminated string.
    if (std::strncmp(dst, name, static_cast<std::size_t>(dstSize)) == 0) return 0;
    sv::CopyText(dst, static_cast<std::size_t>(dstSize), name);
    return 1;
}

void CDevSettings::SetDeviceStatusWord(int section, int channel, std::uint32_t bits) {
    if (section < 0 || section > 2 || channel < 0 || channel >= kMaxChannels) return;
    // Relaxed order is enough, because the word stands alone and announces no other data.
    deviceStatus_[static_cast<std::size_t>(section)][static_cast<std::size_t>(channel)].store(
        bits, std::memory_order_relaxed);
}

float CDevSettings::GetRoomTable(int which, int algorithm) const {
    // An algorithm number outside the table uses the nearest end: -1 reads entry 0, and 20 reads
    // entry 14.
    const int a = std::clamp(algorithm, 0, kRoomTableSize - 1);
    return which == 0 ? roomScale_[a] : roomHighCut_[a];
}
