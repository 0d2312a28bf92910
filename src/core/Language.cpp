#include "core/Language.h"

#include <vector>

#include "core/Log.h"
#include "core/Stream.h"

SharedName Language::TransformText(const unsigned char* s, int n) {
    if (n <= 0) return SharedName();
    std::vector<unsigned char> t(static_cast<size_t>(n));
    unsigned int p = s[n - 1];
    if ((n - 1) % 2 == 0) p = 255 - p;
    for (int i = 0; i < n; ++i) {
        unsigned int v = s[i];
        if (i % 2 == 0) v = 255 - v;
        v = (v - p) & 0xFF;
        t[static_cast<size_t>(i)] = static_cast<unsigned char>(v);
        p = v;
    }
    int length = 0;
    while (length < n && t[static_cast<size_t>(length)] != 0) ++length;
    return SharedName(reinterpret_cast<const char*>(t.data()), length);
}

void Language::UntransformText(const unsigned char* t, int n, unsigned char* s) {
    if (n <= 0) return;
    // Every stored byte but the first follows from its text byte and the one before it.
    for (int i = n - 1; i >= 1; --i) {
        unsigned int v = (t[i] + t[i - 1]) & 0xFF;
        s[i] = static_cast<unsigned char>(i % 2 == 0 ? 255 - v : v);
    }
    // The first uses the last stored byte as its starting value. With one byte the two are the
    // same byte, which always decodes to zero: writers store such a text with a zero appended.
    unsigned int p = n > 1 ? s[n - 1] : 0;
    if ((n - 1) % 2 == 0) p = 255 - p;
    unsigned int v = (t[0] + p) & 0xFF;
    s[0] = static_cast<unsigned char>(255 - v);
}

Language Language::Load(const SharedName& fileName, TextTable* table) {
    FileInputStream stream(fileName);
    if (!stream.ReadMagic()) {
        ConsoleHub::Printf(EngineLog(), "%s is NOT a ZVL File", fileName.CStr());
        return Language(table);
    }
    stream.ReadInt();
    stream.ReadInt();
    stream.ReadInt();
    int32_t count = stream.ReadInt();
    // A count larger than the file holds stops at the first entry that runs past the end.
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = stream.ReadInt();
        SharedName stored = stream.ReadString();
        if (stream.Failed()) break;
        SharedName text =
            TransformText(reinterpret_cast<const unsigned char*>(stored.CStr()), stored.Length()).TrimRight();
        table->emplace(key, text);
    }
    return Language(table);
}

const SharedName& Language::GetText(int32_t key) {
    auto it = table_->find(key);
    if (it != table_->end()) return it->second;
    ConsoleHub::Warning(EngineLog(), "zvEngine: Requested key %d is not in language", key);
    return table_->emplace(key, SharedName::Format("Undefined key ^1%d^7", key)).first->second;
}
