#pragma once
// An OSC peer over 127.0.0.1 for the whole-program tests: it reads what a remote slot sends
// (messages and bundles, float and string arguments) and sends messages of one float or none.

#include <poll.h>
#include <sys/socket.h>

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct OscMessage {
    std::string address;
    char type = 0;
    float value = 0.0f;
    std::string text;
};

inline std::uint32_t BigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The padded string at offset; the offset after it, or 0 when it does not end inside size.
inline std::size_t ReadOscString(const std::uint8_t* data, std::size_t size, std::size_t at,
                                 std::string* out) {
    const std::size_t start = at;
    while (at < size && data[at] != 0)
        ++at;
    if (at >= size) return 0;
    out->assign(reinterpret_cast<const char*>(data + start), at - start);
    return (at + 4) & ~std::size_t{3};
}

inline void ParseOscMessage(const std::uint8_t* data, std::size_t size,
                            std::vector<OscMessage>* out) {
    OscMessage m;
    std::string types;
    std::size_t at = ReadOscString(data, size, 0, &m.address);
    if (at == 0 || at >= size) return;
    at = ReadOscString(data, size, at, &types);
    if (at == 0 || types.size() < 2 || types[0] != ',') return;
    m.type = types[1];
    if (m.type == 'f' && at + 4 <= size) {
        const std::uint32_t bits = BigEndian(data + at);
        std::memcpy(&m.value, &bits, sizeof(bits));
    } else if (m.type == 's' && at < size) {
        ReadOscString(data, size, at, &m.text);
    }
    out->push_back(m);
}

// A datagram: one message, or a bundle of them (nested bundles too).
inline void ParseOscPacket(const std::uint8_t* data, std::size_t size,
                           std::vector<OscMessage>* out) {
    static const char kBundle[] = "#bundle";
    if (size < 16 || std::memcmp(data, kBundle, sizeof(kBundle)) != 0) {
        ParseOscMessage(data, size, out);
        return;
    }
    for (std::size_t at = 16; at + 4 <= size;) {
        const std::size_t length = BigEndian(data + at);
        at += 4;
        if (length > size - at) return;
        ParseOscPacket(data + at, length, out);
        at += length;
    }
}

// One message with no argument or one float.
inline std::vector<std::uint8_t> OscFloatMessage(const std::string& address, const float* value) {
    std::vector<std::uint8_t> b;
    auto str = [&b](const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        do {
            b.push_back(0);
        } while (b.size() % 4 != 0);
    };
    str(address);
    str(value != nullptr ? ",f" : ",");
    if (value != nullptr) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, value, sizeof(bits));
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return b;
}

struct OscPeer {
    int socket = -1;
    int port = 0;
    std::vector<OscMessage> got;
    std::size_t mark = 0;

    void Read() {
        for (;;) {
            pollfd p{socket, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
            std::uint8_t buffer[65536];
            const ssize_t n = recv(socket, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            ParseOscPacket(buffer, static_cast<std::size_t>(n), &got);
        }
    }
    void Mark() {
        Read();
        mark = got.size();
    }
    // Waits up to timeoutMs for a message after the mark that matches.
    bool WaitFor(const std::function<bool(const OscMessage&)>& match, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Read();
            for (std::size_t i = mark; i < got.size(); ++i) {
                if (match(got[i])) return true;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{socket, POLLIN, 0};
            poll(&p, 1, 20);
        }
    }
    // Sends to a slot's own port on 127.0.0.1.
    bool Send(int toPort, const std::string& address, const float* value) const {
        const std::vector<std::uint8_t> b = OscFloatMessage(address, value);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(toPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sendto(socket, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof(to)) == static_cast<ssize_t>(b.size());
    }
};

}  // namespace e2e
