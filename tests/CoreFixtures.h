// Files in the core formats, written for tests of the code that reads them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/Language.h"
#include "core/SharedName.h"
#include "core/Stream.h"

namespace zvtest {

// Writes a language file of (key, text) entries in order; the texts are stored with the inverse
// of the transform the reader applies.
inline void WriteLanguageFile(const std::string& path,
                              const std::vector<std::pair<int, std::string>>& entries) {
    FileOutputStream out(path.c_str());
    out.WriteMagic();
    out.WriteInt(0);
    out.WriteInt(0);
    out.WriteInt(0);
    out.WriteInt(static_cast<int>(entries.size()));
    for (const auto& [key, text] : entries) {
        std::string stored(text.size(), '\0');
        Language::UntransformText(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()),
                                  reinterpret_cast<unsigned char*>(stored.data()));
        out.WriteInt(key);
        out.WriteString(SharedName(stored.data(), static_cast<int>(stored.size())));
    }
}

}  // namespace zvtest
