#pragma once
// CNodePool: the mixer nodes of the devices that mix through a pool of nodes rather than a full
// matrix (the Lumbrix Pro, KT, USB and the MADI VX card). Every crosspoint with a gain needs one
// node; the pool is smaller than the matrix, so nodes are handed out when a gain appears and
// taken back when it has been silent for a while. The model groups of those devices share this
// one pool and differ only in their limits, in which crosspoints may have a node at all, and in
// what they do after a node write.
//
// A cell of the map holds the node of a crosspoint, kNodeWanted (it has a gain but no node was
// free) or kNoNode and above (no node). A crosspoint left without a node is not forgotten:
// SetGain answers 0, the engine hands that gain again on a later full pass, and it finds a node
// as soon as one is free.
//
// Threads: used on the device tick and by InitDevice, always under the model's lock.

#include <array>
#include <cstdint>

#include "device/card_io.h"

class CNodePool {
public:
    static constexpr int kNodeCount = 4096;
    static constexpr int kCellOutputs = 256;
    static constexpr int kCellChannels = 256;
    static constexpr int kCellCount = kCellOutputs * 512;
    static constexpr std::uint16_t kNodeWanted = 4096;
    static constexpr std::uint16_t kNoNode = 4097;
    // A node released at gain 0 stays assigned for three more zero writes, so a fader pulled
    // down and up again does not churn the pool.
    static constexpr std::uint32_t kGrace = 0x3000000;
    static constexpr std::uint32_t kGainBits = 0xFFFFFF;
    // Node flags a model group may keep: route and gain still to be sent, released by a
    // rebuild.
    static constexpr std::uint8_t kFlagRouteToSend = 0x1;
    static constexpr std::uint8_t kFlagGainToSend = 0x2;
    static constexpr std::uint8_t kFlagReleased = 0x4;
    // No budget: every write a pass asks for is made.
    static constexpr int kUnlimited = 0x7FFFFFFF;

    struct NodeRecord {
        std::uint32_t state = 0;  // the gain word sent, kGrace countdown, or 0 free
        std::uint8_t channel = 0;
        std::uint8_t output = 0;
        std::uint8_t kind = 0;  // 0 input, 1 playback
        std::uint8_t flags = 0;
    };
    static_assert(sizeof(NodeRecord) == 8, "node records keep their fixed layout");

    // What one SetGain call wrote to the device: node -1 when nothing.
    struct Write {
        int node = -1;
        int word = 0;
    };

    // Every cell without a node, every node free, counts 0, the given limit.
    void Reset(int limit);
    // The cell index of a crosspoint, -1 outside the map.
    static int CellOf(int channel, int kind, int output) {
        if (kind < 0 || kind > 1 || channel < 0 || channel >= kCellChannels || output < 0 ||
            output >= kCellOutputs)
            return -1;
        return output * 512 + (kind == 1 ? 256 : 0) + channel;
    }

    // One crosspoint's gain word through the pool (kind 0 inputs, 1 playbacks). Returns 1 when
    // the device holds the word (or nothing needed writing), 0 when the engine should hand it
    // again: a write refused, a node counting down its grace, or the pass's write budget spent;
    // kNeedsNode when the crosspoint has no node yet, which the caller then asks Allocate for
    // if the crosspoint may have one. *wrote tells which node the device was written to.
    static constexpr int kNeedsNode = 2;
    int SetGain(sv::CCardIO* device, int channel, int kind, int output, int word, Write* wrote);
    // Whether Allocate could give the crosspoint a node now: one is free and the pass's budget
    // allows a write. With none free the cell is marked wanted. Cheap, so a caller asks this
    // before its own, dearer checks of the crosspoint.
    bool CanAllocate(int channel, int kind, int output);
    // A node for the crosspoint and its first gain word: 1 written; 0 none free (the cell is
    // marked wanted), the write refused or the budget spent.
    int Allocate(sv::CCardIO* device, int channel, int kind, int output, int word, Write* wrote);

    // Releases the nodes that the limit or keep no longer allow (keep(channel, kind, output)
    // says whether a node may stay), at most budget releases per call, continuing where the
    // last call stopped. 1 when the walk is through, 0 when it stopped (a release failed or the
    // budget ran out) and must be called again.
    template <typename Keep>
    int Rebuild(sv::CCardIO* device, int limit, int budget, Keep keep);

    // Device writes made by SetGain since the last call: a model group that spreads its writes
    // over the ticks sets a budget per pass and starts each pass with BeginPass.
    void SetWriteBudget(int writesPerPass) { budget_ = writesPerPass; }
    void BeginPass() { writesThisPass_ = 0; }

    // A crosspoint waits for a node (the pool was full when it asked). Once a node frees,
    // TakeWake answers true once: the waiting crosspoints should be asked again.
    void NoteWaiting() { waiting_ = true; }
    bool TakeWake() {
        if (!freedWhileWaiting_) return false;
        freedWhileWaiting_ = false;
        waiting_ = false;
        return true;
    }

    int Used() const { return used_; }
    int Limit() const { return limit_; }
    void SetLimit(int limit) { limit_ = static_cast<std::uint16_t>(limit); }
    bool RebuildPending() const { return rebuildAt_ != 0; }
    // A new rebuild starts from node 0 again: the limit may have changed since the last one.
    void RequestRebuild() { rebuildAt_ = 1; }
    // The node of a crosspoint, or kNodeWanted / kNoNode; kNoNode outside the map.
    int NodeOfCell(int channel, int kind, int output) const {
        const int cell = CellOf(channel, kind, output);
        return cell < 0 ? kNoNode : cells_[static_cast<std::size_t>(cell)];
    }
    // Node records by number; nodes outside 0..kNodeCount-1 read as a free record.
    const NodeRecord& Node(int node) const;
    NodeRecord& MutableNode(int node);
    // The node a cell holds when it is a real node below kNodeCount, else -1.
    int NodeOfCellIndex(int cell) const;

private:
    void Free(int node);
    bool TakeWrite();

    std::array<NodeRecord, kNodeCount> nodes_{};
    std::array<std::uint16_t, kCellCount> cells_{};
    std::uint16_t firstFree_ = 0;
    std::uint16_t used_ = 0;
    std::uint16_t limit_ = 0;
    int budget_ = kUnlimited;
    int writesThisPass_ = 0;
    // Rebuild position + 1; 0 while no rebuild runs.
    int rebuildAt_ = 0;
    bool waiting_ = false;
    bool freedWhileWaiting_ = false;
};

template <typename Keep>
int CNodePool::Rebuild(sv::CCardIO* device, int limit, int budget, Keep keep) {
    if (device == nullptr) return 0;
    limit_ = static_cast<std::uint16_t>(limit);
    int n = rebuildAt_ > 0 ? rebuildAt_ - 1 : 0;
    int released = 0;
    for (; n < kNodeCount; ++n) {
        NodeRecord& record = nodes_[static_cast<std::size_t>(n)];
        if (record.state == 0) continue;
        if (n < limit_ && keep(record.channel, record.kind, record.output)) continue;
        if (released >= budget ||
            device->SetNodeGain(static_cast<std::uint16_t>(n), 0, 0, 0) == 0) {
            rebuildAt_ = n + 1;
            return 0;
        }
        ++released;
        Free(n);
        record.flags = kFlagReleased;
    }
    rebuildAt_ = 0;
    return 1;
}
