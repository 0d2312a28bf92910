// Language tables: the engine's one table of user-visible texts by integer key, filled from
// "Misc\*.ZVL" files. Loading adds only keys that are not present yet; the table is never emptied.
// Texts are stored transformed in the files; TransformText recovers them.
#pragma once

#include <cstdint>
#include <map>

#include "core/SharedName.h"

using TextTable = std::map<int32_t, SharedName>;

class Language {
public:
    explicit Language(TextTable* table = nullptr) : table_(table) {}

    static Language Load(const SharedName& fileName, TextTable* table);
    // The text of a key; a missing key logs a warning once and yields "Undefined key ^1%d^7".
    const SharedName& GetText(int32_t key);
    static SharedName TransformText(const unsigned char* stored, int n);
    // The inverse of TransformText, for writers of language files.
    static void UntransformText(const unsigned char* text, int n, unsigned char* stored);

    TextTable* Table() const { return table_; }

private:
    TextTable* table_;
};
