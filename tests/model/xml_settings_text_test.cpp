/*
 * Checks how a settings document of sections, groups and key/value items turns into text and back.
 * Most tests fill a document with the setters or build text by hand, let DocumentText write it or
 * Parse read it, then look at the result through Get, ItemCount, LastReadReport and
 * ChangeChecksum. A root name given to either side adds or selects one more level around the
 * sections. The tests build their own documents, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "doc_text.h"
#include "model/xml_settings_doc.h"

namespace {

// Hands over the size as well as the data, so text with a NUL byte inside reaches the reader
// whole. A null root reads the text as a plain document. The result is 1 when items were loaded
// and 0 when none were.
int Parse(CXmlSettingsDoc& doc, const std::string& text, const char* root = nullptr) {
    return doc.ParseText(text.data(), text.size(), root);
}

// Returns a marker for a missing item, because an item with an empty value is legal and would
// otherwise look the same.
std::string Get(const CXmlSettingsDoc& doc, const char* section, const char* group,
                const char* key) {
    char value[CXmlSettingsDoc::kValueSize];
    if (doc.GetString(section, group, key, value) == 0) return "<absent>";
    return value;
}

const char kSixLines[] =
    "\t<Preferences>\n"
    "\t\t<Preferences>\n"
    "\t\t\t<val e=\"UseD2D\" v=\"1\"/>\n"
    "\t\t\t<val e=\"HoldTime\" v=\"20\"/>\n"
    "\t\t</Preferences>\n"
    "\t</Preferences>\n";

TEST(SettingsText, WritesPlainAndRootDocuments) {
    CXmlSettingsDoc doc;
    doc.SetInt("Preferences", "Preferences", "UseD2D", 1);
    doc.SetInt("Preferences", "Preferences", "HoldTime", 20);
    EXPECT_EQ(DocumentText(doc), kSixLines);
    // The root only puts two unindented lines around the plain text; the body keeps its
    // indentation. Here one name stands at all three levels.
    EXPECT_EQ(DocumentText(doc, "Preferences"),
              std::string("<Preferences>\n") + kSixLines + "</Preferences>\n");
}

TEST(SettingsText, WritesSectionsAndGroupsInTheOrderTheirNamesCameIn) {
    CXmlSettingsDoc doc;
    doc.SetString("Dev", "General", "Version", "1200");
    doc.SetString("Dev", "Inputs", "Gain 00", "0.00,");
    doc.SetString("Other", "Inputs", "x", "1");
    // Goes back to a group after other groups and another section were begun. The item must join
    // the existing General block below Version, not open a second one.
    doc.SetString("Dev", "General", "Name", "A");
    doc.SetString("Empty", "General", "k", "v");  // section with one group
    EXPECT_EQ(DocumentText(doc),
              "\t<Dev>\n"
              "\t\t<General>\n"
              "\t\t\t<val e=\"Version\" v=\"1200\"/>\n"
              "\t\t\t<val e=\"Name\" v=\"A\"/>\n"
              "\t\t</General>\n"
              "\t\t<Inputs>\n"
              "\t\t\t<val e=\"Gain 00\" v=\"0.00,\"/>\n"
              "\t\t</Inputs>\n"
              "\t</Dev>\n"
              "\t<Other>\n"
              "\t\t<Inputs>\n"
              "\t\t\t<val e=\"x\" v=\"1\"/>\n"
              "\t\t</Inputs>\n"
              "\t</Other>\n"
              "\t<Empty>\n"
              "\t\t<General>\n"
              "\t\t\t<val e=\"k\" v=\"v\"/>\n"
              "\t\t</General>\n"
              "\t</Empty>\n");
}

TEST(SettingsText, WritesNoRootTheReaderCouldNotFind) {
    CXmlSettingsDoc doc;
    doc.SetInt("S", "G", "k", 1);
    // With 248 characters the closing root line is 251 long: two for "</", the name, and one for
    // ">". One character more and the writer returns empty text instead of a document that could
    // not be read back.
    const std::string longest(248, 'r'), tooLong(100000, 'r');
    CXmlSettingsDoc back;
    EXPECT_EQ(Parse(back, DocumentText(doc, longest.c_str()), longest.c_str()), 1);
    EXPECT_EQ(DocumentText(doc, (longest + "r").c_str()), "");
    EXPECT_EQ(DocumentText(doc, tooLong.c_str()), "");
}

TEST(SettingsText, RoundTripsEveryValueKindByteExact) {
    CXmlSettingsDoc doc;
    doc.SetInt("Dev", "General", "Version", 1200);
    doc.SetInt("Dev", "General", "Negative", -42);
    doc.SetFloat("Dev", "Inputs", "Gain 01", -12.345f);
    // Quotes and angle brackets are written as they are, without escapes. The reader can still
    // take the value whole because it looks for "/>" and not for the next quote.
    doc.SetString("Dev", "Inputs", "Name 01", "Vox \"lead\" <L>");
    doc.SetString("Dev", "Inputs", "Empty", "");
    doc.SetString("Dev", "Mixer", "Slider 02 03", "-300.00,-300.00,0.00,");
    // The trailing 1 keeps this call from replacing the value set just before: after the round
    // trip the key still reads as the first one.
    doc.SetString("Dev", "Mixer", "Slider 02 03", "dup", 1);
    doc.SetString("Dev", "General", "", "empty key");
    doc.SetString("Dev", "General", "High", "\xE4\xF6\xFC bytes as they are");
    const std::string once = DocumentText(doc);

    CXmlSettingsDoc back;
    ASSERT_EQ(Parse(back, once), 1);
    EXPECT_EQ(DocumentText(back), once);
    EXPECT_EQ(back.ItemCount(), doc.ItemCount());
    // Floats are written with two decimals. The float nearest to -12.345 lies slightly beyond it,
    // near -12.3450003, so it rounds to -12.35.
    EXPECT_EQ(Get(back, "Dev", "Inputs", "Gain 01"), "-12.35");
    EXPECT_EQ(Get(back, "Dev", "Inputs", "Name 01"), "Vox \"lead\" <L>");
    EXPECT_EQ(Get(back, "Dev", "Mixer", "Slider 02 03"), "-300.00,-300.00,0.00,");
    EXPECT_EQ(back.ChangeChecksum(), doc.ChangeChecksum());
}

// These are the longest key and value read back unchanged: a key of 50 is rejected and a longer
// value is cut to 149, as a later test shows. The line is 3 tabs, 8 characters up to the key, 49,
// 5 between key and value, 149, and 3 at the end.
TEST(SettingsText, CarriesTheLongestItemThroughAFile) {
    // 49-character key, 149-character value: a line of 217 characters.
    const std::string key(49, 'k'), value(149, 'v');
    CXmlSettingsDoc doc;
    doc.SetString("S", "G", key.c_str(), value.c_str());
    CXmlSettingsDoc back;
    ASSERT_EQ(Parse(back, DocumentText(doc)), 1);
    EXPECT_EQ(Get(back, "S", "G", key.c_str()), value);
}

TEST(SettingsText, NeverWritesALineBreakInsideALine) {
    // A value with a line break would otherwise forge the lines after it.
    CXmlSettingsDoc doc;
    doc.SetString("S", "G", "name", "ok\n\t\t</G>\n\t\t<G>\n\t\t\t<val e=\"Slider\" v=\"6\"/>");
    const std::string text = DocumentText(doc);
    // The value ends at its first line break. What follows is lost, not escaped.
    EXPECT_EQ(text, "\t<S>\n\t\t<G>\n\t\t\t<val e=\"name\" v=\"ok\"/>\n\t\t</G>\n\t</S>\n");
}

TEST(SettingsText, ReadsRootsByExactNameOrConnectionSuffix) {
    CXmlSettingsDoc windows, dev, devFw, devPlus;
    windows.SetInt("Workspace", "Windows", "NumOfWins", 2);
    dev.SetString("QuorvelUX", "General", "Version", "1200");
    devFw.SetString("QuorvelUXFW", "General", "Version", "1100");
    devPlus.SetString("QuorvelUX2", "General", "Version", "900");
    // Four root documents stand one after the other in one text. The one ending in 2 lies between
    // the two that belong together, so the reader must pass over a root that does not match and go
    // on looking.
    const std::string file = DocumentText(windows, "Windows") + DocumentText(dev, "QuorvelUX") +
                             DocumentText(devPlus, "QuorvelUX2") +
                             DocumentText(devFw, "QuorvelUXFW");

    struct Case {
        const char* root;
        int items;
        const char* section;
        const char* version;
    };
    const Case cases[] = {
        {"Windows", 1, "Workspace", nullptr},
        {"QuorvelUX", 2, "QuorvelUX", "1200"},  // and the second connection's root
        {"QuorvelUX2", 1, "QuorvelUX2", "900"},
        {"QuorvelUXFW", 1, "QuorvelUXFW", "1100"},
        {"Quorvel", 0, nullptr, nullptr},  // a part of a name is not the name
        {"UX", 0, nullptr, nullptr},
        {"Window", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CXmlSettingsDoc doc;
        // The result is not checked here because some of the roots match nothing; the item count
        // covers both outcomes.
        Parse(doc, file, c.root);
        EXPECT_EQ(doc.ItemCount(), c.items) << c.root;
        if (c.version != nullptr) {
            EXPECT_EQ(Get(doc, c.section, "General", "Version"), c.version) << c.root;
        }
    }
    CXmlSettingsDoc doc;
    Parse(doc, file, "QuorvelUX");
    // The items of the suffixed root keep their own section name, so they do not mix with those of
    // the first.
    EXPECT_EQ(Get(doc, "QuorvelUXFW", "General", "Version"), "1100");
    EXPECT_EQ(doc.GetInt("Workspace", "Windows", "NumOfWins", -1), -1);
}

TEST(SettingsText, ReadsARootDocumentAsAPlainOneOneLevelUp) {
    CXmlSettingsDoc doc;
    doc.SetString("Sec", "G1", "a", "1");
    doc.SetString("Sec", "G2", "b", "2");
    CXmlSettingsDoc plain;
    ASSERT_EQ(Parse(plain, DocumentText(doc, "Root")), 1);
    // The root is the section, the sections are groups, and the items of all their groups land
    // in that one group.
    EXPECT_EQ(Get(plain, "Root", "Sec", "a"), "1");
    // "</G1>" and "</G2>" close nothing, since the open group is Sec. That is why b still lands
    // beside a.
    EXPECT_EQ(Get(plain, "Root", "Sec", "b"), "2");
    EXPECT_EQ(plain.ItemCount(), 2);
}

TEST(SettingsText, ToleratesCrLfAndAnyIndentation) {
    const std::string text =
        "<S>\r\n"
        "   <G>\r\n"
        "<val e=\"k\" v=\"v\"/>\r\n"
        "\t\t\t<val e=\"q\" v=\"a \"quoted\" b\"/>\r\n"
        "</G>\r\n"
        "\t\t</S>\r\n";
    CXmlSettingsDoc doc;
    ASSERT_EQ(Parse(doc, text), 1);
    EXPECT_EQ(Get(doc, "S", "G", "k"), "v");
    EXPECT_EQ(Get(doc, "S", "G", "q"), "a \"quoted\" b");
    // Writing the document again gives the usual tabs and bare LFs: the layout of the text read is
    // not kept.
    EXPECT_EQ(DocumentText(doc),
              "\t<S>\n\t\t<G>\n\t\t\t<val e=\"k\" v=\"v\"/>\n"
              "\t\t\t<val e=\"q\" v=\"a \"quoted\" b\"/>\n\t\t</G>\n\t</S>\n");
}

TEST(SettingsText, ReadsWhatIsSoundAndReportsTheRest) {
    // Each line is set between two sound items, which shows that a bad line costs only itself. For
    // "ab/>c" the first "/>" follows b, and the value stops one character before it, where the
    // closing quote normally stands, which leaves "a".
    struct Case {
        const char* line;
        const char* value;  // what k reads as afterwards; null: absent
        // Counts only lines that look like items but have unusable parts. A line without "<" or
        // "/>" is passed over uncounted.
        int rejected;
        int cut;
    };
    const std::string value200(200, 'w');
    // This string and the next need names of their own: the table keeps only their c_str pointers,
    // which must stay valid through the loop.
    const std::string longValueLine = "<val e=\"k\" v=\"" + value200 + "\"/>";
    // A key that is too long is rejected where a value would be cut, since a shortened key would
    // name a different item.
    const std::string key50Line = "<val e=\"" + std::string(50, 'k') + "\" v=\"x\"/>";
    const Case cases[] = {
        {"<val e=\"k\" v=\"fine\"/>", "fine", 0, 0},
        {"<val e=\"k\" v=\"ab/>c\"/>", "a", 0, 0},    // value ends a character before "/>"
        {"<val v=\"x\" e=\"k\"/>", nullptr, 1, 0},    // value marker before the key marker
        {"<val e=\"k/>\" v=\"x\"/>", nullptr, 1, 0},  // "/>" before the value marker
        {"<val e=\"k\" v=\"/>", nullptr, 1, 0},       // "/>" right at the value
        {"<val e=\"kv=\"x\"/>", nullptr, 1, 0},       // markers overlapping
        {"<val e=\"k\" v=\"x\">", nullptr, 0, 0},     // no "/>": not an item
        {"val e=\"k\" v=\"x\"/>", nullptr, 0, 0},     // no '<'
        {longValueLine.c_str(), nullptr, 0, 1},
        {key50Line.c_str(), nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<S>\n<G>\n<val e=\"before\" v=\"1\"/>\n") + c.line +
                                 "\n<val e=\"after\" v=\"2\"/>\n</G>\n</S>\n";
        CXmlSettingsDoc doc;
        EXPECT_EQ(Parse(doc, text), 1) << c.line;
        EXPECT_EQ(Get(doc, "S", "G", "before"), "1") << c.line;
        EXPECT_EQ(Get(doc, "S", "G", "after"), "2") << c.line;
        if (c.cut != 0) {
            // The table holds null for this case, so the expected text, the first 149 of 200
            // characters, is worked out here.
            EXPECT_EQ(Get(doc, "S", "G", "k"), value200.substr(0, 149));
        } else {
            EXPECT_EQ(Get(doc, "S", "G", "k"), c.value != nullptr ? c.value : "<absent>") << c.line;
        }
        EXPECT_EQ(doc.LastReadReport().rejectedLines, c.rejected) << c.line;
        EXPECT_EQ(doc.LastReadReport().cutValues, c.cut) << c.line;
    }
}

TEST(SettingsText, RejectsATagWhoseEndComesBeforeItsStart) {
    CXmlSettingsDoc doc;
    // In the first line ">" is at index 1 and "<" at index 3, so no name lies between them. The
    // line is counted and the proper "<S>" after it still opens the section.
    EXPECT_EQ(Parse(doc, "x>y<S\n<S>\n<G>\n<val e=\"k\" v=\"1\"/>\n</G>\n</S>\n"), 1);
    EXPECT_EQ(doc.LastReadReport().rejectedLines, 1);
    EXPECT_EQ(Get(doc, "S", "G", "k"), "1");
}

TEST(SettingsText, SkipsLinesLongerThanTheLimitWhole) {
    // This makes 317 characters, too long for a line. A value of 200 makes only 217, so that line
    // is read and just its value cut.
    const std::string longLine = "<val e=\"k\" v=\"" + std::string(300, 'x') + "\"/>";
    // Long enough to run through several read chunks of the reader, without any LF.
    const std::string hugeLine = "<val e=\"h\" v=\"" + std::string(200000, 'y') + "\"/>";
    const std::string text =
        "<S>\n<G>\n" + longLine + "\n" + hugeLine + "\n<val e=\"after\" v=\"2\"/>\n</G>\n</S>\n";
    CXmlSettingsDoc doc;
    EXPECT_EQ(Parse(doc, text), 1);
    // The huge line counts once, however many chunks it runs through, and its tail is not taken
    // for a new line.
    EXPECT_EQ(doc.LastReadReport().longLines, 2);
    EXPECT_EQ(Get(doc, "S", "G", "k"), "<absent>");
    EXPECT_EQ(Get(doc, "S", "G", "h"), "<absent>");
    EXPECT_EQ(Get(doc, "S", "G", "after"), "2");
}

TEST(SettingsText, DropsItemsUnderNamesTheDocumentCannotHold) {
    // A name of 30 characters is too long for a group. Its closing line must still be recognised,
    // or G would not open as a group of its own afterwards.
    const std::string longName(30, 'n');
    const std::string text = "<S>\n<" + longName + ">\n<val e=\"a\" v=\"1\"/>\n</" + longName +
                             ">\n<G>\n<val e=\"b\" v=\"2\"/>\n</G>\n</S>\n";
    CXmlSettingsDoc doc;
    EXPECT_EQ(Parse(doc, text), 1);
    EXPECT_EQ(doc.LastReadReport().droppedItems, 1);
    EXPECT_EQ(doc.ItemCount(), 1);
    EXPECT_EQ(Get(doc, "S", "G", "b"), "2");
}

TEST(SettingsText, ClosesOnlyTheLevelNamedExactly) {
    // "</Inputs>" does not close a group named "Input".
    const std::string text =
        "<S>\n<Input>\n<val e=\"a\" v=\"1\"/>\n</Inputs>\n<val e=\"b\" v=\"2\"/>\n</Input>\n"
        "<val e=\"outside\" v=\"3\"/>\n</S>\n";
    CXmlSettingsDoc doc;
    EXPECT_EQ(Parse(doc, text), 1);
    EXPECT_EQ(Get(doc, "S", "Input", "b"), "2");
    // Items a and b count. The third comes after "</Input>", with a section open but no group, and
    // is left out.
    EXPECT_EQ(doc.ItemCount(), 2);
}

// A group left open makes the whole text fail, including the groups completed before it. A section
// left open is tolerated.
TEST(SettingsText, ATextCutShortInsideAGroupLoadsNothing) {
    struct Case {
        const char* text;
        int result;
        int items;
    };
    const Case cases[] = {
        // Cut after a group open line, with earlier groups complete.
        {"<S>\n<A>\n<val e=\"a\" v=\"1\"/>\n</A>\n<B>\n", 0, 0},
        {"<S>\n<A>\n<val e=\"a\" v=\"1\"/>\n", 0, 0},
        // Cut in the middle of an item line: the piece without LF is not read.
        {"<S>\n<A>\n<val e=\"a\" v=\"1\"/>\n</A>\n<B>\n<val e=\"b\" v=", 0, 0},
        // Cut between groups: what is complete loads.
        {"<S>\n<A>\n<val e=\"a\" v=\"1\"/>\n</A>\n", 1, 1},
        {"<S>\n<A>\n<val e=\"a\" v=\"1\"/>\n</A>\n</S", 1, 1},
        {"", 0, 0},
        {"<S>\n<A>\n</A>\n</S>\n", 0, 0},
    };
    for (const Case& c : cases) {
        CXmlSettingsDoc doc;
        // Present before the read to show that reading replaces the content: it is gone after a
        // failed read too, and is not added to the count after a good one.
        doc.SetString("Default", "G", "k", "kept?");
        EXPECT_EQ(Parse(doc, c.text), c.result) << c.text;
        EXPECT_EQ(doc.ItemCount(), c.items) << c.text;
    }
}

TEST(SettingsText, TakesALineUpToANulByte) {
    // The line ends at the NUL, which leaves an item without its "/>", so n is not stored. The NUL
    // is appended as a single character because a literal would end there.
    const std::string text = std::string("<S>\n<G>\n<val e=\"k\" v=\"1\"/>\n<val e=\"n\" v=\"a") +
                             '\0' + "b\"/>\n</G>\n</S>\n";
    CXmlSettingsDoc doc;
    EXPECT_EQ(Parse(doc, text), 1);
    EXPECT_EQ(Get(doc, "S", "G", "k"), "1");
    EXPECT_EQ(Get(doc, "S", "G", "n"), "<absent>");
}

TEST(SettingsText, ChecksumFollowsContentNotOrder) {
    CXmlSettingsDoc a, b;
    a.SetString("S", "G", "x", "1");
    a.SetString("S", "H", "y", "2");
    b.SetString("S", "H", "y", "2");
    b.SetString("S", "G", "x", "1");
    EXPECT_EQ(a.ChangeChecksum(), b.ChangeChecksum());
    // Zero is what an empty document gives, so one with items must differ from it.
    EXPECT_NE(a.ChangeChecksum(), 0u);

    const std::uint32_t before = a.ChangeChecksum();
    a.SetString("S", "G", "", "");  // an empty key still makes a line
    EXPECT_NE(a.ChangeChecksum(), before);

    // Only the group of x differs from b, so the checksum must take in where an item stands as
    // well as its key and value.
    CXmlSettingsDoc moved;  // same item under another group
    moved.SetString("S", "H", "x", "1");
    moved.SetString("S", "H", "y", "2");
    EXPECT_NE(moved.ChangeChecksum(), b.ChangeChecksum());

    CXmlSettingsDoc changed;
    changed.SetString("S", "G", "x", "1");
    changed.SetString("S", "H", "y", "3");
    EXPECT_NE(changed.ChangeChecksum(), b.ChangeChecksum());

    CXmlSettingsDoc empty;
    EXPECT_EQ(empty.ChangeChecksum(), 0u);
}

}  // namespace
