/*
 * Feeds whole XML files or buffers to Expat with a start-element handler and a no-op end handler.
 * It also provides the ASCII case-folding comparisons and the saturating integer reading that
 * attribute values need.
 */
#include "render/ShaderXml.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "core/Stream.h"

namespace {

// Goes through unsigned char, since tolower on a negative char is undefined.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

bool ParseXmlBytes(const char* bytes, size_t size, void* userData, XmlStartHandler start) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return false;
    XML_SetUserData(parser, userData);
    XML_SetElementHandler(parser, start, [](void*, const char*) {});
    bool ok = true;
    // Expat takes an int length: feed larger contents in pieces, the last one flagged final.
    constexpr size_t kPiece = 1u << 30;
    // A do loop, so even empty input makes one final call.
    do {
        size_t piece = std::min(size, kPiece);
        bool last = piece == size;
        if (XML_Parse(parser, bytes, static_cast<int>(piece), last ? 1 : 0) == XML_STATUS_ERROR) {
            ok = false;
            break;
        }
        bytes += piece;
        size -= piece;
    } while (size > 0);
    XML_ParserFree(parser);
    return ok;
}

bool ParseXmlFile(const SharedName& path, void* userData, XmlStartHandler start) {
    FileInputStream stream(path);
    int size = stream.Size();
    // A negative size is treated as an unreadable file; a short read fails as well.
    if (size < 0) return false;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (size > 0 && stream.ReadBytes(bytes.data(), size) != size) return false;
    return ParseXmlBytes(bytes.data(), bytes.size(), userData, start);
}

// Lengths are compared first, so the prefix test then amounts to whole equality.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    // Tries every start position; an empty part matches at once.
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (StartsWithNoCase(text.substr(i), part)) return true;
    }
    return false;
}

int32_t LeadingInt(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    // A '+' sign is accepted and dropped.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capped at INT32_MAX + 1, so long digit runs cannot overflow and "-2147483648" lands
        // exactly on INT32_MIN. "99999999999" caps at 2147483648 and is then clamped to
        // 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
