/*
 * Keeps a packed, per-quantity copy of the matrix records so that the mix engine can read a whole
 * row without converting anything. Attach sizes the arrays and packs the starting values; after
 * that, a change enters through Store, which sends matrix records to Pack and merely counts the
 * others. Pack and Attach draw row stamps from one growing counter, so a reader can compare stamps
 * to skip unchanged rows.
 */
#include "model/mix_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "model/level_math.h"

namespace {

enum Quantity { kSlider, kSendGain, kPan, kPanLeft, kPanRight, kQuantities };

}  // namespace

std::uint32_t MixBits(float value) {
    // The float limit rounds to 2^31, so larger values collapse to bit 31 alone and the cast stays
    // in range; 6.9 gives 6, bits 1 and 2.
    return value >= 1.0f ? static_cast<std::uint32_t>(std::min(value, 2147483647.0f)) : 0u;
}

float SendGain(float dB) {
    if (dB >= 6.0f) return 2.0f;
    if (dB <= -65.0f) return 0.0f;
    // The factor is ln(10)/20, making this 10^(dB/20): -20 dB gives 0.1.
    return std::exp(dB * 0.115129255f);
}

void CMixCells::Attach(SettingRecord* matrix, int rows, int columns) {
    matrix_ = matrix;
    columns_ = static_cast<std::size_t>(std::max(columns, 0));
    cells_ = static_cast<std::size_t>(std::max(rows, 0)) * columns_;
    records_ = 3 * cells_;
    values_.reset(new float[kQuantities * cells_]);
    groupBits_.reset(new std::uint32_t[cells_]);
    rows_ = static_cast<std::size_t>(std::max(rows, 0));
    rowStamps_.reset(new std::uint64_t[rows_]);
    std::fill_n(rowStamps_.get(), rows_, ++matrixStores_);
    // Pack divides by columns_ and offsets by cells_, so both must be set before this loop; with
    // no columns it never runs.
    for (std::size_t r = 0; r < records_; ++r)
        Pack(r, matrix[r].Get());
}

void CMixCells::Store(SettingRecord* record, float value) {
    // Storing the value a record holds changes nothing the engine derives from it. Stores are
    // made under the model's lock, so nothing else writes between the load and the store.
    const float old = record->Value.load(std::memory_order_relaxed);
    // Compares bits, not numbers: 0.0 and -0.0 count as different, and an identical NaN as
    // unchanged.
    if (std::memcmp(&old, &value, sizeof value) == 0) return;
    record->Value.store(value, std::memory_order_relaxed);
    // Records of one model live in separate arrays; std::less orders any two pointers.
    const std::less<const SettingRecord*> before;
    if (matrix_ != nullptr && !before(record, matrix_) && before(record, matrix_ + records_))
        Pack(static_cast<std::size_t>(record - matrix_), value);
    else
        ++otherStores_;
}

std::uint64_t CMixCells::RowStamp(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < rows_
               ? rowStamps_[static_cast<std::size_t>(row)]
               : 0;
}

// The row must be in range, as nothing checks it here. The pointers show later stores but dangle
// after another Attach.
MixRow CMixCells::Row(int row) const {
    const std::size_t first = static_cast<std::size_t>(row) * columns_;
    const float* v = values_.get() + first;
    MixRow r;
    r.slider = v + kSlider * cells_;
    r.sendGain = v + kSendGain * cells_;
    r.groupBits = groupBits_.get() + first;
    r.pan = v + kPan * cells_;
    r.panLeft = v + kPanLeft * cells_;
    r.panRight = v + kPanRight * cells_;
    return r;
}

void CMixCells::Pack(std::size_t record, float value) {
    // With 4 columns, record 17 is cell 5, in row 1, and its remainder 2 picks the quantity.
    const std::size_t cell = record / 3;
    rowStamps_[cell / columns_] = ++matrixStores_;
    float* v = values_.get();
    switch (record % 3) {
        case XP_SLIDER:
            v[kSlider * cells_ + cell] = value;
            v[kSendGain * cells_ + cell] = SendGain(value);
            break;
        case XP_PAN: {
            // Only the packed pan is limited; the record keeps the value as stored.
            const float pan = std::clamp(value, -1.0f, 1.0f);
            v[kPan * cells_ + cell] = pan;
            PanLaw(0.0f, pan, &v[kPanLeft * cells_ + cell], &v[kPanRight * cells_ + cell]);
            break;
        }
        default: groupBits_[cell] = MixBits(value); break;
    }
}
