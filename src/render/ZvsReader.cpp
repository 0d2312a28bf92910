// Reading shader description files (.ZVS): one Expat parse of the whole file with a start-element
// handler. Nesting is given by order alone: a technique joins the last style, a pass the last
// technique of the last style, a fragment the last pass of that technique.
#include <algorithm>

#include "core/Log.h"
#include "core/ResourceFactory.h"
#include "render/ProgramCache.h"
#include "render/ShaderDescription.h"
#include "render/ShaderXml.h"

namespace {

// One keyword table entry: the text a value must match and the number it becomes.
struct Keyword {
    const char* text;
    uint32_t value;
};

// Shared by SrcBlend and DestBlend through ZvsBlendKeyword.
constexpr Keyword kBlendKeywords[] = {
    {"Zero", 1},          {"One", 2},           {"SrcColor", 3},     {"InvSrcColor", 4},
    {"SrcAlpha", 5},      {"InvSrcAlpha", 6},   {"DestAlpha", 7},    {"InvDestAlpha", 8},
    {"DestColor", 9},     {"InvDestColor", 10}, {"SrcAlphaSat", 11}, {"BothSrcAlpha", 12},
    {"BothInvSrcAlpha", 13}, {"BlendFactor", 14}, {"InvBlendFactor", 15},
};

// A value must equal an entry's whole text, so table order does not matter and "Equal" never
// matches "LessEqual".
constexpr Keyword kCompareKeywords[] = {
    {"Never", 1},        {"Less", 2},    {"LessEqual", 4}, {"Equal", 3},
    {"GreaterEqual", 7}, {"Greater", 5}, {"NotEqual", 6},  {"Always", 8},
};

// Used for both the front and the ccw stencil operations. "Incr" and "IncrSat" are separate
// entries, told apart because the whole value must match.
constexpr Keyword kStencilKeywords[] = {
    {"Keep", 1},   {"Zero", 2}, {"Set", 3},  {"IncrSat", 4},
    {"DecrSat", 5}, {"Invert", 6}, {"Incr", 7}, {"Decr", 8},
};

// Linear scan in which the first equal entry wins. A value matching none gives 0x7FFFFFFF, and
// SetFragmentAttribute stores that into the field unchanged.
template <size_t N>
uint32_t Lookup(const Keyword (&table)[N], std::string_view value) {
    for (const Keyword& k : table) {
        if (EqualsNoCase(value, k.text)) return k.value;
    }
    return 0x7FFFFFFFu;
}

// The attributes of a fragment, in the order of the switch below.
constexpr const char* kFragmentAttributes[] = {
    "VShader",      "PShader",       "AlphaBlend",    "ZWrite",        "SrcBlend",     "DestBlend",
    "ZTest",        "AlphaTest",     "RefAlpha",      "StencilEnable", "StencilFail",  "StencilZFail",
    "StencilPass",  "StencilTest",   "StencilEnable2", "StencilFail2", "StencilZFail2", "StencilPass2",
    "StencilTest2", "RefStencil",    "StencilMask",   "StencilWriteMask",
};

// Returns the position of the name in kFragmentAttributes, which must stay in step with the case
// numbers in SetFragmentAttribute. A name not listed gives -1, which falls to that switch's
// default and is ignored.
int FragmentAttribute(const char* name) {
    for (size_t i = 0; i < std::size(kFragmentAttributes); ++i) {
        if (EqualsNoCase(name, kFragmentAttributes[i])) return static_cast<int>(i);
    }
    return -1;
}

SharedName ResolveProgram(const char* name) {
    return ShaderFactory().Find(SharedName(name), true);
}

// Sets the one fragment field picked by the attribute index. Switches become 1 for any non-zero
// leading integer, so "2" gives 1. Reference and mask values keep only the low 8 bits, so "300"
// gives 300 & 0xFF = 44. Cases 14 to 18 are the attributes ending in "2" and set the two-sided
// (ccw) stencil state.
void SetFragmentAttribute(ShaderDescription* d, ShaderFragment& f, int attribute, const char* value) {
    auto low8 = [](const char* v) { return static_cast<uint8_t>(LeadingInt(v) & 0xFF); };
    auto on = [](const char* v) { return static_cast<uint8_t>(LeadingInt(v) != 0 ? 1 : 0); };
    switch (attribute) {
        // Programs are loaded through d->video at once, while the file is still being parsed.
        case 0:
            f.vertexProgram = LoadVertexProgram(d->video, ResolveProgram(value));
            break;
        case 1:
            f.pixelProgram = LoadPixelProgram(d->video, ResolveProgram(value));
            break;
        case 2:
            f.alphaBlendEnable = on(value);
            break;
        case 3:
            f.zWrite = on(value);
            break;
        case 4:
            f.srcBlend = ZvsBlendKeyword(value);
            break;
        case 5:
            f.destBlend = ZvsBlendKeyword(value);
            break;
        case 6:
            f.zCompare = ZvsCompareKeyword(value);
            break;
        case 7:
            f.alphaCompare = ZvsCompareKeyword(value);
            break;
        case 8:
            f.alphaRef = low8(value);
            break;
        case 9:
            f.stencilEnable = on(value);
            break;
        case 10:
            f.stencilFail = ZvsStencilKeyword(value);
            break;
        case 11:
            f.stencilZFail = ZvsStencilKeyword(value);
            break;
        case 12:
            f.stencilPass = ZvsStencilKeyword(value);
            break;
        case 13:
            f.stencilCompare = ZvsCompareKeyword(value);
            break;
        case 14:
            f.twoSidedStencil = on(value);
            break;
        case 15:
            f.ccwStencilFail = ZvsStencilKeyword(value);
            break;
        case 16:
            f.ccwStencilZFail = ZvsStencilKeyword(value);
            break;
        case 17:
            f.ccwStencilPass = ZvsStencilKeyword(value);
            break;
        case 18:
            f.ccwStencilCompare = ZvsCompareKeyword(value);
            break;
        case 19:
            f.stencilRef = low8(value);
            break;
        case 20:
            f.stencilMask = low8(value);
            break;
        case 21:
            f.stencilWriteMask = low8(value);
            break;
        default:
            break;
    }
}

// Common end of both loaders. A parse error is logged, but the description is still returned with
// every element handled before the error. useCount starts at 0 and the "created" line is logged in
// either case.
ShaderDescription* Finish(ShaderDescription* description, bool parsed) {
    if (!parsed) ConsoleHub::Error(EngineLog(), "D3D9Video: %s contains errors", description->path.CStr());
    description->useCount = 0;
    ConsoleHub::Info(EngineLog(), "D3D9Video: %s created", description->path.CStr());
    return description;
}

}  // namespace

uint32_t ZvsBlendKeyword(std::string_view value) {
    return Lookup(kBlendKeywords, value);
}

uint32_t ZvsCompareKeyword(std::string_view value) {
    return Lookup(kCompareKeywords, value);
}

uint32_t ZvsStencilKeyword(std::string_view value) {
    return Lookup(kStencilKeywords, value);
}

// Expat start-element handler; user is the ShaderDescription being filled. Attributes arrive as a
// null-terminated array of name/value pairs, hence the step of 2. An element whose parent level
// does not exist yet is dropped together with its attributes, and other element names are ignored.
// A repeated attribute keeps its last value.
void ShaderStartElement(void* user, const char* name, const char** attributes) {
    auto* d = static_cast<ShaderDescription*>(user);
    if (EqualsNoCase(name, "Style")) {
        ShaderStyle& style = d->styles.emplace_back();
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (EqualsNoCase(a[0], "Name")) style.name = SharedName(a[1]);
        }
    } else if (EqualsNoCase(name, "Technique")) {
        if (d->styles.empty()) return;
        ShaderTechnique& technique = d->styles.back().techniques.emplace_back();
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (EqualsNoCase(a[0], "DetailID")) technique.DetailID = LeadingInt(a[1]);
        }
    } else if (EqualsNoCase(name, "Pass")) {
        if (d->styles.empty() || d->styles.back().techniques.empty()) return;
        ShaderPass& pass = d->styles.back().techniques.back().passes.emplace_back();
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (EqualsNoCase(a[0], "Index")) pass.Index = LeadingInt(a[1]);
        }
    } else if (EqualsNoCase(name, "Fragment")) {
        if (d->styles.empty() || d->styles.back().techniques.empty() ||
            d->styles.back().techniques.back().passes.empty()) {
            return;
        }
        // The fragment is added before its attributes are read, so one with no attributes still
        // counts as a fragment of the pass.
        ShaderFragment& fragment = d->styles.back().techniques.back().passes.back().fragments.emplace_back();
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            SetFragmentAttribute(d, fragment, FragmentAttribute(a[0]), a[1]);
        }
    }
}

// The description is allocated here and belongs to the caller; nothing here puts it into
// ShaderDescriptionCache.
ShaderDescription* ShaderLoadDescription(Video* video, const SharedName& path) {
    auto* description = new ShaderDescription{video, path, 0, {}};
    ConsoleHub::Info(EngineLog(), "D3D9Video: Loading %s", path.CStr());
    return Finish(description, ParseXmlFile(path, description, ShaderStartElement));
}

// Same as ShaderLoadDescription but parses the given bytes; path is used only to name the
// description and in the log lines.
ShaderDescription* ShaderLoadDescriptionFromBytes(Video* video, const SharedName& path, std::string_view xml) {
    auto* description = new ShaderDescription{video, path, 0, {}};
    ConsoleHub::Info(EngineLog(), "D3D9Video: Loading %s", path.CStr());
    return Finish(description, ParseXmlBytes(xml.data(), xml.size(), description, ShaderStartElement));
}

// Created on first use and shared by every cache call. The cache holds pointers only and never
// deletes a description.
std::vector<ShaderDescription*>& ShaderDescriptionCache::List() {
    static std::vector<ShaderDescription*> list;
    return list;
}

// A match needs both the same video and the same path, so one file loaded for two devices gives
// two separate entries.
ShaderDescription* ShaderDescriptionCache::Find(Video* video, const SharedName& path) {
    for (ShaderDescription* d : List()) {
        if (d->video == video && d->path.Equals(path)) return d;
    }
    return nullptr;
}

// There is no duplicate check: adding a pointer twice lists it twice, and Remove then erases both.
void ShaderDescriptionCache::Add(ShaderDescription* description) {
    List().push_back(description);
}

void ShaderDescriptionCache::Remove(ShaderDescription* description) {
    std::erase(List(), description);
}

size_t ShaderDescriptionCache::Count() {
    return List().size();
}
