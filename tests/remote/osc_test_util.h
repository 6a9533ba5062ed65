#pragma once
// OSC bytes for the remote's tests: a builder of datagrams as a surface sends them, and a
// capture that decodes what the remote sends, written independently of the remote's own reader.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "remote/osc_connection.h"

namespace osc_test {

using Bytes = std::vector<std::uint8_t>;

inline void PutBe32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void PutString(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    while (b.size() % 4 != 0)
        b.push_back(0);
}

// One message: Message("/1/volume3").Float(0.5).
class Message {
public:
    explicit Message(std::string address) : address_(std::move(address)) {}
    Message& Float(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        tags_ += 'f';
        PutBe32(args_, bits);
        return *this;
    }
    Message& Int(std::int32_t i) {
        tags_ += 'i';
        PutBe32(args_, static_cast<std::uint32_t>(i));
        return *this;
    }
    Message& Text(const std::string& s) {
        tags_ += 's';
        PutString(args_, s);
        return *this;
    }
    Message& Blob(const Bytes& data) {
        tags_ += 'b';
        PutBe32(args_, static_cast<std::uint32_t>(data.size()));
        args_.insert(args_.end(), data.begin(), data.end());
        while (args_.size() % 4 != 0)
            args_.push_back(0);
        return *this;
    }
    // A tag that carries no bytes (T F N I) or any raw tag with raw argument bytes.
    Message& Tag(char tag, const Bytes& raw = {}) {
        tags_ += tag;
        args_.insert(args_.end(), raw.begin(), raw.end());
        return *this;
    }
    Bytes Encode() const {
        Bytes b;
        PutString(b, address_);
        PutString(b, tags_);
        b.insert(b.end(), args_.begin(), args_.end());
        return b;
    }
    operator Bytes() const { return Encode(); }

private:
    std::string address_;
    std::string tags_ = ",";
    Bytes args_;
};

inline Bytes Bundle(const std::vector<Bytes>& elements) {
    Bytes b;
    PutString(b, "#bundle");
    for (int i = 0; i < 8; ++i)
        b.push_back(0);
    for (const Bytes& e : elements) {
        PutBe32(b, static_cast<std::uint32_t>(e.size()));
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

struct Sent {
    std::string address;
    std::string tags;
    float f = 0.0f;
    std::string s;
};

// Takes the remote's datagrams and decodes them: every one must be a well-formed bundle of
// well-formed messages with a type-tag string, or the test fails.
class Capture : public COscSendSink {
public:
    std::vector<Bytes> datagrams;

    void OnDatagram(const std::uint8_t* data, int length) override {
        datagrams.emplace_back(data, data + length);
    }
    void Clear() { datagrams.clear(); }

    std::vector<Sent> Messages() const {
        std::vector<Sent> out;
        for (const Bytes& d : datagrams)
            Decode(d, out);
        return out;
    }

    static void Decode(const Bytes& d, std::vector<Sent>& out);
};

inline std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

// A padded string at pos; advances pos. Empty and pos past the end when malformed.
inline std::string TakeString(const Bytes& b, std::size_t& pos, std::size_t end) {
    std::size_t n = pos;
    while (n < end && b[n] != 0)
        ++n;
    if (n >= end) {
        pos = end + 1;
        return {};
    }
    std::string s(b.begin() + static_cast<std::ptrdiff_t>(pos),
                  b.begin() + static_cast<std::ptrdiff_t>(n));
    pos = (n + 4) & ~std::size_t{3};
    return s;
}

}  // namespace osc_test
