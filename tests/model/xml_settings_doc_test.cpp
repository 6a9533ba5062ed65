/*
 * Checks a settings store that keeps items as text under a section, a group and a key. Typed
 * setters format into that text and typed getters parse it again, so several tests compare both
 * the text and the number. Setting normally replaces the first matching item, while a last
 * argument of 1 appends another one; lookups return the first match, and only iteration reaches
 * later duplicates. Iteration is stateful: SelectGroup picks the group, then NextItem walks it.
 * The remaining tests pin the hash, the fixed limits on names, keys, values and items, and what
 * Clear leaves behind.
 */
#include "model/xml_settings_doc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// Turns a missing item into a marker text, so that tests can tell it from an item stored with an
// empty value.
std::string Get(const CXmlSettingsDoc& doc, const char* section, const char* group,
                const char* key) {
    char value[CXmlSettingsDoc::kValueSize];
    if (doc.GetString(section, group, key, value) == 0) return "<absent>";
    return value;
}

TEST(SettingsKeyHash, IsTheNonReflectedCrcShiftedBy8) {
    EXPECT_EQ(CXmlSettingsDoc::Crc(0, "123456789", 9), 0x89A1897Fu);
    // KeyHash drops the CRC's low byte: 0x89A1897F >> 8 is 0x0089A189. Only 24 bits remain, so
    // different keys can share a hash.
    EXPECT_EQ(CXmlSettingsDoc::KeyHash("123456789"), 0x0089A189u);
    EXPECT_EQ(CXmlSettingsDoc::KeyHash(""), 0u);
    // The CRC runs on: two calls over the halves give the whole.
    EXPECT_EQ(CXmlSettingsDoc::Crc(CXmlSettingsDoc::Crc(0, "1234", 4), "56789", 5), 0x89A1897Fu);
}

TEST(SettingsDoc, StoresValuesAsTheirTexts) {
    CXmlSettingsDoc doc;
    struct Case {
        const char* key;
        float value;
        const char* text;
    };
    // Floats are stored with two decimals. 0.125f is an exact tie and goes to the even digit,
    // 0.12, and -0.004f keeps its sign although it rounds to zero.
    const Case floats[] = {
        {"a", 0.126f, "0.13"},   {"b", -300.0f, "-300.00"}, {"c", 0.0f, "0.00"},
        {"d", -0.004f, "-0.00"}, {"e", 1e6f, "1000000.00"}, {"f", 0.125f, "0.12"},
        {"g", 2.675f, "2.67"},  // 2.675f lies just below 2.675
    };
    for (const Case& c : floats) {
        ASSERT_EQ(doc.SetFloat("S", "G", c.key, c.value), 1);
        EXPECT_EQ(Get(doc, "S", "G", c.key), c.text) << c.key;
    }
    // The rounding happens on storing, so 0.126 comes back as 0.13; the default 9.0 plays no part
    // because the item exists.
    EXPECT_FLOAT_EQ(doc.GetFloat("S", "G", "a", 9.0), 0.13f);

    const int ints[] = {0, 5, -7, INT_MAX, INT_MIN};
    for (int v : ints) {
        ASSERT_EQ(doc.SetInt("S", "I", "k", v), 1);
        EXPECT_EQ(Get(doc, "S", "I", "k"), std::to_string(v));
        EXPECT_EQ(doc.GetInt("S", "I", "k", 99), v);
    }
    // Quotes and angle brackets have a meaning in XML, but in the store the value stays as given,
    // without escapes.
    ASSERT_EQ(doc.SetString("S", "T", "name", "Main \"L\" <1>"), 1);
    EXPECT_EQ(Get(doc, "S", "T", "name"), "Main \"L\" <1>");
}

TEST(SettingsDoc, ReadsNumbersLikeTheCLibrary) {
    CXmlSettingsDoc doc;
    struct Case {
        const char* text;
        int asInt;
        float asFloat;
    };
    // Parsing skips leading blanks and stops at the first character that does not fit, so "-3x"
    // gives -3 and text without a number gives 0. Integers out of range end at INT_MAX or INT_MIN.
    const Case cases[] = {
        {"", 0, 0.0f},
        {"abc", 0, 0.0f},
        {"1.5", 1, 1.5f},
        {" 12", 12, 12.0f},
        {"-3x", -3, -3.0f},
        {"99999999999", INT_MAX, 99999999999.0f},
        {"-99999999999", INT_MIN, -99999999999.0f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(doc.SetString("S", "G", "k", c.text), 1);
        // The default -10 matches no expected result, so a getter that wrongly fell back to it for
        // unparsable text would show up.
        EXPECT_EQ(doc.GetInt("S", "G", "k", -10), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(doc.GetFloat("S", "G", "k", -10.0), c.asFloat) << c.text;
    }
    // Only an absent item gives the default.
    EXPECT_EQ(doc.GetInt("S", "G", "missing", -10), -10);
    EXPECT_FLOAT_EQ(doc.GetFloat("S", "G", "missing", 2.5), 2.5f);
    EXPECT_EQ(doc.GetInt("S", "nogroup", "k", -10), -10);
}

TEST(SettingsDoc, ReplacesOrAppendsAndLookupsFindTheFirst) {
    CXmlSettingsDoc doc;
    EXPECT_EQ(doc.SetInt("S", "G", "k", 5), 1);
    EXPECT_EQ(doc.SetInt("S", "G", "k", 5), 1);
    EXPECT_EQ(doc.ItemCount(), 1);
    EXPECT_EQ(doc.SetInt("S", "G", "k", 6), 1);
    EXPECT_EQ(doc.ItemCount(), 1);
    EXPECT_EQ(doc.GetInt("S", "G", "k", 0), 6);

    CXmlSettingsDoc appended;
    // The final 1 appends without replacing, so S/G/k exists twice, as 5 and then 7, and a lookup
    // sees only the 5.
    EXPECT_EQ(appended.SetInt("S", "G", "k", 5, 1), 1);
    EXPECT_EQ(appended.SetInt("S", "G", "k", 7, 1), 1);
    EXPECT_EQ(appended.ItemCount(), 2);
    EXPECT_EQ(appended.GetInt("S", "G", "k", 0), 5);
    // A replace after appends changes the first one only.
    EXPECT_EQ(appended.SetInt("S", "G", "k", 8), 1);
    EXPECT_EQ(appended.GetInt("S", "G", "k", 0), 8);
    // Iteration is the way to see the second item: after the replace the order is 8, 7, so neither
    // the position nor the later duplicate changed.
    appended.SelectGroup("S", "G");
    char key[50], value[150];
    ASSERT_EQ(appended.NextItem(key, value), 1);
    EXPECT_STREQ(value, "8");
    ASSERT_EQ(appended.NextItem(key, value), 1);
    EXPECT_STREQ(value, "7");
}

TEST(SettingsDoc, FindsEveryKeyOfALargeDocumentAfterItsIndexGrows) {
    // Lookups between bulk appends build the index early; it must keep up as it grows.
    CXmlSettingsDoc doc;
    char key[32];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(key, sizeof(key), "Slider %02i %02i", i / 100, i % 100);
        // Even numbers go to "Inputs" and odd ones to "Mixer". Appending is enough since no key
        // occurs twice.
        ASSERT_EQ(doc.SetInt("Dev", i % 2 ? "Mixer" : "Inputs", key, i, 1), 1);
        if (i == 10) {
            EXPECT_EQ(doc.GetInt("Dev", "Inputs", "Slider 00 00", -1), 0);
        }
    }
    // The stride is odd, so the sample alternates between both groups while spanning the whole
    // document.
    for (int i = 0; i < 20000; i += 7) {
        std::snprintf(key, sizeof(key), "Slider %02i %02i", i / 100, i % 100);
        EXPECT_EQ(doc.GetInt("Dev", i % 2 ? "Mixer" : "Inputs", key, -1), i) << key;
        // The same key under the other group does not exist.
        EXPECT_EQ(doc.GetInt("Dev", i % 2 ? "Inputs" : "Mixer", key, -1), -1) << key;
    }
    EXPECT_EQ(doc.ItemCount(), 20000);
}

TEST(SettingsDoc, KeepsSectionsAndGroupsApart) {
    CXmlSettingsDoc doc;
    ASSERT_EQ(doc.SetString("A", "B", "k", "ab"), 1);
    ASSERT_EQ(doc.SetString("C", "B", "k", "cb"), 1);
    ASSERT_EQ(doc.SetString("A", "D", "k", "ad"), 1);
    EXPECT_EQ(Get(doc, "A", "B", "k"), "ab");
    EXPECT_EQ(Get(doc, "C", "B", "k"), "cb");
    EXPECT_EQ(Get(doc, "A", "D", "k"), "ad");
    // Section C and group D are both known names, but no item joins them, so the pair must not
    // match.
    EXPECT_EQ(Get(doc, "C", "D", "k"), "<absent>");
    // Names compare exactly.
    EXPECT_EQ(Get(doc, "a", "B", "k"), "<absent>");
    EXPECT_EQ(Get(doc, "A", "B", "K"), "<absent>");
    EXPECT_EQ(doc.ItemCount(), 3);
}

TEST(SettingsDoc, NameTablesHoldAHundredNamesEach) {
    CXmlSettingsDoc doc;
    char name[32];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof(name), "Group%i", i);
        ASSERT_EQ(doc.SetInt("S0", name, "k", i), 1);
    }
    // A 101st group name fails, also in a new section; the new section's name stays entered.
    EXPECT_EQ(doc.SetInt("S0", "Group100", "k", 1), 0);
    EXPECT_EQ(doc.SetInt("S1", "Group100", "k", 1), 0);
    EXPECT_EQ(doc.GetSectionName(1, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "S1");
    // A group name entered by another section works in any section.
    EXPECT_EQ(doc.SetInt("S1", "Group7", "k", 77), 1);
    EXPECT_EQ(doc.GetInt("S1", "Group7", "k", 0), 77);
    EXPECT_EQ(doc.GetInt("S0", "Group7", "k", 0), 7);

    // Starts at 2 because S0 and S1 are already entered, the latter by the failed call above. S2
    // to S99 bring the table to 100.
    for (int i = 2; i < 100; ++i) {
        std::snprintf(name, sizeof(name), "S%i", i);
        ASSERT_EQ(doc.SetInt(name, "Group0", "k", i), 1);
    }
    EXPECT_EQ(doc.SetInt("S100", "Group0", "k", 1), 0);
    EXPECT_EQ(doc.GetInt("S99", "Group0", "k", 0), 99);
    EXPECT_EQ(doc.GetSectionName(100, name, sizeof(name)), 0);
    EXPECT_EQ(doc.GetSectionName(-1, name, sizeof(name)), 0);
}

TEST(SettingsDoc, RefusesLongNamesAndKeysAndCutsLongValues) {
    // The lengths sit on both sides of the limits: 29 characters for section and group names, 49
    // for keys and 149 for values. Names and keys beyond that are refused, since a cut one could
    // collide with another, whereas a long value is only cut.
    const std::string name29(29, 'n'), name30(30, 'n');
    const std::string key49(49, 'k'), key50(50, 'k');
    const std::string value149(149, 'v'), value200(200, 'w');
    CXmlSettingsDoc doc;
    EXPECT_EQ(doc.SetString(name29.c_str(), name29.c_str(), key49.c_str(), value149.c_str()), 1);
    EXPECT_EQ(Get(doc, name29.c_str(), name29.c_str(), key49.c_str()), value149);
    EXPECT_EQ(doc.SetString(name30.c_str(), "G", "k", "v"), 0);
    EXPECT_EQ(doc.SetString("S", name30.c_str(), "k", "v"), 0);
    EXPECT_EQ(doc.SetString("S", "G", key50.c_str(), "v"), 0);
    // A 50-character key must not find the item of its first 49 characters.
    EXPECT_EQ(doc.SetString(name29.c_str(), name29.c_str(), (key49 + "x").c_str(), "v"), 0);
    EXPECT_EQ(Get(doc, name29.c_str(), name29.c_str(), key49.c_str()), value149);
    EXPECT_EQ(doc.SetString("S", "G", "long", value200.c_str()), 1);
    EXPECT_EQ(Get(doc, "S", "G", "long"), value200.substr(0, 149));
    // Only the first call and the "long" one stored anything; the refused calls left no items.
    EXPECT_EQ(doc.ItemCount(), 2);

    // Output buffers are never overrun: a short one gets the value cut.
    char small[5];
    EXPECT_EQ(doc.GetString("S", "G", "long", small), 1);
    EXPECT_STREQ(small, "wwww");
}

TEST(SettingsDoc, ClearForgetsItemsAndNamesButKeepsTheRememberedName) {
    CXmlSettingsDoc doc;
    // The file name is remembered even though no such file is expected to load, and it must
    // outlive Clear.
    doc.LoadFile("surely-missing.xml");
    ASSERT_EQ(doc.SetString("S", "G", "k", "v"), 1);
    ASSERT_EQ(doc.GetInt("S", "G", "k", -1), 0);  // the cache and index hold S/G/k now
    // The lookup just before has filled the cache, so a Clear that emptied only the items could
    // still answer from stale entries.
    doc.Clear();
    EXPECT_EQ(Get(doc, "S", "G", "k"), "<absent>");
    EXPECT_EQ(doc.SelectGroup("S", "G"), 0);
    EXPECT_EQ(doc.ItemCount(), 0);
    char name[32];
    EXPECT_EQ(doc.GetSectionName(0, name, sizeof(name)), 0);
    EXPECT_STREQ(doc.RememberedFileName(), "surely-missing.xml");
    // Usable again after Clear, from slot 0.
    ASSERT_EQ(doc.SetString("T", "G", "k", "w"), 1);
    EXPECT_EQ(doc.GetSectionName(0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "T");
}

TEST(SettingsDoc, IteratesOneGroupInInsertionOrder) {
    CXmlSettingsDoc doc;
    doc.SetString("S", "A", "one", "1");
    doc.SetString("S", "B", "other", "x");
    doc.SetString("S", "A", "two", "2");
    doc.SetString("T", "A", "three", "3");
    doc.SetString("S", "A", "four", "4");
    std::string seen;
    char key[50], value[150];
    // The items of S/A are interleaved with those of another group and another section, so
    // NextItem has to skip both while keeping the order of insertion.
    ASSERT_EQ(doc.SelectGroup("S", "A"), 1);
    while (doc.NextItem(key, value) == 1)
        seen += std::string(key) + "=" + value + ";";
    EXPECT_EQ(seen, "one=1;two=2;four=4;");
    // Once the end is reached, further calls keep returning 0 rather than starting over.
    EXPECT_EQ(doc.NextItem(key, value), 0);

    EXPECT_EQ(doc.SelectGroup("S", "C"), 0);
    EXPECT_EQ(doc.NextItem(key, value), 0);
}

TEST(SettingsDoc, StripNameDropsBlanksAndParentheses) {
    struct Case {
        const char* src;
        int size;
        const char* expected;
    };
    // The size counts the terminator: with 8, seven characters remain. A null source counts as
    // empty and still succeeds.
    const Case cases[] = {
        {"Quorvel UX (23891045)", 100, "QuorvelUX23891045"},
        {"Kestrane 802 FW", 100, "Kestrane802FW"},
        {"Quorvel UX (23891045)", 8, "Quorvel"},
        {"()  ", 10, ""},
        {nullptr, 10, ""},
    };
    for (const Case& c : cases) {
        char out[100];
        EXPECT_EQ(CXmlSettingsDoc::StripName(c.src, out, c.size), 1);
        EXPECT_STREQ(out, c.expected);
    }
    // With size 0 there is no room even for the terminator, so the call must fail and leave the
    // buffer untouched.
    char none[1] = {'x'};
    EXPECT_EQ(CXmlSettingsDoc::StripName("abc", none, 0), 0);
    EXPECT_EQ(none[0], 'x');
}

TEST(SettingsDoc, ItemStoreEndsAtItsCapacity) {
    CXmlSettingsDoc doc;
    // Appending is essential here: a plain set of the same key would rewrite one item and the
    // store would never fill.
    for (int i = 0; i < CXmlSettingsDoc::kMaxItems; ++i)
        ASSERT_EQ(doc.SetString("S", "G", "k", "", 1), 1) << i;
    // A full store refuses both a new key and an appended duplicate, and the count stays at the
    // maximum.
    EXPECT_EQ(doc.SetString("S", "G", "k2", "x"), 0);
    EXPECT_EQ(doc.SetString("S", "G", "k", "x", 1), 0);
    EXPECT_EQ(doc.ItemCount(), CXmlSettingsDoc::kMaxItems);
    // A replace of an existing item still works: it needs no new slot.
    EXPECT_EQ(doc.SetString("S", "G", "k", "first"), 1);
    EXPECT_EQ(Get(doc, "S", "G", "k"), "first");
}

}  // namespace
