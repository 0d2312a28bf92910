// Language files: the writer of the engine's .ZVL text tables and the reader of the plain text
// sources they are made from (data/lang/*.txt). A source line is "<key><TAB><text>"; empty lines
// and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/SharedName.h"

using LanguageEntries = std::vector<std::pair<int32_t, std::string>>;

// Writes "ZV2", three zero words, the entry count, then per entry the key and the text stored in
// the engine's transformed form. A one-character text is stored with a zero byte after it, since
// the engine reads every one-byte text as empty. False (and a line on stderr) when a text holds a
// zero byte, which the engine would cut the text at, or when the file cannot be written.
bool WriteZvl(const SharedName& path, const LanguageEntries& entries);

// Reads a language text source in file order. Trailing spaces and a trailing carriage return of
// each text are dropped (the engine drops trailing spaces on load). On a line that is not
// "<key><TAB><text>", a key outside the 32-bit range, a control character in a text or a key that
// was already defined, returns false with an error naming the file and the line.
bool ReadLanguageText(const std::string& path, LanguageEntries& out, std::string* error);
