// Shared helpers of the two XML formats of shaders (.ZVS descriptions and ZVLS fixed-function
// programs): reading a whole file into one Expat parse with only a start-element handler, and
// the case-insensitive comparisons and integer reading both formats use.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/SharedName.h"

// Expat's start-element handler: user data, element name, null-terminated name/value pairs.
using XmlStartHandler = void (*)(void* userData, const char* name, const char** attributes);

// Reads the file whole and parses it in one call; false when the file could not be read or the
// XML is malformed (the handler has seen everything before the error).
bool ParseXmlFile(const SharedName& path, void* userData, XmlStartHandler start);
// The same over bytes in memory.
bool ParseXmlBytes(const char* bytes, size_t size, void* userData, XmlStartHandler start);

bool EqualsNoCase(std::string_view a, std::string_view b);
// Whether text begins with prefix, ignoring case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool ContainsNoCase(std::string_view text, std::string_view part);
// Leading decimal digits with an optional sign; 0 without digits; saturates at the i32 range.
int32_t LeadingInt(std::string_view text);
