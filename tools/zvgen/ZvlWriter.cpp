/*
 * Converts language tables between the plain text source and the .ZVL file. ReadLanguageText turns
 * a source into key/text pairs in file order and rejects any line it cannot take whole. WriteZvl
 * stores those pairs after a header of the magic, three zero words and the entry count, passing
 * each text through Language::UntransformText.
 */
#include "zvgen/ZvlWriter.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>

#include "core/Language.h"
#include "core/Stream.h"

bool WriteZvl(const SharedName& path, const LanguageEntries& entries) {
    // All texts are checked before the file is opened, so a rejected table creates no file.
    for (const auto& [key, text] : entries) {
        if (text.find('\0') != std::string::npos) {
            std::fprintf(stderr, "%s: text of key %d holds a zero byte\n", path.CStr(), key);
            return false;
        }
    }
    FileOutputStream stream(path);
    if (!stream.IsOpen()) {
        std::fprintf(stderr, "%s: cannot open for writing\n", path.CStr());
        return false;
    }
    stream.WriteMagic();
    stream.WriteInt(0);
    stream.WriteInt(0);
    stream.WriteInt(0);
    stream.WriteInt(static_cast<int32_t>(entries.size()));
    std::vector<unsigned char> plain;
    std::vector<unsigned char> stored;
    for (const auto& [key, text] : entries) {
        plain.assign(text.begin(), text.end());
        // For example, the text "A" is stored with n = 2 and the bytes 'A' and 0, while an empty
        // text is stored with n = 0 and no bytes.
        if (plain.size() == 1) plain.push_back(0);
        stored.resize(plain.size());
        int n = static_cast<int>(plain.size());
        if (n > 0) Language::UntransformText(plain.data(), n, stored.data());
        stream.WriteInt(key);
        stream.WriteInt(n);
        if (n > 0) stream.WriteBytes(stored.data(), n);
    }
    if (!stream.Close()) {
        std::fprintf(stderr, "%s: write failed\n", path.CStr());
        return false;
    }
    return true;
}

namespace {

// Empties the entries read so far, so a failed read leaves nothing half-read behind.
bool Fail(LanguageEntries& out, std::string* error, const std::string& where, const std::string& what) {
    out.clear();
    if (error) *error = where + ": " + what;
    return false;
}

std::string LineName(const std::string& path, int line) {
    return path + ":" + std::to_string(line);
}

}  // namespace

bool ReadLanguageText(const std::string& path, LanguageEntries& out, std::string* error) {
    out.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) return Fail(out, error, path, "cannot open");
    std::map<int32_t, int> firstLine;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Drops the CR of a CRLF line end before any other check, so a blank CRLF line counts as
        // empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;

        size_t tab = line.find('\t');
        // The first tab ends the key; a tab in the first column means an empty key.
        if (tab == std::string::npos || tab == 0) {
            return Fail(out, error, LineName(path, number), "expected <key><TAB><text>");
        }
        int32_t key = 0;
        const char* first = line.data();
        const char* last = line.data() + tab;
        // from_chars takes a leading minus, so negative keys are accepted, but a '+', a space or
        // any other character makes end stop short of the tab. For example, "12x\tHi" parses 12
        // with end at 'x' and fails as not a whole number.
        auto [end, status] = std::from_chars(first, last, key);
        if (status == std::errc::result_out_of_range) {
            return Fail(out, error, LineName(path, number),
                        "key '" + line.substr(0, tab) + "' is out of range");
        }
        if (status != std::errc() || end != last) {
            return Fail(out, error, LineName(path, number),
                        "key '" + line.substr(0, tab) + "' is not a whole number");
        }
        std::string text = line.substr(tab + 1);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Only spaces are trimmed, so a trailing tab, like any tab inside the text, is below 0x20
        // and fails here.
        for (unsigned char c : text) {
            if (c < 0x20) {
                return Fail(out, error, LineName(path, number),
                            "text of key " + std::to_string(key) + " holds a control character");
            }
        }
        // firstLine keeps the line of each key's first definition, so the duplicate error can name
        // both lines.
        auto [it, inserted] = firstLine.emplace(key, number);
        if (!inserted) {
            return Fail(
                out, error, LineName(path, number),
                "key " + std::to_string(key) + " already defined on line " + std::to_string(it->second));
        }
        out.emplace_back(key, std::move(text));
    }
    // bad() tells a real read error apart from the normal end of file.
    if (file.bad()) return Fail(out, error, path, "read error");
    return true;
}
