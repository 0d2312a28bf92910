/*
 * Finds an installed bold TrueType face for the HUD and copies it to Fonts/HUDFont.TTF under the
 * output folder. Faces are tried in list order and the first .ttf match wins; if none is found or
 * the copy fails, the error is filled and false is returned.
 */
#include "zvgen/DemoFonts.h"

#include <cctype>
#include <cstdio>
#include <system_error>

#include "platform/font/FontRaster.h"

namespace {

// The faces tried for the HUD font, best first; fontconfig's default face is the last resort.
const char* const kHudFaces[] = {"DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"};

bool IsTrueType(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Lowercased so both ".TTF" and ".ttf" match.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".ttf";
}

}  // namespace

bool MakeDemoFonts(const std::filesystem::path& outDir, std::string* error) {
    std::filesystem::path source;
    for (const char* face : kHudFaces) {
        std::filesystem::path found = plat::font::InstalledFontFile(face, plat::font::kWeightBold);
        // An empty path means no match, and a match with another extension is skipped for the next
        // face.
        if (!found.empty() && IsTrueType(found)) {
            source = found;
            break;
        }
    }
    if (source.empty()) {
        *error = "no installed TrueType font found (install fonts-dejavu-core)";
        return false;
    }
    std::filesystem::path target = outDir / "Fonts" / "HUDFont.TTF";
    std::error_code code;
    // copy_file does not create the Fonts folder, so a missing folder shows up in the error code.
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, code);
    if (code) {
        *error = "cannot copy " + source.string() + " to " + target.string() + ": " + code.message();
        return false;
    }
    std::printf("zvgen: wrote %s (from %s)\n", target.string().c_str(), source.string().c_str());
    return true;
}
