#pragma once
// The undo ring of a device model: up to 256 blocks of 1024 entries, allocated when first
// reached. Entries of one step share a step number; the entry after the newest is always marked
// with a step number that no redo can take.

#include <array>
#include <cstdint>
#include <memory>

struct UndoEntry {
    std::int32_t Step = 0;
    float OldValue = 0.0f;
    // For a name entry: the position in the model's name rings.
    float NewValue = 0.0f;
    // Ring position + 1 of the previous entry of the same target in the same step (0 none); with
    // the target's hint it finds an entry of the current step without walking the step.
    std::uint32_t PrevOfTarget = 0;
    // The SettingRecord, or the name buffer of a name entry.
    void* Target = nullptr;
    // 0..7 a snapshot slot, -1 the current value, -20 a name.
    std::int8_t Code = 0;
};

inline constexpr int kUndoCodeValue = -1;
inline constexpr int kUndoCodeName = -20;

class CUndoBuffer {
public:
    static constexpr int kBlockEntries = 1024;
    static constexpr int kMaxBlocks = 256;

    CUndoBuffer();
    virtual ~CUndoBuffer() = default;
    CUndoBuffer(const CUndoBuffer&) = delete;
    CUndoBuffer& operator=(const CUndoBuffer&) = delete;

    // Depth in blocks for a device type; types 29, 30 and unknown types keep the full depth.
    // Set before anything is recorded: it empties the ring.
    void SetDepthForDeviceType(int deviceType);

    UndoEntry* Current() { return At(position_); }
    // The entry after the position; at the end of the capacity the index wraps to 0 and the ring
    // counts as wrapped. A block not yet reached is allocated.
    UndoEntry* PeekNext();
    // Moves to the next entry and counts it.
    void Push();
    // 0 when no entries remain; else moves one back (from 0 to the end when wrapped).
    int StepBack();
    // The entry age positions back from the current one, null when age exceeds the count.
    UndoEntry* EntryAt(int age);

    int Position() const { return position_; }
    int Count() const { return count_; }
    int CapacityEntries() const { return capacityBlocks_ * kBlockEntries; }
    UndoEntry* AtPosition(int position) { return At(position); }

private:
    UndoEntry* At(int position);
    int NextIndex(bool markWrap);

    std::array<std::unique_ptr<UndoEntry[]>, kMaxBlocks> blocks_;
    int capacityBlocks_ = kMaxBlocks;
    int position_ = 0;
    int count_ = 0;
    bool wrapped_ = false;
};
