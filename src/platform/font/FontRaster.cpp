// FreeType and fontconfig behind the font stand-in.
#include "platform/font/FontRaster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/os/Files.h"

// gcc names an AddressSanitizer build by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define ZV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ZV_ADDRESS_SANITIZER)
// fontconfig's initialisation keeps two blocks it never frees; sanitizer builds of the programs
// that make fonts must not fail on them at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace plat::font {
namespace {

// Windows-1252 bytes 0x80 to 0x9F as Unicode; the five unassigned ones keep their value.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t CodePointOf(uint8_t c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

struct AddedFile {
    std::string path;
    std::vector<std::string> families;
};

// Process-wide state: the FreeType library and the added files, newest last.
struct FontState {
    std::mutex lock;
    FT_Library library = nullptr;
    bool libraryTried = false;
    std::vector<AddedFile> added;

    FT_Library Library() {
        if (!libraryTried) {
            libraryTried = true;
            if (FT_Init_FreeType(&library) != 0) library = nullptr;
        }
        return library;
    }
};

FontState& State() {
    static FontState* state = new FontState;  // lives until the process ends
    return *state;
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

struct MatchedFile {
    std::string path;
    int index = 0;
    bool found = false;
    // The font's family is the one asked for or a same-metric stand-in for it.
    bool byName = false;
};

// The families a substituted pattern binds strongly: the family asked for and the stand-ins that
// the configuration names for it with the same binding (binding="same" aliases: Liberation Sans for
// Arial). The generic family a name is classed in (Impact: fantasy), the fonts preferred for that
// generic family and the looser substitutes are bound weakly.
std::vector<std::string> StrongFamilies(const FcPattern* pattern) {
    std::vector<std::string> families;
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (binding == FcValueBindingStrong && value.type == FcTypeString)
            families.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
    return families;
}

// fontconfig's best installed file for a family and weight. The match does not tell which of the
// pattern's families chose it, so it counts as the family asked for when one of its own families
// is one of the strongly bound ones; a font reached only by way of a generic family or a weak
// substitute does not.
MatchedFile MatchInstalled(const char* family, int32_t weight) {
    MatchedFile out;
    if (FcInit() == FcFalse) return out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= kWeightBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    const std::vector<std::string> strong = StrongFamilies(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            out.path = reinterpret_cast<const char*>(file);
            out.found = true;
        }
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            for (const std::string& wanted : strong)
                out.byName |= SameName(wanted, reinterpret_cast<const char*>(name));
        }
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return out;
}

// A face name no font has: what fontconfig offers for it is its default face.
constexpr const char* kNoSuchFamily = "zv no such face";

// The file for a face name: an added file with that family, an installed font of that family (or
// one fontconfig names as its same-metric stand-in, such as Liberation Sans for Arial), the newest
// added file, or the installed default face.
MatchedFile ResolveFace(const char* faceName, int32_t weight) {
    FontState& state = State();
    for (auto it = state.added.rbegin(); it != state.added.rend(); ++it) {
        for (const std::string& family : it->families) {
            if (SameName(family, faceName)) return MatchedFile{it->path, 0, true, true};
        }
    }
    MatchedFile wanted = MatchInstalled(faceName, weight);
    if (wanted.found && wanted.byName) return wanted;
    if (!state.added.empty()) return MatchedFile{state.added.back().path, 0, true, false};
    return MatchInstalled(kNoSuchFamily, weight);
}

class FreeTypeFont : public RasterFont {
public:
    FreeTypeFont(FT_Face face, std::string path, bool embolden) : face_(face), path_(std::move(path)), embolden_(embolden) {
        ascent_ = static_cast<int32_t>((face_->size->metrics.ascender + 63) >> 6);
        int32_t descent = static_cast<int32_t>((-face_->size->metrics.descender + 63) >> 6);
        cellHeight_ = std::max(1, ascent_ + descent);
        for (int c = 0; c < 256; ++c) advance_[c] = -1;
    }
    ~FreeTypeFont() override {
        std::lock_guard<std::mutex> guard(State().lock);
        FT_Done_Face(face_);
    }

    TextExtent Extent(uint8_t c) const override {
        std::lock_guard<std::mutex> guard(State().lock);
        if (advance_[c] < 0) {
            advance_[c] = 0;
            if (Load(c, false)) advance_[c] = static_cast<int32_t>((face_->glyph->advance.x + 32) >> 6);
        }
        return TextExtent{advance_[c], cellHeight_};
    }

    void DrawOpaque(uint8_t c, int32_t x, int32_t y, PixelBlock& block) const override {
        TextExtent extent = Extent(c);
        FillBlack(block, x, y, x + extent.cx, y + extent.cy);
        std::lock_guard<std::mutex> guard(State().lock);
        if (!Load(c, true)) return;
        const FT_Bitmap& bitmap = face_->glyph->bitmap;
        const int32_t left = x + face_->glyph->bitmap_left;
        const int32_t top = y + ascent_ - face_->glyph->bitmap_top;
        for (uint32_t row = 0; row < bitmap.rows; ++row) {
            const int32_t py = top + static_cast<int32_t>(row);
            if (py < 0 || py >= block.height) continue;
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (uint32_t col = 0; col < bitmap.width; ++col) {
                const int32_t px = left + static_cast<int32_t>(col);
                if (px < 0 || px >= block.width) continue;
                uint32_t coverage = Coverage(bitmap, source, col);
                uint32_t& pixel = block.pixels[static_cast<size_t>(py) * block.width + px];
                coverage = std::max(coverage, pixel & 0xFFu);
                pixel = coverage * 0x010101u;
            }
        }
    }

    const std::string& FilePath() const override { return path_; }

private:
    static uint32_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t col) {
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (row[col >> 3] & (0x80 >> (col & 7))) ? 0xFFu : 0u;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays <= 1) return 0;
        return static_cast<uint32_t>(row[col]) * 255u / static_cast<uint32_t>(bitmap.num_grays - 1);
    }

    static void FillBlack(PixelBlock& block, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, block.width);
        y1 = std::min(y1, block.height);
        if (x0 >= x1) return;
        for (int32_t y = y0; y < y1; ++y)
            std::fill(block.pixels + static_cast<size_t>(y) * block.width + x0,
                      block.pixels + static_cast<size_t>(y) * block.width + x1, 0u);
    }

    // Loads (and with render, rasterises) the glyph of a byte; caller holds the lock.
    bool Load(uint8_t c, bool render) const {
        FT_UInt index = FT_Get_Char_Index(face_, CodePointOf(c));
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return false;
        if (embolden_) FT_GlyphSlot_Embolden(face_->glyph);
        if (render && FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        return true;
    }

    FT_Face face_;
    std::string path_;
    bool embolden_;
    int32_t ascent_ = 0;
    int32_t cellHeight_ = 1;
    mutable int32_t advance_[256];
};

}  // namespace

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t half = (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t result = magnitude / (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator);
    if (negative) result = -result;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int32_t>(result);
}

bool AddFontFile(const char* enginePath) {
    if (enginePath == nullptr) return false;
    // Kept absolute: the file must still be found after the working folder changes.
    std::error_code ignored;
    std::string path = std::filesystem::absolute(ResolvePath(enginePath), ignored).lexically_normal().string();
    FontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    FT_Library library = state.Library();
    if (library == nullptr) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return false;
    AddedFile added{path, {}};
    if (face->family_name != nullptr) added.families.emplace_back(face->family_name);
    FT_Done_Face(face);
    std::erase_if(state.added, [&](const AddedFile& f) { return f.path == path; });
    state.added.push_back(std::move(added));
    return true;
}

std::string InstalledFontFile(const char* family, int32_t weight) {
    std::lock_guard<std::mutex> guard(State().lock);
    return MatchInstalled(family != nullptr ? family : "", weight).path;
}

void ForgetAddedFontFiles() {
    std::lock_guard<std::mutex> guard(State().lock);
    State().added.clear();
}

bool UseFontConfiguration(const char* configFile) {
    std::lock_guard<std::mutex> guard(State().lock);
    if (configFile == nullptr) return FcInitReinitialize() == FcTrue;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return false;
    const bool loaded = FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile), FcTrue) == FcTrue &&
                        FcConfigBuildFonts(config) == FcTrue && FcConfigSetCurrent(config) == FcTrue;
    // The current configuration holds a reference of its own.
    FcConfigDestroy(config);
    return loaded;
}

std::unique_ptr<RasterFont> CreateFont(int32_t height, int32_t weight, const char* faceName) {
    FontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    FT_Library library = state.Library();
    if (library == nullptr) return nullptr;
    MatchedFile file = ResolveFace(faceName != nullptr ? faceName : "", weight);
    FT_Face face = nullptr;
    if (!file.found || FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) {
        MatchedFile fallback = MatchInstalled(kNoSuchFamily, weight);
        if (!fallback.found || FT_New_Face(library, fallback.path.c_str(), fallback.index, &face) != 0) return nullptr;
        file = fallback;
    }
    FT_Error error = 0;
    if (height > 0) {
        FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, static_cast<FT_Long>(height) << 6, 0, 0};
        error = FT_Request_Size(face, &request);
    } else {
        error = FT_Set_Pixel_Sizes(face, 0, height < 0 ? static_cast<FT_UInt>(-static_cast<int64_t>(height)) : 16u);
    }
    if (error != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    bool embolden = weight >= kWeightBold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    return std::make_unique<FreeTypeFont>(face, file.path, embolden);
}

}  // namespace plat::font
