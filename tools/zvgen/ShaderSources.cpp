/*
 * Copies the hand-written shader sources into the generated data tree. Files whose extension
 * matches .ZVS or .ZVLS through EqualsNoCase are gathered from <dataDir>/shaders, each is parsed
 * as XML, and each is then copied to <outDir>/Shaders, replacing any earlier copy. The whole
 * listing finishes before the first copy. The first bad file stops the step, and files copied
 * before it stay in place.
 */
#include "zvgen/ShaderSources.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "render/ShaderXml.h"

namespace {

bool IsShaderSource(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    return EqualsNoCase(extension, ".ZVS") || EqualsNoCase(extension, ".ZVLS");
}

}  // namespace

bool CopyShaderSources(const std::filesystem::path& dataDir, const std::filesystem::path& outDir,
                       std::string* error) {
    std::filesystem::path from = dataDir / "shaders";
    std::filesystem::path to = outDir / "Shaders";
    std::error_code code;
    std::vector<std::filesystem::path> sources;
    // The error_code form does not throw: a missing folder sets code and yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator(from, code)) {
        if (entry.is_regular_file() && IsShaderSource(entry.path())) sources.push_back(entry.path());
    }
    if (code) {
        *error = "cannot list " + from.string() + ": " + code.message();
        return false;
    }
    std::filesystem::create_directories(to, code);
    for (const std::filesystem::path& source : sources) {
        std::ifstream in(source, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only whether the bytes parse matters, so the element callback does nothing and no user
        // data is passed.
        if (!ParseXmlBytes(text.data(), text.size(), nullptr, [](void*, const char*, const char**) {})) {
            *error = source.string() + " is not well-formed XML";
            return false;
        }
        std::filesystem::path target = to / source.filename();
        if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, code)) {
            *error = "cannot write " + target.string() + (code ? ": " + code.message() : "");
            return false;
        }
    }
    std::printf("zvgen: copied %zu shader files to %s\n", sources.size(), to.string().c_str());
    return true;
}
