#pragma once
// The 32-bit command words of the DSP families and the queue that carries them to the driver.
//
// Bit 31 of every word that leaves the queue is a parity bit: a word whose set bits are even in
// number gets bit 31, so the device sees odd parity; a word that already carries bit 31 keeps
// it. Layouts (bits 0..30):
//   matrix gain  bit 30 = 1, bits 16..29 cell, bit 15 coarse, bits 0..14 gain field
//   keep-alive   0x3F000000 | n (USB 2, FireWire) or 0x3DFF0000 | n (USB 3, PCIe, Thunderbolt)
//   effect       bits 24..29 = 0x3C, bits 21..23 effect, bits 16..20 parameter, 0..15 value
//   recorder     bits 24..29 = 0x3E
//   settings     bits 16..31 parameter index, bits 0..15 value

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

namespace sv {

constexpr std::uint32_t kKeepAliveUsb2 = 0x3F000000;
constexpr std::uint32_t kKeepAliveUsb3 = 0x3DFF0000;
constexpr std::uint32_t kParityBit = 0x80000000;
constexpr int kMatrixRowWidth = 32;

// The word with bit 31 set when its set bits are even in number.
constexpr std::uint32_t WithParity(std::uint32_t word) {
    int bits = 0;
    for (std::uint32_t w = word; w != 0; w &= w - 1)
        ++bits;
    return (bits & 1) == 0 ? word | kParityBit : word;
}

// The keep-alive word of a family base with the low four bits of counter.
constexpr std::uint32_t KeepAliveWord(std::uint32_t base, std::uint32_t counter) {
    return base | (counter & 15);
}

// The matrix gain word for one crosspoint (before parity). gain is linear with 32768 = unity;
// outside -16384..16383 it is scaled down by 8 and marked coarse. Returns 0 when the crosspoint
// does not fit the word: source outside the row, kind other than 0 (inputs) or 1 (playbacks),
// a negative output or a cell beyond 14 bits.
std::uint32_t MatrixGainWord(int source, int kind, int output, int gain,
                             int rowWidth = kMatrixRowWidth);

// The words queued for the driver between two periodic exchanges: up to Capacity words, written
// by whichever thread changes a parameter and taken by the device tick. Writers must not run at
// the same time as each other (the model's lock serialises them); the one reader may run
// alongside a writer: the count is handed over with release and acquire.
template <int Capacity>
class CCommandQueue {
public:
    static constexpr int kCapacity = Capacity;

    // Appends the word with its parity bit. 0 when the queue is full (the word is lost).
    int Push(std::uint32_t word) {
        const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
        const std::uint32_t head = head_.load(std::memory_order_acquire);
        if (tail - head >= static_cast<std::uint32_t>(Capacity)) return 0;
        words_[tail % kSlots] = WithParity(word);
        tail_.store(tail + 1, std::memory_order_release);
        return 1;
    }

    // Copies the queued words, oldest first, into out (room for Capacity words) and returns their
    // number; they stay queued until Drop.
    int Peek(std::uint32_t* out) const {
        const std::uint32_t head = head_.load(std::memory_order_relaxed);
        const std::uint32_t tail = tail_.load(std::memory_order_acquire);
        int n = 0;
        for (std::uint32_t i = head; i != tail; ++i)
            out[n++] = words_[i % kSlots];
        return n;
    }

    // Removes the count oldest words (after they were sent).
    void Drop(int count) {
        if (count <= 0) return;
        head_.store(head_.load(std::memory_order_relaxed) + static_cast<std::uint32_t>(count),
                    std::memory_order_release);
    }

    int Count() const {
        return static_cast<int>(tail_.load(std::memory_order_acquire) -
                                head_.load(std::memory_order_acquire));
    }

    // Empties the queue; only while no writer runs (Open).
    void Clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    // A power of two, so the running indices may wrap at 2^32 without a jump in the slots.
    static constexpr std::uint32_t kSlots = std::bit_ceil(static_cast<std::uint32_t>(Capacity));
    std::array<std::uint32_t, kSlots> words_{};
    std::atomic<std::uint32_t> head_{0};
    std::atomic<std::uint32_t> tail_{0};
};

}  // namespace sv
