/*
 * Hands out a limited number of mixer nodes to crosspoints and keeps the cell map, the node
 * records and the device in step. A gain word goes to SetGain first; when that answers kNeedsNode,
 * the caller asks CanAllocate and then Allocate. Zero words take a node back in steps, ending in
 * Free. All searches start at firstFree_, which relies on no node below it being free, and device
 * writes draw on one budget per pass, renewed by BeginPass.
 */
#include "model/groups/node_pool.h"

#include <algorithm>

namespace {

// The state a node holds between its allocation and the device's answer.
constexpr std::uint32_t kAllocating = 0x7FFFFFFF;
// Grace is counted above kGainBits, so a node in grace shows no gain bits. kGrace holds three of
// these steps.
constexpr std::uint32_t kGraceStep = 0x1000000;

}  // namespace

// The write budget is left as it was set; only the count of writes made starts over.
void CNodePool::Reset(int limit) {
    cells_.fill(kNoNode);
    nodes_.fill(NodeRecord{});
    firstFree_ = 0;
    used_ = 0;
    limit_ = static_cast<std::uint16_t>(std::clamp(limit, 0, kNodeCount));
    writesThisPass_ = 0;
    rebuildAt_ = 0;
    waiting_ = false;
    freedWhileWaiting_ = false;
}

int CNodePool::NodeOfCellIndex(int cell) const {
    if (cell < 0 || cell >= kCellCount) return -1;
    const int entry = cells_[static_cast<std::size_t>(cell)];
    return entry < kNodeCount ? entry : -1;
}

const CNodePool::NodeRecord& CNodePool::Node(int node) const {
    static const NodeRecord kFree{};
    return node >= 0 && node < kNodeCount ? nodes_[static_cast<std::size_t>(node)] : kFree;
}

CNodePool::NodeRecord& CNodePool::MutableNode(int node) {
    return nodes_[static_cast<std::size_t>(std::clamp(node, 0, kNodeCount - 1))];
}

// The write is counted before the device answers, so a refused one uses up budget too.
bool CNodePool::TakeWrite() {
    if (writesThisPass_ >= budget_) return false;
    ++writesThisPass_;
    return true;
}

int CNodePool::SetGain(sv::CCardIO* device, int channel, int kind, int output, int word,
                       Write* wrote) {
    if (wrote != nullptr) *wrote = Write{};
    const int cell = CellOf(channel, kind, output);
    if (device == nullptr || cell < 0) return 0;
    std::uint16_t& entry = cells_[static_cast<std::size_t>(cell)];
    if (word == 0) {
        // No node means nothing to silence. A wanted cell also drops its claim below, since it no
        // longer has a gain.
        if (entry >= kNoNode) return 1;
        if (entry == kNodeWanted) {
            entry = kNoNode;
            return 1;
        }
        NodeRecord& node = nodes_[entry];
        // The first zero word is written to the device and starts the grace. The 0 returned makes
        // the engine hand the crosspoint again, which drives the countdown.
        if ((node.state & kGainBits) != 0) {
            if (!TakeWrite()) return 0;
            if (device->SetNodeGain(entry, cell, 0, 0) != 0) {
                node.state = kGrace;
                if (wrote != nullptr) *wrote = Write{entry, 0};
            }
            return 0;
        }
        // Further zero words only count down: 0x3000000, 0x2000000, 0x1000000, then 0, where the
        // node is freed and 1 ends the repeats.
        node.state = node.state >= kGraceStep ? node.state - kGraceStep : 0;
        if (node.state != 0) return 0;
        Free(entry);
        return 1;
    }
    if (entry < limit_) {
        NodeRecord& node = nodes_[entry];
        // A node in grace differs from the new word, so a returning gain is written to the same
        // node and ends the countdown.
        if (node.state == static_cast<std::uint32_t>(word)) return 1;
        if (!TakeWrite()) return 0;
        if (device->SetNodeGain(entry, cell, word, 0) == 0) return 0;
        node.state = static_cast<std::uint32_t>(word);
        if (wrote != nullptr) *wrote = Write{entry, word};
        return 1;
    }
    // A node beyond the limit waits for Rebuild to release it.
    if (entry < kNodeWanted) return 0;
    return kNeedsNode;
}

bool CNodePool::CanAllocate(int channel, int kind, int output) {
    const int cell = CellOf(channel, kind, output);
    if (cell < 0) return false;
    // Every node below the hint is taken, so the hint may move up to the first free one.
    int node = firstFree_;
    while (node < limit_ && nodes_[static_cast<std::size_t>(node)].state != 0)
        ++node;
    firstFree_ = static_cast<std::uint16_t>(std::min(node, static_cast<int>(limit_)));
    if (node >= limit_) {
        std::uint16_t& entry = cells_[static_cast<std::size_t>(cell)];
        // A cell that already holds a node keeps it; only cells without one are marked.
        if (entry >= kNodeWanted) entry = kNodeWanted;
        return false;
    }
    // This only looks at the budget; Allocate takes the write from it.
    return writesThisPass_ < budget_;
}

int CNodePool::Allocate(sv::CCardIO* device, int channel, int kind, int output, int word,
                        Write* wrote) {
    if (wrote != nullptr) *wrote = Write{};
    const int cell = CellOf(channel, kind, output);
    if (device == nullptr || cell < 0 || word == 0) return 0;
    std::uint16_t& entry = cells_[static_cast<std::size_t>(cell)];
    if (entry < kNodeWanted) return 0;  // it has a node already
    int node = firstFree_;
    while (node < limit_ && nodes_[static_cast<std::size_t>(node)].state != 0)
        ++node;
    if (node >= limit_) {
        // No node free: the crosspoint stays silent, the window title says why, and the engine
        // asks again on its next full pass.
        entry = kNodeWanted;
        firstFree_ = limit_;
        return 0;
    }
    // The budget is checked before any bookkeeping changes, so stopping here leaves nothing to
    // undo.
    if (!TakeWrite()) return 0;
    const std::uint16_t before = entry;
    const std::uint16_t hint = firstFree_;
    NodeRecord& record = nodes_[static_cast<std::size_t>(node)];
    entry = static_cast<std::uint16_t>(node);
    record = NodeRecord{kAllocating, static_cast<std::uint8_t>(channel),
                        static_cast<std::uint8_t>(output), static_cast<std::uint8_t>(kind), 0};
    ++used_;
    firstFree_ = static_cast<std::uint16_t>(node + 1);
    // The node is claimed before this call, so a refusal must put back the record, the cell, the
    // count and the search hint. Otherwise the node would stay taken without a gain on the device.
    if (device->SetNodeGain(static_cast<std::uint16_t>(node), cell, word, 1) == 0) {
        record = NodeRecord{};
        entry = before;
        --used_;
        firstFree_ = std::min(hint, static_cast<std::uint16_t>(node));
        return 0;
    }
    record.state = static_cast<std::uint32_t>(word);
    if (wrote != nullptr) *wrote = Write{node, word};
    return 1;
}

// Changes the bookkeeping only; callers have already silenced the node on the device. The cell is
// found from the record, so it must be read before the record is cleared.
void CNodePool::Free(int node) {
    NodeRecord& record = nodes_[static_cast<std::size_t>(node)];
    const int cell = CellOf(record.channel, record.kind, record.output);
    if (cell >= 0 && cells_[static_cast<std::size_t>(cell)] == node)
        cells_[static_cast<std::size_t>(cell)] = kNoNode;
    record = NodeRecord{};
    if (waiting_) freedWhileWaiting_ = true;
    if (used_ > 0) --used_;
    // Lowering the hint keeps every node below it taken; without this the searches would pass over
    // the freed node.
    firstFree_ = std::min(firstFree_, static_cast<std::uint16_t>(node));
}
