// Reading of received OSC datagrams (format in osc_packet.h).

#include "remote/osc_packet.h"

#include <cstring>

namespace {

constexpr char kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
constexpr int kBundleHeader = 16;

int Pad4(int n) {
    return (n + 3) & ~3;
}

std::uint32_t ReadBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// A byte reader over [pos, end) with a sticky ok flag.
struct Reader {
    const std::uint8_t* pos;
    const std::uint8_t* end;
    bool ok = true;

    int Left() const { return static_cast<int>(end - pos); }
    bool Skip(int n) {
        if (!ok || n < 0 || n > Left()) return ok = false;
        pos += n;
        return true;
    }
    // A NUL-terminated string and its padding; returns its start, null when it does not fit.
    const char* String(int* length) {
        if (!ok) return nullptr;
        const void* nul = std::memchr(pos, 0, static_cast<std::size_t>(Left()));
        if (nul == nullptr) {
            ok = false;
            return nullptr;
        }
        const char* s = reinterpret_cast<const char*>(pos);
        const int n = static_cast<int>(static_cast<const std::uint8_t*>(nul) - pos);
        if (length != nullptr) *length = n;
        // The padding may be cut at the very end of the data; a string that ends there is whole.
        const int padded = Pad4(n + 1);
        pos += padded <= Left() ? padded : Left();
        return s;
    }
    bool Be32(std::uint32_t* out) {
        if (!ok || Left() < 4) return ok = false;
        *out = ReadBe32(pos);
        pos += 4;
        return true;
    }
};

float FloatFromBits(std::uint32_t bits) {
    float f;
    static_assert(sizeof(f) == sizeof(bits));
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Skips (or, for the first 'f', reads) the argument of one tag. false when the tag is unknown or
// the argument does not fit.
bool ReadArgument(Reader& r, char tag, OscMessageView& m, bool* unknown) {
    std::uint32_t word = 0;
    switch (tag) {
        case 'f':
            if (!r.Be32(&word)) return false;
            if (m.HasFloat == 0) {
                m.HasFloat = 1;
                m.X = FloatFromBits(word);
            }
            return true;
        case 'i':
        case 'r':
        case 'c':
        case 'm': return r.Skip(4);
        case 'h':
        case 't':
        case 'd': return r.Skip(8);
        case 's':
        case 'S': return r.String(nullptr) != nullptr;
        case 'b':
            if (!r.Be32(&word)) return false;
            if (word > static_cast<std::uint32_t>(r.Left())) return r.ok = false;
            return r.Skip(Pad4(static_cast<int>(word)) <= r.Left() ? Pad4(static_cast<int>(word))
                                                                   : static_cast<int>(word));
        case 'T':
        case 'F':
        case 'N':
        case 'I':
        case '[':
        case ']': return true;
        default: *unknown = true; return false;
    }
}

// One message from r; r ends behind it. false when it did not fit.
bool ReadMessage(Reader& r, OscMessageView& m, OscReadResult& result) {
    int length = 0;
    const char* address = r.String(&length);
    if (address == nullptr) return false;
    const int kept = length < kOscAddressKept ? length : kOscAddressKept;
    std::memcpy(m.Address, address, static_cast<std::size_t>(kept));
    m.Address[kept] = '\0';
    // A message without a type-tag string (older senders) carries no arguments we can read.
    if (r.Left() == 0 || *r.pos != ',') return true;
    int tagCount = 0;
    const char* tags = r.String(&tagCount);
    if (tags == nullptr) return false;
    for (int i = 1; i < tagCount; ++i) {
        bool unknown = false;
        if (ReadArgument(r, tags[i], m, &unknown)) continue;
        if (unknown) {
            // The rest cannot be sized, so nothing behind it can be found either; what was
            // read so far still counts.
            ++result.UnknownTags;
            r.pos = r.end;
            return true;
        }
        return false;
    }
    return true;
}

void ReadElements(Reader& r, sv::FunctionRef<void(const OscMessageView&)>& onMessage,
                  OscReadResult& result) {
    r.pos += kBundleHeader;
    while (r.Left() >= 4) {
        const std::uint32_t size = ReadBe32(r.pos);
        r.pos += 4;
        if (size < 4 || size % 4 != 0 || size > static_cast<std::uint32_t>(r.Left())) {
            // The sizes after a bad one cannot be trusted.
            ++result.BadElements;
            return;
        }
        Reader element{r.pos, r.pos + size};
        r.pos += size;
        if (size >= sizeof(kBundleTag) && std::memcmp(element.pos, kBundleTag, 8) == 0) {
            ++result.NestedBundles;
            continue;
        }
        OscMessageView m;
        if (!ReadMessage(element, m, result)) {
            ++result.Malformed;
            continue;
        }
        ++result.Messages;
        onMessage(m);
    }
}

}  // namespace

OscReadResult OscReadDatagram(const std::uint8_t* data, int length,
                              sv::FunctionRef<void(const OscMessageView&)> onMessage) {
    OscReadResult result;
    if (data == nullptr || length <= 0) return result;
    Reader r{data, data + length};
    if (length >= kBundleHeader && std::memcmp(data, kBundleTag, sizeof(kBundleTag)) == 0) {
        ReadElements(r, onMessage, result);
        return result;
    }
    if (length >= 8 && std::memcmp(data, kBundleTag, sizeof(kBundleTag)) == 0) {
        ++result.Malformed;  // a bundle too short for its time tag
        return result;
    }
    while (r.Left() > 0) {
        OscMessageView m;
        if (!ReadMessage(r, m, result)) {
            ++result.Malformed;
            break;
        }
        ++result.Messages;
        onMessage(m);
    }
    return result;
}
