// The OSC remote's device-tick side: applying the queued writes, and the feedback of the current
// page (values, display texts, meters, heartbeat) packed into bundles.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "model/dev_settings.h"
#include "remote/osc_remote.h"

namespace {

// Eight bytes of "#bundle" with its NUL, then eight bytes of time tag, which AddMessage leaves at
// zero.
constexpr int kBundleHeader = 16;
// Compared with ">", so the heartbeat goes out on the 101st silent cycle in a row. Its own bytes
// then reset the count in the following cycle.
constexpr int kHeartbeatSilentTicks = 100;
// The counter runs from 0 to 50 inclusive, so recorder rows come round once in 51 cycles.
constexpr int kRecorderPeriod = 50;
// The counter takes the 31 values 0 to 30, and a meter is refreshed when it equals the meter's
// index. Because 31 is odd and meters run on alternate cycles, a given index meets a metering
// cycle once in 62 cycles.
constexpr int kMeterRefreshPeriod = 30;

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
int Pad4(int n) {
    return (n + 3) & ~3;
}

// OSC numbers are big-endian; shifting bytes out gives that order on any host and needs no
// alignment of p. The caller makes sure four bytes are free.
void PutBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Appends a NUL-terminated, NUL-padded string; false when it does not fit.
bool PutString(std::uint8_t* buffer, int capacity, int* length, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    // The NUL is counted before rounding, so a text of four characters takes eight bytes and an
    // empty one takes four.
    const int padded = Pad4(n + 1);
    // Tested before anything is written, so a refusal leaves both the buffer and the length as
    // they were.
    if (*length + padded > capacity) return false;
    // Zeroing the whole padded span first supplies the terminator and the padding, since the copy
    // below moves only the characters.
    std::memset(buffer + *length, 0, static_cast<std::size_t>(padded));
    std::memcpy(buffer + *length, text, static_cast<std::size_t>(n));
    *length += padded;
    return true;
}

// A tag other than 'f' is written as a string, so callers filter tags with IsArgumentTag first. A
// null string is sent as an empty one.
bool PutArgument(std::uint8_t* buffer, int* length, char tag, float f, const char* s) {
    if (tag == 'f') {
        if (*length + 4 > kOscMessageMax) return false;
        std::uint32_t bits;
        // Copies the bit pattern; reading the float through an integer pointer would be undefined
        // behaviour.
        std::memcpy(&bits, &f, sizeof(bits));
        PutBe32(buffer + *length, bits);
        *length += 4;
        return true;
    }
    return PutString(buffer, kOscMessageMax, length, s != nullptr ? s : "");
}

// A tag outside these two means "no argument": Cycle passes 'g' with "/1" to get a message whose
// tag string is "," alone.
bool IsArgumentTag(char tag) {
    return tag == 'f' || tag == 's';
}

// Levels at or below -65 show as "-oo"; above that, one decimal, so -12.34 gives "-12.3 dB".
void FormatDb(char* out, std::size_t size, float v) {
    if (v <= -65.0f)
        sv::CopyText(out, size, "-oo");
    else
        std::snprintf(out, size, "%1.1f dB", static_cast<double>(v));
}

}  // namespace

// Builds the message in a local buffer and appends it once complete, so a message that does not
// fit leaves no fragment in the bundle. A result of 1 means queued: the bytes leave with a later
// FlushBundle.
int COscRemote::AddMessage(const char* address, char tag1, float f1, const char* s1, char tag2,
                           float f2, const char* s2) {
    if (address == nullptr) return 0;
    const std::size_t addressLength = std::strlen(address);
    if (addressLength < 1 || addressLength > static_cast<std::size_t>(kOscAddressMax)) return 0;
    std::uint8_t message[kOscMessageMax];
    int length = 0;
    PutString(message, kOscMessageMax, &length, address);
    // Every message carries a type-tag string, "," alone when it has no arguments, as standard
    // OSC readers expect.
    char tags[4] = {',', 0, 0, 0};
    const bool first = IsArgumentTag(tag1);
    // The second argument counts only behind a valid first one, which keeps the tag string free of
    // gaps.
    const bool second = first && IsArgumentTag(tag2);
    if (first) tags[1] = tag1;
    if (second) tags[2] = tag2;
    if (!PutString(message, kOscMessageMax, &length, tags)) return 0;
    if (first && !PutArgument(message, &length, tag1, f1, s1)) return 0;
    if (second && !PutArgument(message, &length, tag2, f2, s2)) return 0;

    // When the waiting bundle and this message together exceed the limit, the bundle is sent first
    // and the message opens a new one. One cycle's feedback may therefore span several datagrams.
    if (bundleLength_ > 0 && bundleLength_ + length > kOscBundleLimit) FlushBundle();
    if (bundleLength_ == 0) {
        std::memset(bundle_, 0, kBundleHeader);
        std::memcpy(bundle_, "#bundle", 8);
        bundleLength_ = kBundleHeader;
    }
    // Each bundle element starts with its size, not counting the size word. "/1" without arguments
    // is 4 + 4 = 8 bytes, so it adds 12 and a fresh bundle grows from 16 to 28.
    PutBe32(bundle_ + bundleLength_, static_cast<std::uint32_t>(length));
    std::memcpy(bundle_ + bundleLength_ + 4, message, static_cast<std::size_t>(length));
    bundleLength_ += 4 + length;
    return 1;
}

// A bundle holding just its header is not sent. The length is reset whatever Send returns, so a
// datagram that could not be sent is not retried.
void COscRemote::FlushBundle() {
    if (bundleLength_ > kBundleHeader) connection_.Send(bundle_, bundleLength_);
    bundleLength_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Cycle (device tick)

void COscRemote::DrainRing() {
    int r = readIndex_.load(std::memory_order_relaxed);
    // Read once, so writes queued during the drain wait for the next cycle. Acquire makes the
    // entries before this index visible when the writer stores it with release.
    const int w = writeIndex_.load(std::memory_order_acquire);
    while (r != w) {
        // Copied out before the read index moves on, because after that the writer may reuse the
        // slot.
        RingEntry e = ring_[static_cast<std::size_t>(r)];
        if (e.Command == OSC_CMD_RECALL) {
            owner_->Recall(clientId_);
        } else {
            ParamAddress a = ModelAddress(e.Address);
            owner_->SetParamByAddress(&a, e.Value, clientId_, 0);
        }
        r = (r + 1) % kOscRingSize;
        // Published per entry, so space in the ring opens up while a long queue is still being
        // applied.
        readIndex_.store(r, std::memory_order_release);
    }
}

// The order matters: queued writes first, then remapping, then feedback, so the surface is shown
// the state its own writes produced. The page flag and counters advance last because the row
// senders read them.
void COscRemote::Cycle() {
    if (owner_ == nullptr || connection_.GetSocketsUp() == 0) return;
    // On the tick the model's lock is held already; a caller off the tick takes it here.
    std::lock_guard<std::recursive_mutex> lock(owner_->ModelMutex());
    DrainRing();
    if (owner_->TakeClientDirty(clientId_, 0, 1) != 0) Remap(-1);
    // Feedback needs both sockets, but with one open the queued writes have still been applied. A
    // pending page change survives this return.
    if (connection_.GetSocketsUp() != 2) return;

    if (page_ == 0) {
        // A fresh surface is told to show page 1, which follows in full in this same cycle.
        AddMessage("/1", 'g', 0.0f, nullptr);
        page_ = 1;
        pageChanged_ = 1;
    }
    if (page_ >= 1 && page_ <= 4) {
        if (page_ == 1 && pageChanged_ != 0) SendPageOneHeader();
        // Must precede the rows, which send the positions and change marks computed here.
        UpdateMeter();
        int count = 0;
        OscPageTable(page_, &count);
        for (int row = 0; row < count; ++row)
            SendParameter(page_, row);
    }
    pageChanged_ = 0;
    // Counts bytes sent since the previous cycle's check, including that cycle's final flush;
    // messages still waiting in the current bundle are not seen until next time.
    silentTicks_ = connection_.TakeBytesSent() > 0 ? 0 : silentTicks_ + 1;
    if (silentTicks_ > kHeartbeatSilentTicks) AddMessage("/", 'f', 0.0f, nullptr);
    FlushBundle();
    meterToggle_ ^= 1;
    meterRefreshCounter_ =
        meterRefreshCounter_ >= kMeterRefreshPeriod ? 0 : meterRefreshCounter_ + 1;
    recorderCounter_ = recorderCounter_ >= kRecorderPeriod ? 0 : recorderCounter_ + 1;
}

// On the output bus the solo buttons select the submix instead, so they are lit here and
// SendParameterRow holds back their ordinary solo value.
void COscRemote::SendPageOneHeader() {
    const bool outputs = bus_ == SECTION_OUTPUT;
    for (int n = 1; n <= kOscBankSize; ++n) {
        char address[32];
        std::snprintf(address, sizeof(address), "/1/labelS%d", n);
        AddMessage(address, 's', 0.0f, outputs ? "Sub" : "S");
        if (!outputs) continue;
        const int channel = bank_[static_cast<std::size_t>(n - 1)].Channel;
        std::snprintf(address, sizeof(address), "/1/solo/1/%d", n);
        // Submix numbers run two above output channels: the strip with channel 4 is lit while
        // submix_ is 6. The sign test keeps an empty strip (-1) from matching submix 1.
        AddMessage(address, 'f', channel >= 0 && channel + 2 == submix_ ? 1.0f : 0.0f, nullptr);
    }
}

void COscRemote::SendParameter(int page, int row) {
    int count = 0;
    const OscAddressEntry* rows = OscPageTable(page, &count);
    if (owner_ == nullptr || rows == nullptr || row < 0 || row >= count) return;
    const OscAddressEntry& e = rows[row];
    // With a one-digit page, 3 + 23 characters and the NUL make 27 bytes, which fit the 32-byte
    // address.
    if (std::strlen(e.Name) > 23) return;
    char address[32];
    std::snprintf(address, sizeof(address), "/%d/%s", page, e.Name);
    // Relies on the enumerator order: command kinds come before OSC_KIND_CHANNEL.
    if (e.Kind < OSC_KIND_CHANNEL)
        SendCommandRow(page, row, e, address);
    else
        SendParameterRow(page, row, e, address);
}

void COscRemote::SendCommandRow(int page, int row, const OscAddressEntry& e, const char* address) {
    CacheEntry* cache = Cache(page, row);
    if (cache == nullptr) return;
    const int command = e.Param;
    const int trackChannel = bank_[static_cast<std::size_t>(std::clamp(track_, 0, 7))].Channel;
    // An empty strip is never the cued output, even while nothing is cued (-1).
    const bool cueOn = bus_ == SECTION_OUTPUT && trackChannel >= 0 &&
                       owner_->GetGlobalInt(GP_CUE_CHANNEL) == trackChannel;
    if (pageChanged_ != 0) {
        if (command >= OSC_CMD_BUS_INPUT && command <= OSC_CMD_BUS_OUTPUT) {
            AddMessage(address, 'f', command == bus_ ? 1.0f : 0.0f, nullptr);
        } else if (command == OSC_CMD_TRIM) {
            AddMessage(address, 'f', submix_ == 0 ? 1.0f : 0.0f, nullptr);
        } else if (command == OSC_CMD_CUE) {
            // Storing the value here keeps the cue test further down from sending it a second time
            // in this cycle.
            cache->Last = cueOn ? 1.0f : 0.0f;
            AddMessage(address, 'f', cache->Last, nullptr);
        } else if (command == OSC_CMD_SUBMIX_NAME || command == OSC_CMD_TRACK_NAME) {
            SendNameRow(page, row, command, address);
        }
    }
    if (command == OSC_CMD_CUE && bus_ == SECTION_OUTPUT) {
        const float v = cueOn ? 1.0f : 0.0f;
        if (v != cache->Last) AddMessage(address, 'f', v, nullptr);
        cache->Last = v;
    } else if (command >= OSC_CMD_SNAPSHOT_1 && command <= OSC_CMD_SNAPSHOT_8) {
        ParamAddress preset;
        preset.Kind = KIND_GLOBAL;
        preset.Param = GP_CURRENT_PRESET;
        float current = 0.0f;
        owner_->GetParam(&preset, &current, CLIENT_ID_NONE);
        // Snapshots count from 1, so the initial 0 lights none of them. The fraction is dropped:
        // 3.4 lights the third.
        const float v = std::trunc(current) == static_cast<float>(command - OSC_CMD_SNAPSHOT_1 + 1)
                            ? 1.0f
                            : 0.0f;
        if (v != cache->Last || pageChanged_ != 0) AddMessage(address, 'f', v, nullptr);
        cache->Last = v;
    } else if (command == OSC_CMD_LEVEL_LEFT || command == OSC_CMD_LEVEL_RIGHT) {
        if (sendLevel_ == 0 || meterToggle_ != 1) return;
        const int strip = page == 1 ? e.BankSlot : track_;
        if (strip < 0 || strip >= kOscBankSize) return;
        // Meters lie in left/right pairs: strip 3 uses index 6 for left and 7 for right.
        Meter& m = meters_[static_cast<std::size_t>(2 * strip + (command == OSC_CMD_LEVEL_RIGHT))];
        if (m.Changed != 0 || pageChanged_ != 0) AddMessage(address, 'f', m.LastPosition, nullptr);
        m.Changed = 0;
    } else if (recorderCounter_ == 0 && command >= OSC_CMD_RECORD && command <= OSC_CMD_STOP) {
        // Indexed by the command's distance from OSC_CMD_RECORD, so the order here must follow the
        // enumerators.
        static constexpr int kStates[] = {1, 2, 4};
        const int state = owner_->IsRecorderState(kStates[command - OSC_CMD_RECORD]);
        AddMessage(address, 'f', state != 0 ? 1.0f : 0.0f, nullptr);
    } else if (recorderCounter_ == 0 && command == OSC_CMD_RECORD_TIME) {
        char text[kOscRecorderTimeMax] = {};
        if (owner_->GetRecorderTimeText(text) != 0) {
            text[sizeof(text) - 1] = '\0';
            AddMessage(address, 's', 0.0f, text);
        }
    }
}

void COscRemote::SendNameRow(int page, int row, int command, const char* address) {
    ParamAddress a;
    a.Kind = KIND_CHANNEL;
    a.Param = CP_NAME;
    char name[kOscNameMax] = {};
    if (command == OSC_CMD_SUBMIX_NAME) {
        a.Section = SECTION_OUTPUT;
        // Submix values below 2 give a negative channel, and the check after the branches then
        // sends nothing.
        a.Channel = submix_ - 2;
    } else {
        a.Section = static_cast<std::uint8_t>(bus_);
        a.Channel = EntryChannel(page, row);
        if (a.Channel < 0) {
            AddMessage(address, 's', 0.0f, "n.a.");
            return;
        }
    }
    if (a.Channel < 0) return;
    owner_->GetChannelDisplayName(&a, name, static_cast<int>(sizeof(name)), 0);
    AddMessage(address, 's', 0.0f, name);
}

// A row that names no record (an empty strip of a short bank) shows its parameter's default, so
// the surface does not keep what the strip showed in the previous bank.
float COscRemote::ReadRowValue(const ParamAddress& a, bool* ok) {
    float v = 0.0f;
    *ok = true;
    // Tries the current value, the default for this address, then the descriptor's default. If all
    // three fail, ok turns false and the row is skipped.
    if (owner_->GetParam(&a, &v, clientId_) == 1) return v;
    if (owner_->GetDefaultValue(&a, &v) == 1) return v;
    if (const ParamDescriptor* d = owner_->GetDescriptor(&a)) return d->Default;
    *ok = false;
    return 0.0f;
}

void COscRemote::SendParameterRow(int page, int row, const OscAddressEntry& e,
                                  const char* address) {
    CacheEntry* c = Cache(page, row);
    if (c == nullptr) return;
    ParamAddress a = ModelAddress(RowAddress(page, row, e));
    bool ok = false;
    const float v = ReadRowValue(a, &ok);
    if (!ok) return;
    const ParamDescriptor* d = owner_->GetDescriptor(&a);
    const bool changed = v != c->Last;
    // A hold-off of 3 suppresses value changes for two cycles and sends in the third, changed or
    // not, so the surface ends on the model's value. A page change overrides the wait, and texts
    // follow changes without waiting.
    const bool due = pageChanged_ != 0 || c->HoldOff == 1;
    const bool solo =
        e.Kind == OSC_KIND_CROSSPOINT && e.Param == XP_GROUP_FLAGS && e.Query == GB_SOLO;
    if ((due || (changed && c->HoldOff == 0)) && !(solo && bus_ == SECTION_OUTPUT))
        SendRowValue(e, d, v, address);
    if (e.TextKind != OSC_TEXT_NONE && (due || changed)) SendRowText(e, d, v, address);
    if (c->HoldOff > 0) --c->HoldOff;
    // Updated even when the value was held back; the unconditional send at hold-off 1 makes up for
    // the changes skipped.
    c->Last = v;
}

void COscRemote::SendRowValue(const OscAddressEntry& e, const ParamDescriptor* d, float v,
                              const char* address) {
    float x = 0.0f;
    switch (e.ValueType) {
        case OSC_VALUE_LINEAR:
            if (d == nullptr || d->Max == d->Min) return;
            // Maps the range to 0..1: with -20 to 20, a value of 10 gives 30 / 40 = 0.75.
            x = (v - d->Min) / (d->Max - d->Min);
            break;
        case OSC_VALUE_FADER: x = OscFaderCurve(v); break;
        case OSC_VALUE_LOG:
            // Logarithms need positive operands and the range must not be empty; the negated
            // comparisons also reject NaN.
            if (d == nullptr || !(d->Min > 0.0f) || !(d->Max > d->Min) || !(v > 0.0f)) return;
            // Equal ratios take equal travel: with 20 to 20000, a value of 200 gives one third.
            x = (std::log(v) - std::log(d->Min)) / (std::log(d->Max) - std::log(d->Min));
            break;
        case OSC_VALUE_SWITCH:
        case OSC_VALUE_TOGGLE: x = v > 0.5f ? 1.0f : 0.0f; break;
        case OSC_VALUE_LEVEL_TEXT: {
            char text[24];
            FormatDb(text, sizeof(text), v);
            AddMessage(address, 's', 0.0f, text);
            return;
        }
        default: return;
    }
    AddMessage(address, 'f', x, nullptr);
}

void COscRemote::SendRowText(const OscAddressEntry& e, const ParamDescriptor* d, float v,
                             const char* address) {
    char text[48] = {};
    switch (e.TextKind) {
        case OSC_TEXT_NUMBER: {
            const float step = d != nullptr ? d->Step : 0.0f;
            // Decimals follow the step: 1 gives none, 0.1 one, 0.01 two. The thresholds lie below
            // the round steps, so float rounding cannot tip the choice. Without a descriptor two
            // decimals are used.
            const char* format = step > 0.7f ? "%0.0f%s" : step > 0.07f ? "%0.1f%s" : "%0.2f%s";
            std::snprintf(text, sizeof(text), format, static_cast<double>(v),
                          e.Text != nullptr ? static_cast<const char*>(e.Text) : "");
            break;
        }
        case OSC_TEXT_DB: FormatDb(text, sizeof(text), v); break;
        case OSC_TEXT_PAN:
            // The band of half a percent around the centre shows "0" instead of "R0" or "L0"; 0.25
            // gives "R25" and -1 gives "L100".
            if (v > 0.005f)
                std::snprintf(text, sizeof(text), "R%1.0f", static_cast<double>(100.0f * v));
            else if (v < -0.005f)
                std::snprintf(text, sizeof(text), "L%1.0f", static_cast<double>(-100.0f * v));
            else
                sv::CopyText(text, "0");
            break;
        case OSC_TEXT_LIST: {
            // Only an index inside the row's own list names an entry.
            const int size = OscListSize(e.Text);
            // Checked before the cast, since converting NaN or an out-of-range float to int is
            // undefined.
            if (!(v >= 0.0f && v < static_cast<float>(size))) return;
            const auto* list = static_cast<const char(*)[20]>(e.Text);
            sv::CopyText(text, list[static_cast<int>(v)]);
            break;
        }
        default: return;
    }
    char valAddress[40];
    // The text goes to a companion address: the row at "/2/x" has its text at "/2/xVal".
    std::snprintf(valAddress, sizeof(valAddress), "%sVal", address);
    AddMessage(valAddress, 's', 0.0f, text);
}

void COscRemote::UpdateMeter() {
    if (owner_ == nullptr || sendLevel_ == 0 || meterToggle_ != 1) return;
    for (int s = 0; s < kOscBankSize; ++s) {
        const BankSlot& slot = bank_[static_cast<std::size_t>(s)];
        if (slot.Channel < 0) continue;
        const float left = owner_->GetLevelDb(bus_, slot.Channel, peakHold_);
        // A mono strip shows its one level on both sides; a stereo strip takes the right side from
        // the next channel.
        const float right =
            slot.Stereo != 0 ? owner_->GetLevelDb(bus_, slot.Channel + 1, peakHold_) : left;
        for (int side = 0; side < 2; ++side) {
            const int index = 2 * s + side;
            Meter& m = meters_[static_cast<std::size_t>(index)];
            const double level = side == 0 ? left : right;
            // Rises show at once, stay for one more update, then fall by 0.8 per update down to
            // the real level. After a peak of -10 followed by silence, the updates give -10,
            // -10.8, -11.6.
            if (level >= m.Level) {
                m.Level = level;
                m.Hold = 1;
            } else if (m.Hold > 0) {
                --m.Hold;
            } else {
                m.Level = std::max(level, m.Level - 0.8);
            }
            const float position = OscFaderCurve(static_cast<float>(m.Level));
            // The mark stays set until SendCommandRow sends the meter. Matching the counter to the
            // index spreads the refresh of unchanged meters over different cycles.
            if (position != m.LastPosition || meterRefreshCounter_ == index) m.Changed = 1;
            m.LastPosition = position;
        }
    }
}
