/*
 * Keeps undo entries in a ring of lazily allocated blocks, tracked by one position and one count.
 * Push advances the position and StepBack retreats it, both wrapping at the capacity, while At
 * turns a ring position into a block and an entry and allocates the block if needed. The first
 * Push lands on index 1, so until the ring wraps, position 0 means that nothing is left to undo.
 */
#include "model/undo_buffer.h"

namespace {

std::unique_ptr<UndoEntry[]> NewBlock() {
    std::unique_ptr<UndoEntry[]> block(new UndoEntry[CUndoBuffer::kBlockEntries]);
    // A fresh block's first entry belongs to no step, so nothing steps back into it.
    block[0].Step = -1;
    return block;
}

int DepthForType(int type) {
    switch (type) {
        case 5:
        case 27: return 4;
        case 7:
        case 8:
        case 28: return 256;
        case 9:
        case 14:
        case 19:
        case 20:
        case 21:
        case 22: return 32;
        default: return type >= 1 && type <= 28 ? 10 : CUndoBuffer::kMaxBlocks;
    }
}

}  // namespace

CUndoBuffer::CUndoBuffer() {
    blocks_[0] = NewBlock();
}

void CUndoBuffer::SetDepthForDeviceType(int deviceType) {
    capacityBlocks_ = DepthForType(deviceType);
    for (int b = capacityBlocks_; b < kMaxBlocks; ++b)
        blocks_[b].reset();
    position_ = 0;
    count_ = 0;
    wrapped_ = false;
}

UndoEntry* CUndoBuffer::At(int position) {
    if (position < 0 || position >= CapacityEntries()) return nullptr;
    // Position 2050 is entry 2 of block 2.
    std::unique_ptr<UndoEntry[]>& block = blocks_[position / kBlockEntries];
    if (!block) block = NewBlock();
    return &block[position % kBlockEntries];
}

int CUndoBuffer::NextIndex(bool markWrap) {
    int next = position_ + 1;
    if (next >= CapacityEntries()) {
        next = 0;
        if (markWrap) wrapped_ = true;
    }
    return next;
}

UndoEntry* CUndoBuffer::PeekNext() {
    return At(NextIndex(true));
}

void CUndoBuffer::Push() {
    position_ = NextIndex(true);
    At(position_);
    // At full capacity the count stays put and the position moves onto the oldest entry.
    if (count_ < CapacityEntries()) ++count_;
}

int CUndoBuffer::StepBack() {
    if (count_ <= 0) return 0;
    if (position_ == 0) {
        if (!wrapped_) {
            count_ = 0;
            return 0;
        }
        position_ = CapacityEntries() - 1;
    } else {
        --position_;
    }
    --count_;
    return 1;
}

UndoEntry* CUndoBuffer::EntryAt(int age) {
    if (age < 0 || age > count_) return nullptr;
    int p = position_ - age;
    // With 4096 entries, position 3 and age 5 give -2, which becomes 4094.
    if (p < 0) p += CapacityEntries();
    return At(p);
}
