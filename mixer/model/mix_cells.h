#pragma once
// The one road by which a record's current value changes, and the engine's packed copy of the
// matrix that it keeps in step.
//
// A full engine pass reads every crosspoint of the matrix (80,000 on the largest device). Its
// three records span three cache lines, and turning a send level into a gain takes an
// exponential and a pan into its factors two sines; a pass that did that for every cell spent
// most of the tick on it. So every cell keeps the engine's view of it, worked out when a value is
// stored, in one array per quantity: a pass reads only what it uses, 20 bytes a cell. A record's
// value is private to SettingRecord and only CMixCells::Store writes it, so no store can leave
// the packed copy behind.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/param_tables.h"

// The bits of a group-flags or mute value; anything below 1 (NaN included) has none.
std::uint32_t MixBits(float value);
// DbToGain for the sends: the same limits, in single precision (the device takes 15-bit gains,
// far coarser than the difference).
float SendGain(float dB);

// The engine's view of one matrix row, by column.
struct MixRow {
    const float* slider = nullptr;
    const float* sendGain = nullptr;  // the send's linear gain
    const std::uint32_t* groupBits = nullptr;
    const float* pan = nullptr;      // within -1..1
    const float* panLeft = nullptr;  // constant-power factors of the pan, for a mono source
    const float* panRight = nullptr;
};

class CMixCells {
public:
    // The matrix records (rows x columns cells of 3 records each); packs every cell from them.
    void Attach(SettingRecord* matrix, int rows, int columns);
    // Stores a record's current value; a matrix record's cell follows. Under the model's lock.
    void Store(SettingRecord* record, float value);
    MixRow Row(int row) const;
    // Counts the stores of records outside the matrix (channels and globals): what the engine
    // reads of its sources once per pass is read again only when this moved.
    std::uint64_t OtherStores() const { return otherStores_; }
    // The stamp of a matrix row's newest store: a row whose stamp did not move holds the values
    // it held (stamps only grow, also across Attach).
    std::uint64_t RowStamp(int row) const;

private:
    void Pack(std::size_t record, float value);

    SettingRecord* matrix_ = nullptr;
    std::size_t records_ = 0;
    std::size_t columns_ = 0;
    // One block of cells_ floats per quantity, in MixRow's order, and the group bits.
    std::unique_ptr<float[]> values_;
    std::unique_ptr<std::uint32_t[]> groupBits_;
    std::size_t cells_ = 0;
    std::uint64_t otherStores_ = 1;
    std::unique_ptr<std::uint64_t[]> rowStamps_;
    std::size_t rows_ = 0;
    std::uint64_t matrixStores_ = 0;
};
