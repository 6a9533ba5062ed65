// CDevSettings: recording undo entries, merging the changes of one step, undo and redo.
//
// A step gathers the changes that follow each other within 400 ms (1600 ms while the device is
// busy), so one undo takes back a whole fader move with every linked effect. A step can hold tens
// of thousands of entries on the largest devices, so an entry is found again through its
// record's hint and a chain of the record's entries in the step, never by walking the step.

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/text.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

constexpr std::uint32_t kStepWindowMs = 400;
constexpr std::uint32_t kBusyStepWindowMs = 1600;
constexpr std::uint32_t kAllSlotBits = (1u << kClientSlotCount) - 1;

}  // namespace

bool CDevSettings::IsLiveInStep(std::uint32_t ringPositionPlusOne) {
    if (ringPositionPlusOne == 0) return false;
    const int capacity = undo_.CapacityEntries();
    const int position = static_cast<int>(ringPositionPlusOne) - 1;
    if (position >= capacity) return false;
    int distance = undo_.Position() - position;
    if (distance < 0) distance += capacity;
    return distance < undoStepEntries_ && distance < undo_.Count();
}

UndoEntry* CDevSettings::FindStepEntry(std::uint32_t hint, const void* target, int code) {
    // At most one entry per code: the current value, 8 snapshot slots, a name.
    for (int guard = 0; guard < 16 && IsLiveInStep(hint); ++guard) {
        UndoEntry* e = undo_.AtPosition(static_cast<int>(hint) - 1);
        if (e == nullptr || e->Target != target || e->Step != undoStep_) return nullptr;
        if (e->Code == code) return e;
        hint = e->PrevOfTarget;
    }
    return nullptr;
}

void CDevSettings::PushUndo(void* target, std::uint32_t* hint, int code, float oldValue,
                            float newValue) {
    // The hint may name a position that another target's entry has taken since; only an entry
    // of the same target continues the chain.
    std::uint32_t previous = 0;
    if (IsLiveInStep(*hint)) {
        const UndoEntry* last = undo_.AtPosition(static_cast<int>(*hint) - 1);
        if (last != nullptr && last->Target == target) previous = *hint;
    }
    undo_.Push();
    UndoEntry* e = undo_.Current();
    e->Step = undoStep_;
    e->OldValue = oldValue;
    e->NewValue = newValue;
    e->PrevOfTarget = previous;
    e->Target = target;
    e->Code = static_cast<std::int8_t>(code);
    *hint = static_cast<std::uint32_t>(undo_.Position()) + 1;
    ++undoStepEntries_;
    // The entry after the newest can never be taken for a redo of the next step.
    undo_.PeekNext()->Step = undoStep_ + 2;
}

namespace {

bool StartsNewStep(std::uint32_t start, std::uint32_t now, int busy) {
    if (start == 0) return true;
    return now - start > (busy != 0 ? kBusyStepWindowMs : kStepWindowMs);
}

}  // namespace

void CDevSettings::RecordUndo(SettingRecord* record, float newValue, float oldValue, int code) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (record == nullptr || dirty_[DW_UNDO_ON].load(std::memory_order_relaxed) == 0) return;
    const std::uint32_t now = sv::TickCount();
    if (StartsNewStep(undoStepStart_, now, deviceBusyCountdown_)) {
        ++undoStep_;
        undoStepStart_ = now != 0 ? now : 1;
        undoStepEntries_ = 0;
    }
    if (UndoEntry* e = FindStepEntry(record->UndoHint, record, code)) {
        e->NewValue = newValue;
        return;
    }
    PushUndo(record, &record->UndoHint, code, oldValue, newValue);
}

void CDevSettings::RecordNameUndo(char* nameBuffer, const char* newName, const char* oldName) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (nameBuffer == nullptr || dirty_[DW_UNDO_ON].load(std::memory_order_relaxed) == 0) return;
    std::uint32_t* hint = nullptr;
    const char* channelBase = &channelNames_[0][0][0];
    const char* snapshotBase = &snapshotNames_[0][0][0];
    if (nameBuffer >= channelBase && nameBuffer < channelBase + sizeof(channelNames_)) {
        hint = &nameUndoHints_[(nameBuffer - channelBase) / kChannelNameMax];
    } else if (nameBuffer >= snapshotBase && nameBuffer < snapshotBase + sizeof(snapshotNames_)) {
        hint = &nameUndoHints_[3 * kMaxChannels + (nameBuffer - snapshotBase) / kSnapshotNameMax];
    } else {
        return;
    }
    const std::uint32_t now = sv::TickCount();
    if (StartsNewStep(undoStepStart_, now, deviceBusyCountdown_)) {
        ++undoStep_;
        undoStepStart_ = now != 0 ? now : 1;
        undoStepEntries_ = 0;
    }
    // A name changed twice in one step keeps its first entry, so undo restores the first name.
    if (FindStepEntry(*hint, nameBuffer, kUndoCodeName) != nullptr) return;
    nameRingPos_ = (nameRingPos_ + 1) % kNameRingSize;
    sv::CopyText(oldNames_[nameRingPos_], oldName);
    sv::CopyText(newNames_[nameRingPos_], newName);
    PushUndo(nameBuffer, hint, kUndoCodeName, static_cast<float>(nameRingPos_),
             static_cast<float>(nameRingPos_));
}

void CDevSettings::RestoreEntry(UndoEntry* e, int slot, bool redo) {
    const float v = redo ? e->NewValue : e->OldValue;
    if (e->Code == kUndoCodeName) {
        const int ring = std::clamp(IntPart(e->NewValue), 0, kNameRingSize - 1);
        char* buffer = static_cast<char*>(e->Target);
        const char* channelBase = &channelNames_[0][0][0];
        const bool channelName =
            buffer >= channelBase && buffer < channelBase + sizeof(channelNames_);
        sv::CopyText(buffer, channelName ? kChannelNameMax : kSnapshotNameMax,
                     redo ? newNames_[ring] : oldNames_[ring]);
        SetDirtyRange(0, kClientSlotCount - 1);
        return;
    }
    auto* record = static_cast<SettingRecord*>(e->Target);
    if (e->Code >= 0 && e->Code < kSnapshotCount) {
        record->Snapshot[e->Code] = LimitIndexValue(record, v);
        return;
    }
    const float value = LimitIndexValue(record, v);
    StoreValue(record, value);
    record->ChangeSource.store(slot, std::memory_order_relaxed);
    record->ChangeTime.store(sv::TickCount(), std::memory_order_relaxed);
    record->Changed.store(kAllSlotBits, std::memory_order_release);
    SetDirtyRange(0, kClientSlotCount - 1);
    const int algorithm = std::clamp(GetGlobalInt(GP_ALGORITHM), 0, kRoomTableSize - 1);
    if (record == &globals_[GP_ROOM_SCALE]) roomScale_[algorithm] = value;
    if (record == &globals_[GP_HIGH_CUT_FREQ]) roomHighCut_[algorithm] = value;
}

int CDevSettings::Undo(ClientId clientId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IsFrozen()) return 0;
    undoStepStart_ = 0;
    undoStepEntries_ = 0;
    const int slot = GetClientSlot(clientId);
    bool restored = false;
    while (undo_.Count() > 0 && undo_.Current()->Step == undoStep_) {
        RestoreEntry(undo_.Current(), slot, false);
        restored = true;
        if (undo_.StepBack() == 0) break;
    }
    if (!restored) return 0;
    --undoStep_;
    RebuildMirrorGroups();
    return 1;
}

int CDevSettings::Redo(ClientId clientId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IsFrozen()) return 0;
    undoStepStart_ = 0;
    undoStepEntries_ = 0;
    const int slot = GetClientSlot(clientId);
    bool applied = false;
    // A full ring of one step ends after one round.
    for (int n = 0; n < undo_.CapacityEntries() && undo_.PeekNext()->Step == undoStep_ + 1; ++n) {
        undo_.Push();
        RestoreEntry(undo_.Current(), slot, true);
        applied = true;
    }
    if (!applied) return 0;
    ++undoStep_;
    RebuildMirrorGroups();
    return 1;
}

bool CDevSettings::CanUndoRedo(int undo) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (undo != 0) return undo_.Count() > 0 && undo_.Current()->Step == undoStep_;
    return undo_.PeekNext()->Step == undoStep_ + 1;
}
