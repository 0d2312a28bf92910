/*
 * Checks and copies the hand-written programs. Every regular .vsh or .psh file in the source
 * folder is read whole and compiled with entry point main for its profile, and then the source
 * file itself is copied; the compiled output is not kept. Files are handled one at a time, so a
 * compile failure stops the step with the earlier files already copied.
 */
#include "zvgen/ProgramSources.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/shadercc/ShaderCompiler.h"

namespace {

// The profile a program file is compiled for, or null for files that are no program.
const char* ProfileOf(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The extension is lowercased first, so .VSH and .Psh match as well.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".vsh") return "vs_1_1";
    if (extension == ".psh") return "ps_2_0";
    return nullptr;
}

}  // namespace

bool CopyProgramSources(const std::filesystem::path& dataDir, const std::filesystem::path& outDir,
                        std::string* error) {
    std::filesystem::path from = dataDir / "shaders";
    std::filesystem::path to = outDir / "Shaders";
    std::error_code code;
    std::vector<std::filesystem::path> sources;
    // A missing or unreadable folder sets code and ends the loop; the check below turns that into
    // an error.
    for (const auto& entry : std::filesystem::directory_iterator(from, code)) {
        if (entry.is_regular_file() && ProfileOf(entry.path()) != nullptr) sources.push_back(entry.path());
    }
    if (code) {
        *error = "cannot list " + from.string() + ": " + code.message();
        return false;
    }
    std::filesystem::create_directories(to, code);
    for (const std::filesystem::path& source : sources) {
        std::ifstream in(source, std::ios::binary);
        // The whole file is read in binary mode, so its bytes reach the compiler unchanged.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string reason;
        if (!plat::shadercc::CompileShader(text, "main", ProfileOf(source), &reason)) {
            *error = source.string() + " does not compile: " + reason;
            return false;
        }
        std::filesystem::path target = to / source.filename();
        // overwrite_existing lets the step run again over an earlier output tree.
        if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, code)) {
            *error = "cannot write " + target.string() + (code ? ": " + code.message() : "");
            return false;
        }
    }
    std::printf("zvgen: compiled and copied %zu program files to %s\n", sources.size(), to.string().c_str());
    return true;
}
