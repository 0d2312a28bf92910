#include "game/chopper/ChopperBody.h"

#include <cctype>

namespace {

bool StartsWithNoCase(const SharedName& text, const char* prefix) {
    for (int i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.Length()) return false;
        if (std::toupper(text.At(i)) != std::toupper(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

}  // namespace

std::vector<ChopperBodyPart> ChopperBody::PartsStartingWith(const char* prefix) const {
    std::vector<ChopperBodyPart> found;
    for (const ChopperBodyPart& part : parts) {
        if (StartsWithNoCase(part.name, prefix)) found.push_back(part);
    }
    return found;
}

// The mesh reader does not exist yet, so the body has no parts until it does.
std::shared_ptr<ChopperBody> LoadChopperBody(const SharedName& fileName) {
    auto body = std::make_shared<ChopperBody>();
    body->fileName = fileName;
    return body;
}
