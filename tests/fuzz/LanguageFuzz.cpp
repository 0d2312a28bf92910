// libFuzzer target for the language-file reader. The input is taken as a whole .ZVL file: the
// reader must stop at the first entry that runs past the end, so the table can never hold more
// entries than the file has room for, and every text it keeps must end at its first zero byte.
// The input also drives the text transform: storing any text and reading it back gives the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzFile.h"
#include "core/Language.h"
#include "core/Log.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

const FuzzFile& File() {
    static const FuzzFile file("zvl");
    return file;
}

// Storing a text and transforming it back recovers the text up to its first zero byte. One-byte
// texts always read back empty, which is why writers append a zero to them.
void CheckRoundTrip(const uint8_t* data, size_t size) {
    int n = static_cast<int>(size < 512 ? size : 512);
    if (n < 2) return;
    std::vector<unsigned char> stored(static_cast<size_t>(n));
    Language::UntransformText(data, n, stored.data());
    SharedName back = Language::TransformText(stored.data(), n);
    size_t expected = strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    Require(static_cast<size_t>(back.Length()) == expected);
    Require(std::memcmp(back.CStr(), data, expected) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (EngineLog()->SetLevel(0), true);
    (void)quiet;
    CheckRoundTrip(data, size);
    if (!File().Write(data, size)) return 0;

    TextTable table;
    table.emplace(-7, SharedName("kept"));
    Language::Load(SharedName(File().Path().c_str()), &table);
    // Loading only adds: a key already present keeps its text.
    Require(std::strcmp(table.at(-7).CStr(), "kept") == 0);
    // Magic (3 bytes), three words and a count, then at least a key and a length per entry.
    size_t room = size > 19 ? (size - 19) / 8 : 0;
    Require(table.size() <= room + 1);
    for (const auto& [key, text] : table) {
        Require(std::strlen(text.CStr()) == static_cast<size_t>(text.Length()));
        (void)key;
    }
    return 0;
}
