#pragma once
// A settings document's text as one string, for tests, benchmarks and fuzz targets.

#include <cstddef>
#include <string>

#include "model/xml_settings_doc.h"

inline std::string DocumentText(const CXmlSettingsDoc& doc, const char* rootName = nullptr) {
    std::string text;
    doc.WriteText(
        [&](const char* data, int size) {
            text.append(data, static_cast<std::size_t>(size));
            return 1;
        },
        rootName);
    return text;
}
