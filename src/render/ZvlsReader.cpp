// Reading fixed-function program files (ZVLS) with Expat: keyword tables and the two start-element
// handlers.
#include "render/ZvlsReader.h"

#include <cstring>

#include "render/ParamRegistry.h"
#include "render/ShaderXml.h"

namespace gpu = plat::gpu;

namespace {

// Keyword text and the device value it stands for.
struct Keyword {
    const char* text;
    uint32_t value;
};

// Order does not matter here, because ZvlsTextureOp takes the longest keyword the value begins
// with.
constexpr Keyword kOperations[] = {
    {"Disable", gpu::kTopDisable},         {"SelectArg1", gpu::kTopSelectArg1},
    {"SelectArg2", gpu::kTopSelectArg2},   {"Modulate", gpu::kTopModulate},
    {"Modulate2x", gpu::kTopModulate2x},   {"Modulate4x", gpu::kTopModulate4x},
    {"Add", gpu::kTopAdd},                 {"AddSigned", gpu::kTopAddSigned},
    {"AddSigned2x", gpu::kTopAddSigned2x}, {"Subtract", gpu::kTopSubtract},
    {"AddSmooth", gpu::kTopAddSmooth},     {"DotProduct3", gpu::kTopDotProduct3},
    {"Mad", gpu::kTopMultiplyAdd},         {"Lerp", gpu::kTopLerp},
};

// Matched by leading part with the first hit winning; none of these keywords is a leading part of
// another.
constexpr Keyword kArguments[] = {
    {"Current", gpu::kTaCurrent},   {"Diffuse", gpu::kTaDiffuse}, {"Texture", gpu::kTaTexture},
    {"Specular", gpu::kTaSpecular}, {"TFactor", gpu::kTaTFactor}, {"Temp", gpu::kTaTemp},
};

// Searched for anywhere in the value, dot included, after the leading coordinate index.
constexpr Keyword kTexCoordModes[] = {
    {".CamSpaceNormal", gpu::kTciCameraSpaceNormal},
    {".CamSpacePosition", gpu::kTciCameraSpacePosition},
    {".CamSpaceReflection", gpu::kTciCameraSpaceReflectionVector},
    {".SphereMap", gpu::kTciSphereMap},
};

// "Positional" selects the device's point light.
constexpr Keyword kLightTypes[] = {
    {"Directional", gpu::kLightDirectional},
    {"Positional", gpu::kLightPoint},
    {"Spot", gpu::kLightSpot},
};

// The index of the first keyword that an attribute name is a leading part of, or -1.
template <size_t N>
int AttributeIndex(const char* name, const char* const (&keywords)[N]) {
    // The keyword has to begin with the attribute name, so a shortened name picks the first
    // keyword it begins: among the pixel keys "Alpha" selects AlphaOp (index 2), while "TextureX"
    // matches nothing and is ignored.
    for (size_t i = 0; i < N; ++i) {
        if (StartsWithNoCase(keywords[i], name)) return static_cast<int>(i);
    }
    return -1;
}

int32_t ParamId(const char* value) {
    return ParamRegistry::FindId(SharedName(value));
}

void VertexStartElement(void* self, const char* name, const char** attributes) {
    auto* program = static_cast<ZvlsVertexDescription*>(self);
    // Element names match when they begin with the keyword; Root, Stage and Light are tried in
    // that order.
    if (StartsWithNoCase(name, "Root")) {
        static const char* const kKeys[] = {"Lighting"};
        // Expat passes attributes as name, value pairs that end with a null name.
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            // Any non-zero leading integer turns lighting on.
            if (AttributeIndex(a[0], kKeys) == 0) program->lighting = LeadingInt(a[1]) != 0;
        }
    } else if (StartsWithNoCase(name, "Stage")) {
        static const char* const kKeys[] = {"TexCoordSource"};
        // Each Stage adds one texture-coordinate source whose default is the stage's own index
        // (the third stage gets 2) until TexCoordSource replaces it.
        program->texCoords.push_back(static_cast<uint32_t>(program->texCoords.size()));
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (AttributeIndex(a[0], kKeys) == 0) program->texCoords.back() = ZvlsTexCoordSource(a[1]);
        }
    } else if (StartsWithNoCase(name, "Light")) {
        static const char* const kKeys[] = {"Type", "Ambient", "Diffuse", "Specular", "Direction"};
        // Each Light element adds one light even without attributes, and unset fields keep
        // VertexLight's defaults.
        VertexLight& light = program->lights.emplace_back();
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            switch (AttributeIndex(a[0], kKeys)) {
                case 0:
                    light.type = ZvlsLightType(a[1]);
                    break;
                case 1:
                    light.ambient = ParamId(a[1]);
                    break;
                case 2:
                    light.diffuse = ParamId(a[1]);
                    break;
                case 3:
                    light.specular = ParamId(a[1]);
                    break;
                case 4:
                    light.direction = ParamId(a[1]);
                    break;
                default:
                    break;
            }
        }
    }
}

void PixelStartElement(void* self, const char* name, const char** attributes) {
    auto* program = static_cast<ZvlsPixelDescription*>(self);
    // Pixel programs read only Stage elements; the root and any other element are skipped.
    if (!StartsWithNoCase(name, "Stage")) return;
    static const char* const kKeys[] = {"Texture",   "ColorOp",   "AlphaOp",   "ResultArg", "AlphaArg0",
                                        "AlphaArg1", "AlphaArg2", "ColorArg0", "ColorArg1", "ColorArg2"};
    PixelStage& stage = program->stages.emplace_back();
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
        int key = AttributeIndex(a[0], kKeys);
        switch (key) {
            case 0:
                stage.texture = ParamId(a[1]);
                break;
            case 1:
                stage.colorOp = ZvlsTextureOp(a[1]);
                break;
            case 2:
                stage.alphaOp = ZvlsTextureOp(a[1]);
                break;
            case 3:
                stage.resultArg = ZvlsTextureArg(a[1]);
                break;
            case 4:
            case 5:
            case 6:
                // AlphaArg0 to AlphaArg2 are keys 4 to 6 and go to alphaArg[0] to [2]; the colour
                // arguments follow the same scheme from key 7.
                stage.alphaArg[key - 4] = ZvlsTextureArg(a[1]);
                break;
            case 7:
            case 8:
            case 9:
                stage.colorArg[key - 7] = ZvlsTextureArg(a[1]);
                break;
            default:
                break;
        }
    }
}


}  // namespace

uint32_t ZvlsTextureOp(std::string_view value) {
    // The longest keyword the value begins with ("Modulate2x" over "Modulate").
    uint32_t result = kUnknownKeyword;
    // Only a strictly longer match replaces the result: for AddSigned2x, Add (3), then AddSigned
    // (9), then AddSigned2x (11) win in turn.
    size_t longest = 0;
    for (const Keyword& k : kOperations) {
        size_t length = std::strlen(k.text);
        if (length > longest && StartsWithNoCase(value, k.text)) {
            longest = length;
            result = k.value;
        }
    }
    return result;
}

uint32_t ZvlsTextureArg(std::string_view value) {
    for (const Keyword& k : kArguments) {
        if (!StartsWithNoCase(value, k.text)) continue;
        uint32_t result = k.value;
        // Modifiers are found anywhere in the value and added to the base:
        // Texture.Alpha.Complement gives kTaTexture plus both modifier values.
        if (ContainsNoCase(value, ".Alpha")) result += gpu::kTaAlphaReplicate;
        if (ContainsNoCase(value, ".Complement")) result += gpu::kTaComplement;
        return result;
    }
    return kUnknownKeyword;
}

uint32_t ZvlsTexCoordSource(std::string_view value) {
    // The leading integer is the coordinate index: 1.SphereMap gives 1 combined with the
    // sphere-map flag, and only the first mode found is used.
    auto result = static_cast<uint32_t>(LeadingInt(value));
    for (const Keyword& mode : kTexCoordModes) {
        if (ContainsNoCase(value, mode.text)) return result | mode.value;
    }
    return result;
}

uint32_t ZvlsLightType(std::string_view value) {
    for (const Keyword& k : kLightTypes) {
        if (StartsWithNoCase(value, k.text)) return k.value;
    }
    return kUnknownKeyword;
}

bool ReadZvlsVertex(std::string_view xml, ZvlsVertexDescription* out) {
    // The description is the parse's user data; the handlers only append stages, coordinate
    // sources and lights, so a description read twice holds both readings.
    return ParseXmlBytes(xml.data(), xml.size(), out, VertexStartElement);
}

bool ReadZvlsPixel(std::string_view xml, ZvlsPixelDescription* out) {
    return ParseXmlBytes(xml.data(), xml.size(), out, PixelStartElement);
}

bool ReadZvlsVertexFile(const SharedName& path, ZvlsVertexDescription* out) {
    // Same handler as ReadZvlsVertex, with ParseXmlFile supplying the text from the path.
    return ParseXmlFile(path, out, VertexStartElement);
}

bool ReadZvlsPixelFile(const SharedName& path, ZvlsPixelDescription* out) {
    return ParseXmlFile(path, out, PixelStartElement);
}
