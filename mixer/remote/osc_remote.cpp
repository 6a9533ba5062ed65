// The OSC remote: opening, the bank of strips, the selection, and the dispatch of received
// messages. The feedback cycle is in osc_feedback.cpp, the address tables in
// osc_address_tables.cpp.

#include "remote/osc_remote.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "model/dev_settings.h"
#include "remote/osc_packet.h"

namespace {

// The model's lock for GUI-thread work, when there is a model.
std::unique_lock<std::recursive_mutex> LockModel(CDevSettings* model) {
    // A default-constructed unique_lock owns no mutex, so callers can write the same line for a
    // slot without a model.
    if (model == nullptr) return {};
    // The mutex is recursive: an operation here may be reached from GUI code that already holds
    // it, and takes it again without deadlock.
    return std::unique_lock<std::recursive_mutex>(model->ModelMutex());
}

// Received values count only inside 0..1; NaN fails both tests.
bool InUnitRange(float x) {
    return x >= 0.0f && x <= 1.0f;
}

}  // namespace

COscRemote::COscRemote() {
    ClearMeters();
}

COscRemote::~COscRemote() = default;

void COscRemote::ClearMeters() {
    for (Meter& m : meters_)
        m.Level = kOscNoLevelDb;
}

// Works in two locked steps around the closing of the old connection: first the new identity and
// settings are stored, then the ring is emptied and, for a usable slot, the connection opened.
// Bus, bank start and submix are left alone, so a selection made while closed takes effect in the
// Remap at the end.
int COscRemote::Open(int open, const OscRemoteSettings& settings, CDevSettings* owner,
                     int remoteIndex) {
    // Only an OSC slot index (1, 3, 5, 7) opens.
    const bool validIndex = remoteIndex >= 1 && remoteIndex <= 7 && remoteIndex % 2 == 1;
    {
        auto lock = LockModel(owner);
        remoteIndex_ = validIndex ? remoteIndex : -1;
        owner_ = owner;
        sendLevel_ = settings.SendLevel;
        peakHold_ = settings.LevelHold;
        // Halving the odd index numbers the slots from zero: 1, 3, 5, 7 give 0, 1, 2, 3.
        clientId_ = validIndex ? OscRemoteClientId(remoteIndex / 2) : CLIENT_ID_NONE;
    }
    connection_.Close();
    auto lock = LockModel(owner);
    // Moving the read index up to the write index discards what is still queued, so writes meant
    // for the previous model or connection are not applied to this one. The read index otherwise
    // belongs to the tick; the model's lock keeps a cycle out while it is set here.
    readIndex_.store(writeIndex_.load(std::memory_order_acquire), std::memory_order_release);
    // Closing, a bad index and a missing model all end here and also return 1; the result does not
    // tell whether a connection was opened.
    if (open == 0 || !validIndex || owner == nullptr) return 1;
    for (auto& page : cache_)
        page.fill(CacheEntry{});
    bundleLength_ = 0;
    silentTicks_ = 0;
    // The host name is looked up here, on the GUI thread; the tick only waits for this call
    // (it skips its ticks while the model is locked).
    connection_.Open(this, settings);
    Remap(-1);
    // Needs no change flag of its own: Remap has just set pageChanged_.
    page_ = 0;
    return 1;
}

void COscRemote::Rebank() {
    auto lock = LockModel(owner_);
    Remap(-1);
}

// Lists the channels this remote may use on the current bus, lays the bank of 8 as a window over
// that list, and forces a resend. bankStart_ is a position in this list, not a channel number.
// Callers may leave bankStart_ and track_ out of range, since both are clamped here, and must hold
// the model's lock.
void COscRemote::Remap(int channel) {
    if (owner_ == nullptr) return;
    pflMode_ = owner_->GetGlobalInt(GP_PFL_MODE) > 0 ? 1 : 0;

    std::array<std::int16_t, kMaxChannels> list{};
    int count = 0;
    // The cap at kMaxChannels keeps count inside the fixed-size list.
    const int maxChannels = std::min(owner_->GetMaxChannelCount(bus_), kMaxChannels);
    for (int c = 0; c < maxChannels;) {
        if (owner_->IsChannelAvailableToRemote(remoteIndex_, bus_, c))
            list[static_cast<std::size_t>(count++)] = static_cast<std::int16_t>(c);
        // A stereo pair takes one strip, listed under its first channel; the second channel is
        // skipped and cannot be found by number below.
        c += owner_->IsStereo(c, bus_) ? 2 : 1;
    }
    if (channel >= 0) {
        for (int i = 0; i < count; ++i) {
            if (list[static_cast<std::size_t>(i)] != channel) continue;
            bankStart_ = i;
            // Near the end of the list the channel cannot be the first strip, so the track points
            // at it instead. With 20 listed channels and i = 15, the bank start is clamped to 12
            // and track_ becomes 3, which is position 15 again. A channel that is not listed
            // leaves bank and track as they were.
            track_ = std::max(0, i + kOscBankSize - count);
            break;
        }
    }
    // The outer max matters for lists shorter than a bank, where count - kOscBankSize is negative:
    // the bank then starts at 0 and the remaining strips get channel -1.
    bankStart_ = std::max(0, std::min(bankStart_, count - kOscBankSize));
    for (int s = 0; s < kOscBankSize; ++s) {
        const int i = bankStart_ + s;
        BankSlot& slot = bank_[static_cast<std::size_t>(s)];
        slot.Channel = i < count ? list[static_cast<std::size_t>(i)] : std::int16_t{-1};
        slot.Stereo = slot.Channel >= 0 && owner_->IsStereo(slot.Channel, bus_) ? 1 : 0;
    }
    // Empty strips sit at the end of the bank, so walking back finds the last one in use; with
    // none in use the track rests on strip 0.
    int last = kOscBankSize - 1;
    while (last > 0 && bank_[static_cast<std::size_t>(last)].Channel < 0)
        --last;
    track_ = std::clamp(track_, 0, last);
    bank_[kOscMainSlot].Channel = static_cast<std::int16_t>(owner_->GetGlobalInt(GP_MAIN_CHANNEL));
    bank_[kOscMainSlot].Stereo = 1;
    // The strips may now stand for other channels, so values sent and levels gathered for the old
    // ones no longer apply.
    pageChanged_ = 1;
    ClearMeters();
}

int COscRemote::GetSelection(RemoteSelection* out) {
    if (out == nullptr) return 0;
    auto lock = LockModel(owner_);
    out->Connected = connection_.GetSocketsUp();
    out->Bus = bus_;
    out->BankStart = bankStart_;
    out->Submix = submix_;
    return 1;
}

// Takes each field on its own: one that is out of range is skipped while the others still count,
// and the result is 1 even when nothing was taken.
int COscRemote::SetSelection(const RemoteSelection* in, int keepBank) {
    if (in == nullptr) return 0;
    auto lock = LockModel(owner_);
    // A selection comes from a state file or a view: only values that can name a bus, a bank
    // start and a submix of this device are taken.
    const int outputs = owner_ != nullptr ? owner_->OutputCount() : kMaxChannels;
    // Submix 0 is the state the trim command toggles; other values are an output number plus 2, so
    // 1 names nothing. With 12 outputs, 2..13 are accepted.
    const bool submixOk = in->Submix == 0 || (in->Submix >= 2 && in->Submix < outputs + 2);
    if (submixOk && in->Submix != submix_) {
        // Saved so that the trim command can return to it. The test above has ruled out that
        // submix_ is already 0, so 0 is not saved as the place to return to.
        if (in->Submix == 0) savedSubmix_ = submix_;
        submix_ = in->Submix;
    }
    if (keepBank == 0) {
        if (in->Bus >= SECTION_INPUT && in->Bus <= SECTION_OUTPUT) bus_ = in->Bus;
        if (in->BankStart >= 0 && in->BankStart < kMaxChannels) bankStart_ = in->BankStart;
    }
    // A slot that only receives still applies input to its bank: it follows the selection too.
    if (connection_.GetSocketsUp() > 0) Remap(-1);
    return 1;
}

int COscRemote::EntryChannel(int page, int row) const {
    int count = 0;
    // Page 0 has no table of its own and borrows the rows of page 1.
    const OscAddressEntry* rows = OscPageTable(page == 0 ? 1 : page, &count);
    if (rows == nullptr || row < 0 || row >= count) return -1;
    const OscAddressEntry& e = rows[row];
    // These pages show one channel, the selected strip, and BankSlot there means left or right.
    // For a stereo strip on channel 4 a right-hand row gives 5; on a mono strip both kinds of row
    // give the same channel.
    if (page >= 2 && page <= 4) {
        const BankSlot& slot = bank_[static_cast<std::size_t>(std::clamp(track_, 0, 7))];
        if (slot.Channel < 0) return -1;
        return slot.Channel + (slot.Stereo != 0 && e.BankSlot > 0 ? 1 : 0);
    }
    if (e.BankSlot < 0 || e.BankSlot >= kOscBankSlots) return -1;
    return bank_[static_cast<std::size_t>(e.BankSlot)].Channel;
}

int COscRemote::BankChannel(int slot) const {
    return slot >= 0 && slot < kOscBankSlots ? bank_[static_cast<std::size_t>(slot)].Channel : -1;
}

int COscRemote::BankStereo(int slot) const {
    return slot >= 0 && slot < kOscBankSlots ? bank_[static_cast<std::size_t>(slot)].Stereo : 0;
}

int COscRemote::PendingCount() const {
    const int w = writeIndex_.load(std::memory_order_acquire);
    const int r = readIndex_.load(std::memory_order_acquire);
    // Adding the ring size keeps the difference positive after a wrap: write index 3 and read
    // index 1020 give 7 waiting entries.
    return (w - r + kOscRingSize) % kOscRingSize;
}

// The channel may be -1 for an empty strip, and the submix is the one selected at the time of the
// call; a later change of submix does not alter an address already built.
ParamAddress COscRemote::RowAddress(int page, int row, const OscAddressEntry& e) const {
    ParamAddress a;
    a.Channel = EntryChannel(page, row);
    // The main strip holds an output channel whichever bus the other strips show, so its section
    // must not follow bus_.
    a.Section =
        static_cast<std::uint8_t>(page == 1 && e.BankSlot == kOscMainSlot ? SECTION_OUTPUT : bus_);
    a.Kind = static_cast<std::uint8_t>(e.Kind);
    a.Param = e.Param;
    a.Query = static_cast<std::int8_t>(e.Query);
    a.Row = submix_;
    return a;
}

// Works on a copy, so the caller's address keeps naming the solo key. Channel, section and submix
// row pass through unchanged.
ParamAddress COscRemote::ModelAddress(ParamAddress a) const {
    if (pflMode_ != 0 && a.Kind == KIND_CROSSPOINT && a.Param == XP_GROUP_FLAGS &&
        a.Query == GB_SOLO) {
        a.Kind = KIND_CHANNEL;
        a.Param = CP_PF_LISTEN;
    }
    return a;
}

COscRemote::CacheEntry* COscRemote::Cache(int page, int row) {
    if (page < 0 || page >= kOscCachePages || row < 0 || row >= kOscCacheRows) return nullptr;
    return &cache_[static_cast<std::size_t>(page)][static_cast<std::size_t>(row)];
}

// ---------------------------------------------------------------------------------------------
// Dispatch (GUI thread)

void COscRemote::Dispatch(const void* data, int length) {
    if (owner_ == nullptr || data == nullptr || length <= 0) return;
    // Held for the whole datagram, so a tick cannot run between two of its messages and see a
    // half-applied bundle.
    auto lock = LockModel(owner_);
    OscReadDatagram(static_cast<const std::uint8_t*>(data), length,
                    [&](const OscMessageView& m) { HandleAddress(m.Address, m.X); });
}

// Splits addresses into two forms. A slash and one digit, alone or followed by a slash, selects a
// page, and what follows is looked up there; everything else is a pageless command. "/12" has no
// slash after its first digit and so counts as pageless.
void COscRemote::HandleAddress(const char* address, float x) {
    if (address[0] != '/') return;
    const std::size_t length = std::strlen(address);
    const bool pageForm = length == 2 || (length > 2 && address[2] == '/');
    if (pageForm && address[1] >= '0' && address[1] <= '9') {
        const int digit = address[1] - '0';
        // The page stays selected after the message, even when the name turns out to be unknown. A
        // repeated digit does not trigger another resend.
        if (digit != page_) {
            page_ = digit;
            pageChanged_ = 1;
        }
        if (length < 3) return;
        // Slash, digit, slash, name: the name is looked up on the (new) current page.
        int count = 0;
        // Page 4 is only sent and the remaining digits have no rows, so 0 is asked for, which
        // yields an empty table.
        const OscAddressEntry* rows = OscPageTable(page_ >= 1 && page_ <= 3 ? page_ : 0, &count);
        for (int row = 0; row < count; ++row) {
            if (std::strcmp(rows[row].Name, address + 3) != 0) continue;
            if (rows[row].Kind >= OSC_KIND_CHANNEL)
                QueueParameter(page_, row, rows[row], x);
            else if (x > 0.5f)
                RunCommand(rows[row].Param, x);
            return;
        }
        return;
    }
    int count = 0;
    const OscAddressEntry* rows = OscPageTable(-1, &count);
    for (int row = 0; row < count; ++row) {
        // No press threshold here: these rows can carry a number in x, such as an output or
        // channel, for which 0 is a proper value.
        if (std::strcmp(rows[row].Name, address + 1) == 0) RunCommand(rows[row].Param, x);
    }
}

bool COscRemote::Publish(const RingEntry& entry) {
    // Relaxed is enough for an index that only this thread publishes.
    const int w = writeIndex_.load(std::memory_order_relaxed);
    const int next = (w + 1) % kOscRingSize;
    // A full ring keeps what it holds: the newest entry is dropped, and the write index never
    // catches up with the read index.
    if (next == readIndex_.load(std::memory_order_acquire)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    ring_[static_cast<std::size_t>(w)] = entry;
    // Release comes after the entry is written, so a tick that sees the new index also sees the
    // complete entry.
    writeIndex_.store(next, std::memory_order_release);
    return true;
}

// Turns a received 0..1 position into a model value and queues it; the model itself is written
// later by the tick. A row whose value cannot be converted is dropped silently.
void COscRemote::QueueParameter(int page, int row, const OscAddressEntry& e, float x) {
    if (CacheEntry* c = Cache(page, row)) c->HoldOff = kOscHoldOffTicks;
    RingEntry entry;
    entry.Address = RowAddress(page, row, e);
    const ParamAddress& a = entry.Address;
    // Page 1 on the output bus: a solo key picks the strip's output as the submix.
    if (page == 1 && bus_ == SECTION_OUTPUT && e.Kind == OSC_KIND_CROSSPOINT &&
        e.Param == XP_GROUP_FLAGS && e.Query == GB_SOLO && a.Channel >= 0) {
        submix_ = a.Channel + 2;
        Remap(-1);
    }
    if (!InUnitRange(x)) return;
    const ParamDescriptor* d = owner_->GetDescriptor(&a);
    float v = 0.0f;
    switch (e.ValueType) {
        case OSC_VALUE_LINEAR:
            if (d == nullptr) return;
            // With Min -20, Max 20 and Step 0.5, x = 0.51 gives 0.4, which rounds to 0.5. Steps
            // are counted from zero, not from Min.
            v = d->Min + x * (d->Max - d->Min);
            if (d->Step > 0.0f) v = std::round(v / d->Step) * d->Step;
            break;
        case OSC_VALUE_FADER: v = OscFaderPositionToDb(x); break;
        case OSC_VALUE_LOG:
            // Written as negated comparisons so that NaN limits are refused as well; the ratio and
            // the power below need both limits positive.
            if (d == nullptr || !(d->Min > 0.0f) || !(d->Max > 0.0f)) return;
            // Equal moves multiply by equal factors: from 20 to 20000, x = 0.5 gives about 632,
            // not 10010.
            v = d->Min * std::pow(d->Max / d->Min, x);
            break;
        case OSC_VALUE_SWITCH: v = x > 0.5f ? 1.0f : 0.0f; break;
        case OSC_VALUE_TOGGLE: {
            // A key flips what the tick will write: with PFL mode on, a solo key's listen.
            ParamAddress read = ModelAddress(a);
            float current = 0.0f;
            if (!(x > 0.5f) || owner_->GetParam(&read, &current, clientId_) != 1) return;
            v = current <= 0.5f ? 1.0f : 0.0f;
            break;
        }
        default: return;
    }
    if (!std::isfinite(v)) return;
    entry.Value = v;
    Publish(entry);
}

// On the strip pages the bank moves under the selection: the bank start and the track shift in
// opposite directions, so bank 4 with track 3 becomes bank 5 with track 2, still position 7. On
// the other pages the track itself moves, and the bank follows only when the track runs off its
// end. Remap then clamps the result.
void COscRemote::StepTrack(int forward) {
    const bool bankPage = page_ <= 1;
    if (forward != 0) {
        if (bankPage) {
            ++bankStart_;
            track_ = std::max(0, track_ - 1);
        } else if (++track_ >= bankSize_) {
            ++bankStart_;
            track_ = kOscBankSize - 1;
        }
    } else {
        if (bankPage) {
            --bankStart_;
            track_ = std::min(kOscBankSize - 1, track_ + 1);
        } else if (--track_ < 0) {
            --bankStart_;
            track_ = 0;
        }
    }
    Remap(-1);
}

void COscRemote::RunCommand(int command, float x) {
    switch (command) {
        case OSC_CMD_BUS_INPUT:
        case OSC_CMD_BUS_PLAYBACK:
        case OSC_CMD_BUS_OUTPUT:
            // The bus commands are numbered like the sections, so the command serves directly as
            // the bus; renumbering either would break this.
            bus_ = command;
            Remap(-1);
            break;
        case OSC_CMD_TRACK_NEXT: StepTrack(1); break;
        case OSC_CMD_TRACK_PREV: StepTrack(0); break;
        case OSC_CMD_BANK_NEXT:
        case OSC_CMD_BANK_PREV:
            // May overshoot either end; Remap pulls it back. With 20 listed channels, going on
            // from 8 gives 16, clamped to 12, so the last bank stays full.
            bankStart_ += command == OSC_CMD_BANK_NEXT ? kOscBankSize : -kOscBankSize;
            Remap(-1);
            break;
        case OSC_CMD_CUE: {
            const int channel = bank_[static_cast<std::size_t>(std::clamp(track_, 0, 7))].Channel;
            // An empty strip has no output to cue; pressing it leaves the cue where it is.
            if (bus_ != SECTION_OUTPUT || channel < 0) break;
            ParamAddress cue;
            cue.Kind = KIND_GLOBAL;
            cue.Param = GP_CUE_CHANNEL;
            // Pressing cue on the channel that is already cued writes -1 instead of its number, so
            // the key works as a toggle.
            const float value = owner_->GetGlobalInt(GP_CUE_CHANNEL) == channel
                                    ? -1.0f
                                    : static_cast<float>(channel);
            owner_->SetParamByAddress(&cue, value, clientId_, 0);
            break;
        }
        case OSC_CMD_TRIM:
            if (submix_ == 0) {
                submix_ = savedSubmix_;
            } else {
                savedSubmix_ = submix_;
                submix_ = 0;
            }
            Remap(-1);
            break;
        case OSC_CMD_RECALL: {
            // Goes through the ring rather than running at once, and so takes its place behind the
            // parameter writes queued before it.
            RingEntry entry;
            entry.Command = OSC_CMD_RECALL;
            Publish(entry);
            break;
        }
        case OSC_CMD_UNDO: owner_->Undo(clientId_); break;
        case OSC_CMD_REDO: owner_->Redo(clientId_); break;
        case OSC_CMD_RECORD: owner_->RecorderTransport(1); break;
        case OSC_CMD_PLAY_PAUSE: owner_->RecorderTransport(2); break;
        case OSC_CMD_STOP: owner_->RecorderTransport(4); break;
        case OSC_CMD_SET_SUBMIX: SetSubmixFromSurface(x); break;
        case OSC_CMD_SET_BANK_START:
            // A channel number from the network: only one the device could have is looked up.
            Remap(x >= 0.0f && x < static_cast<float>(kMaxChannels) ? static_cast<int>(x) : -1);
            break;
        default:
            if (command >= OSC_CMD_SNAPSHOT_1 && command <= OSC_CMD_SNAPSHOT_8)
                owner_->RecallSnapshot(command - OSC_CMD_SNAPSHOT_1);
            // 21..24 and 28 are display rows: nothing to do.
            break;
    }
}

void COscRemote::SetSubmixFromSurface(float x) {
    // An output number from the network: NaN, infinities and numbers outside the device's
    // outputs are ignored before any conversion.
    if (!(x >= 0.0f && x < static_cast<float>(owner_->OutputCount()))) return;
    int c = static_cast<int>(x);
    // Clearing the lowest bit moves the right half of a stereo output to its left: 5 becomes 4,
    // stored as submix 6.
    if (owner_->IsStereo(c, SECTION_OUTPUT)) c &= ~1;
    // Selecting the current submix again returns early, which spares a rebuild and a full resend.
    if (c + 2 == submix_) return;
    submix_ = c + 2;
    Remap(-1);
}
