// Fuzz target of the settings-document reader: any bytes, read plain and as root documents, in
// read chunks of every size. Besides not crashing, a document read back from its own text must
// come out the same: write, read, write again gives the same text, items and checksum.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../model/doc_text.h"
#include "model/xml_settings_doc.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

int ParseInChunks(CXmlSettingsDoc& doc, const char* data, std::size_t size, int chunk,
                  const char* root) {
    std::size_t offset = 0;
    return doc.ParseStream(
        [&](char* buffer, int room) {
            std::size_t n = static_cast<std::size_t>(room < chunk ? room : chunk);
            if (n > size - offset) n = size - offset;
            std::memcpy(buffer, data + offset, n);
            offset += n;
            return static_cast<int>(n);
        },
        root);
}

// Walks everything the document holds through its public lookups.
void Walk(CXmlSettingsDoc& doc) {
    char section[32], key[CXmlSettingsDoc::kKeySize], value[CXmlSettingsDoc::kValueSize];
    for (int slot = 0; slot < CXmlSettingsDoc::kMaxNames; ++slot) {
        if (doc.GetSectionName(slot, section, sizeof(section)) == 0) continue;
        if (doc.SelectGroup(section, "General") == 0) continue;
        while (doc.NextItem(key, value) == 1) {
            Check(doc.GetString(section, "General", key, value) == 1);
            doc.GetInt(section, "General", key, 0);
            doc.GetFloat(section, "General", key, 0.0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    static CXmlSettingsDoc* first = new CXmlSettingsDoc;
    static CXmlSettingsDoc* second = new CXmlSettingsDoc;
    const int chunk = bytes[0] < 200 ? 1 + bytes[0] : 1 << 16;
    const char* data = reinterpret_cast<const char*>(bytes + 1);
    --size;

    for (const char* root : {"Windows", "QuorvelUX"}) {
        ParseInChunks(*first, data, size, chunk, root);
        Walk(*first);
    }

    ParseInChunks(*first, data, size, chunk, nullptr);
    Walk(*first);
    const std::string once = DocumentText(*first);
    second->ParseText(once.data(), once.size(), nullptr);
    Check(second->ItemCount() <= first->ItemCount());
    const std::string twice = DocumentText(*second);
    const int items = second->ItemCount();
    const std::uint32_t checksum = second->ChangeChecksum();
    ParseInChunks(*first, twice.data(), twice.size(), chunk, nullptr);
    Check(first->ItemCount() == items);
    Check(first->ChangeChecksum() == checksum);
    Check(DocumentText(*first) == twice);
    return 0;
}
