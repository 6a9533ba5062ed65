/*
 * Walks a captured bundle element by element and appends each decoded message to the caller's
 * list, stopping with a test failure at the first malformed one.
 */
#include "osc_test_util.h"

#include <gtest/gtest.h>

namespace osc_test {

void Capture::Decode(const Bytes& d, std::vector<Sent>& out) {
    ASSERT_GE(d.size(), 16u);
    ASSERT_LE(d.size(), 484u) << "bundles stay within 480 bytes plus the last size word";
    ASSERT_EQ(0, std::memcmp(d.data(), "#bundle\0", 8));
    std::size_t pos = 16;
    while (pos < d.size()) {
        ASSERT_LE(pos + 4, d.size());
        const std::uint32_t size = Be32(d, pos);
        pos += 4;
        ASSERT_EQ(0u, size % 4);
        ASSERT_LE(pos + size, d.size());
        const std::size_t end = pos + size;
        Sent m;
        std::size_t p = pos;
        m.address = TakeString(d, p, end);
        // TakeString reports a malformed string by leaving p past end, which these checks catch
        // before the next read.
        ASSERT_LE(p, end);
        m.tags = TakeString(d, p, end);
        ASSERT_LE(p, end);
        ASSERT_FALSE(m.tags.empty()) << m.address << ": every message carries a type-tag string";
        ASSERT_EQ(',', m.tags[0]);
        for (std::size_t i = 1; i < m.tags.size(); ++i) {
            if (m.tags[i] == 'f') {
                ASSERT_LE(p + 4, end);
                const std::uint32_t bits = Be32(d, p);
                float f;
                std::memcpy(&f, &bits, sizeof(f));
                // Only the first argument is kept; the tag at index 0 is the comma.
                if (i == 1) m.f = f;
                p += 4;
            } else {
                ASSERT_EQ('s', m.tags[i]);
                std::string s = TakeString(d, p, end);
                ASSERT_LE(p, end);
                if (i == 1) m.s = s;
            }
        }
        // The arguments must fill the element exactly, so leftover bytes fail too.
        ASSERT_EQ(end, p) << m.address;
        out.push_back(m);
        pos = end;
    }
}

}  // namespace osc_test
