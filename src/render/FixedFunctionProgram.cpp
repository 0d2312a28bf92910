// Fixed-function programs: reading ZVLS files and applying them through the device caches.
#include "render/FixedFunctionProgram.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "render/D3D9Video.h"
#include "render/ParamBlock.h"
#include "render/ParamRegistry.h"
#include "render/ShaderXml.h"

namespace gpu = plat::gpu;

namespace {

struct Keyword {
    const char* text;
    uint32_t value;
};

constexpr Keyword kOperations[] = {
    {"Disable", gpu::kTopDisable},         {"SelectArg1", gpu::kTopSelectArg1},
    {"SelectArg2", gpu::kTopSelectArg2},   {"Modulate", gpu::kTopModulate},
    {"Modulate2x", gpu::kTopModulate2x},   {"Modulate4x", gpu::kTopModulate4x},
    {"Add", gpu::kTopAdd},                 {"AddSigned", gpu::kTopAddSigned},
    {"AddSigned2x", gpu::kTopAddSigned2x}, {"Subtract", gpu::kTopSubtract},
    {"AddSmooth", gpu::kTopAddSmooth},     {"DotProduct3", gpu::kTopDotProduct3},
    {"Mad", gpu::kTopMultiplyAdd},         {"Lerp", gpu::kTopLerp},
};

constexpr Keyword kArguments[] = {
    {"Current", gpu::kTaCurrent},   {"Diffuse", gpu::kTaDiffuse}, {"Texture", gpu::kTaTexture},
    {"Specular", gpu::kTaSpecular}, {"TFactor", gpu::kTaTFactor}, {"Temp", gpu::kTaTemp},
};

constexpr Keyword kTexCoordModes[] = {
    {".CamSpaceNormal", gpu::kTciCameraSpaceNormal},
    {".CamSpacePosition", gpu::kTciCameraSpacePosition},
    {".CamSpaceReflection", gpu::kTciCameraSpaceReflectionVector},
    {".SphereMap", gpu::kTciSphereMap},
};

constexpr Keyword kLightTypes[] = {
    {"Directional", gpu::kLightDirectional},
    {"Positional", gpu::kLightPoint},
    {"Spot", gpu::kLightSpot},
};

// The index of the first keyword that an attribute name is a leading part of, or -1.
template <size_t N>
int AttributeIndex(const char* name, const char* const (&keywords)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (StartsWithNoCase(keywords[i], name)) return static_cast<int>(i);
    }
    return -1;
}

int32_t ParamId(const char* value) {
    return ParamRegistry::FindId(SharedName(value));
}

// Where a parameter was last read from, so an unchanged entry is not read again.
struct ParamTrack {
    const ParamEntry* entry = nullptr;
    uint32_t changeCounter = 0;
};

// What the fixed-function programs last sent to the device.
struct FixedFunctionState {
    struct Transform {
        ParamTrack track;
        float value[16];
    };
    struct LightSlot {
        ParamTrack tracks[4];      // ambient, diffuse, specular, direction
        float values[4][4] = {};   // as read from the parameters
        uint32_t type = 0;
        bool sent = false;
        bool enabled = false;
    };
    Transform transforms[3];
    ParamTrack materialTracks[5];  // emissive, ambient, diffuse, specular, shininess
    float materialValues[5][4] = {};
    LightSlot lights[FixedFunctionVertexProgram::kMaxLights];

    FixedFunctionState() {
        for (Transform& t : transforms) {
            std::fill(std::begin(t.value), std::end(t.value), 0.0f);
            t.value[0] = t.value[5] = t.value[10] = t.value[15] = 1.0f;
        }
    }
};

FixedFunctionState& State() {
    static FixedFunctionState state;
    return state;
}

constexpr float kMissingColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Reads up to count floats of the entry into cached (missing bytes from defaults) and tells
// whether the value changed. A missing entry counts as unchanged until some entry was seen for
// this cache; after that it stands for the defaults.
bool ReadTracked(ParamTrack& track, const ParamEntry* entry, float* cached, size_t count,
                 const float* defaults) {
    float value[4];
    std::copy(defaults, defaults + count, value);
    if (entry == nullptr) {
        if (track.entry == nullptr) return false;
        track = ParamTrack{};
    } else {
        if (entry == track.entry && entry->changeCounter == track.changeCounter) return false;
        track = ParamTrack{entry, entry->changeCounter};
        // Never read past the value the entry holds: a short colour keeps the defaults after it.
        size_t bytes = std::min(count * sizeof(float), static_cast<size_t>(entry->Size()));
        if (entry->kind == kParamInline) bytes = std::min(bytes, sizeof entry->value);
        if (const void* data = entry->Data(); data != nullptr && bytes > 0) std::memcpy(value, data, bytes);
    }
    if (std::memcmp(value, cached, count * sizeof(float)) == 0) return false;
    std::copy(value, value + count, cached);
    return true;
}

// The parameter ids of the vertex program's first eight binding entries.
enum VertexBinding { kWorld, kView, kProj, kMatEmissive, kMatAmbient, kMatDiffuse, kMatSpecular, kMatShininess };

const int32_t* VertexBindingIds() {
    static const int32_t ids[8] = {
        ParamRegistry::FindId("World"),       ParamRegistry::FindId("View"),
        ParamRegistry::FindId("Proj"),        ParamRegistry::FindId("MatEmissive"),
        ParamRegistry::FindId("MatAmbient"),  ParamRegistry::FindId("MatDiffuse"),
        ParamRegistry::FindId("MatSpecular"), ParamRegistry::FindId("MatShininess"),
    };
    return ids;
}

// Resolves a null binding entry through the owner's parameter chain.
ParamEntry* Resolve(ParamBlock* owner, ParamBinding& binding, int32_t id) {
    if (binding == nullptr && owner != nullptr && id >= 0) owner->Find(id, &binding);
    return binding;
}

gpu::ColorValue ToColor(const float* v) {
    return gpu::ColorValue{v[0], v[1], v[2], v[3]};
}

}  // namespace

uint32_t ZvlsTextureOp(std::string_view value) {
    // The longest keyword the value begins with ("Modulate2x" over "Modulate").
    uint32_t result = kUnknownKeyword;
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
        if (ContainsNoCase(value, ".Alpha")) result += gpu::kTaAlphaReplicate;
        if (ContainsNoCase(value, ".Complement")) result += gpu::kTaComplement;
        return result;
    }
    return kUnknownKeyword;
}

uint32_t ZvlsTexCoordSource(std::string_view value) {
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

void ResetFixedFunctionState() {
    State() = FixedFunctionState{};
}

// ---- Vertex programs ----

FixedFunctionVertexProgram::FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path)
    : VertexProgram(path), video_(video) {
    if (!ParseXmlFile(path, this, StartElement))
        ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

FixedFunctionVertexProgram::FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path,
                                                       std::string_view xml)
    : VertexProgram(path), video_(video) {
    if (!ParseXmlBytes(xml.data(), xml.size(), this, StartElement))
        ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

void FixedFunctionVertexProgram::StartElement(void* self, const char* name, const char** attributes) {
    auto* program = static_cast<FixedFunctionVertexProgram*>(self);
    if (StartsWithNoCase(name, "Root")) {
        static const char* const kKeys[] = {"Lighting"};
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (AttributeIndex(a[0], kKeys) == 0) program->lighting_ = LeadingInt(a[1]) != 0;
        }
    } else if (StartsWithNoCase(name, "Stage")) {
        static const char* const kKeys[] = {"TexCoordSource"};
        program->texCoords_.push_back(static_cast<uint32_t>(program->texCoords_.size()));
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (AttributeIndex(a[0], kKeys) == 0) program->texCoords_.back() = ZvlsTexCoordSource(a[1]);
        }
    } else if (StartsWithNoCase(name, "Light")) {
        static const char* const kKeys[] = {"Type", "Ambient", "Diffuse", "Specular", "Direction"};
        VertexLight& light = program->lights_.emplace_back();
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

void FixedFunctionVertexProgram::Apply(ParamBlock* owner, ParamBindingList& bindings) {
    video_->SetVertexShader(nullptr);
    video_->SetSoftwareVertexProcessing((video_->Flags() & D3D9Video::kHardwareTransform) == 0);
    size_t needed = 8 + 4 * lights_.size();
    if (bindings.size() < needed) bindings.resize(needed, nullptr);
    const int32_t* ids = VertexBindingIds();
    for (int k = 0; k < 8; ++k) Resolve(owner, bindings[k], ids[k]);
    for (size_t i = 0; i < lights_.size(); ++i) {
        const VertexLight& light = lights_[i];
        const int32_t lightIds[4] = {light.ambient, light.diffuse, light.specular, light.direction};
        for (int p = 0; p < 4; ++p) Resolve(owner, bindings[8 + 4 * i + p], lightIds[p]);
    }

    ApplyTransforms(bindings);
    for (size_t stage = 0; stage < texCoords_.size() && stage < gpu::kMaxTextureStages; ++stage) {
        video_->SetTextureStageState(static_cast<uint32_t>(stage), gpu::kTssTexCoordIndex, texCoords_[stage]);
    }
    ApplyMaterial(bindings);
    if (!lighting_) {
        video_->SetRenderState(gpu::kRsLighting, 0);
        return;
    }
    video_->SetRenderState(gpu::kRsLighting, 1);
    ApplyLights(bindings);
}

void FixedFunctionVertexProgram::ApplyTransforms(ParamBindingList& bindings) {
    static constexpr gpu::TransformState kSlots[3] = {gpu::kTsWorld, gpu::kTsView, gpu::kTsProjection};
    FixedFunctionState& state = State();
    for (int t = 0; t < 3; ++t) {
        const ParamEntry* entry = bindings[t];
        if (entry == nullptr) continue;
        FixedFunctionState::Transform& cache = state.transforms[t];
        if (entry == cache.track.entry && entry->changeCounter == cache.track.changeCounter) continue;
        cache.track = ParamTrack{entry, entry->changeCounter};
        const void* data = entry->Data();
        // Only a whole matrix is a transform.
        if (entry->kind == kParamInline || data == nullptr || entry->Size() < sizeof cache.value) continue;
        if (std::memcmp(cache.value, data, sizeof cache.value) == 0) continue;
        std::memcpy(cache.value, data, sizeof cache.value);
        // Parameters hold transposed matrices.
        gpu::Matrix matrix;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) matrix.m[r][c] = cache.value[c * 4 + r];
        }
        video_->GetDevice()->SetTransform(kSlots[t], matrix);
    }
}

void FixedFunctionVertexProgram::ApplyMaterial(ParamBindingList& bindings) {
    FixedFunctionState& state = State();
    bool changed = false;
    for (int p = 0; p < 5; ++p) {
        size_t count = p == 4 ? 1 : 4;
        changed |= ReadTracked(state.materialTracks[p], bindings[kMatEmissive + p], state.materialValues[p],
                               count, kMissingColor);
    }
    if (!changed) return;
    const auto& v = state.materialValues;
    gpu::Material material{ToColor(v[2]), ToColor(v[1]), ToColor(v[3]), ToColor(v[0]), v[4][0]};
    video_->GetDevice()->SetMaterial(material);
}

void FixedFunctionVertexProgram::ApplyLights(ParamBindingList& bindings) {
    FixedFunctionState& state = State();
    size_t count = std::min<size_t>(lights_.size(), kMaxLights);
    gpu::Device* device = video_->GetDevice();
    for (size_t i = 0; i < count; ++i) {
        FixedFunctionState::LightSlot& slot = state.lights[i];
        bool changed = false;
        for (int p = 0; p < 4; ++p) {
            changed |= ReadTracked(slot.tracks[p], bindings[8 + 4 * i + p], slot.values[p], 4, kMissingColor);
        }
        uint32_t type = lights_[i].type;
        changed |= slot.sent && slot.type != type;
        auto index = static_cast<uint32_t>(i);
        if (changed) {
            gpu::Light light{};
            light.type = type;
            light.ambient = ToColor(slot.values[0]);
            light.diffuse = ToColor(slot.values[1]);
            light.specular = ToColor(slot.values[2]);
            // The parameter holds the direction towards the light.
            light.direction = gpu::Vector3{-slot.values[3][0], -slot.values[3][1], -slot.values[3][2]};
            device->SetLight(index, light);
            slot.type = type;
            slot.sent = true;
        }
        if ((changed || !slot.enabled) && slot.sent) {
            device->LightEnable(index, true);
            slot.enabled = true;
        }
    }
    // Lights an earlier program enabled beyond this program's own are switched off.
    for (size_t i = count; i < kMaxLights; ++i) {
        FixedFunctionState::LightSlot& slot = state.lights[i];
        if (!slot.enabled) continue;
        device->LightEnable(static_cast<uint32_t>(i), false);
        slot.enabled = false;
    }
}

// ---- Pixel programs ----

FixedFunctionPixelProgram::FixedFunctionPixelProgram(D3D9Video* video, const SharedName& path)
    : PixelProgram(path), video_(video) {
    if (!ParseXmlFile(path, this, StartElement))
        ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

FixedFunctionPixelProgram::FixedFunctionPixelProgram(D3D9Video* video, const SharedName& path,
                                                     std::string_view xml)
    : PixelProgram(path), video_(video) {
    if (!ParseXmlBytes(xml.data(), xml.size(), this, StartElement))
        ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

void FixedFunctionPixelProgram::StartElement(void* self, const char* name, const char** attributes) {
    auto* program = static_cast<FixedFunctionPixelProgram*>(self);
    if (!StartsWithNoCase(name, "Stage")) return;
    static const char* const kKeys[] = {"Texture",   "ColorOp",   "AlphaOp",   "ResultArg", "AlphaArg0",
                                        "AlphaArg1", "AlphaArg2", "ColorArg0", "ColorArg1", "ColorArg2"};
    PixelStage& stage = program->stages_.emplace_back();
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

bool FixedFunctionPixelProgram::CheckCaps() const {
    const gpu::DeviceCaps& caps = video_->Caps();
    // A cascade may use every stage the device has.
    if (stages_.size() > caps.maxTextureBlendStages) return false;
    for (size_t i = stages_.size(); i-- > 0;) {
        if (stages_[i].texture >= 0) return i < caps.maxSimultaneousTextures;
    }
    return true;
}

void FixedFunctionPixelProgram::Apply(ParamBlock* owner, ParamBindingList& bindings) {
    video_->SetPixelShader(nullptr);
    if (bindings.size() < stages_.size()) bindings.resize(stages_.size(), nullptr);
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(stages_.size(), kMaxStages));
    for (uint32_t i = 0; i < count; ++i) {
        const PixelStage& s = stages_[i];
        video_->SetTextureStageState(i, gpu::kTssColorOp, s.colorOp);
        video_->SetTextureStageState(i, gpu::kTssColorArg0, s.colorArg[0]);
        video_->SetTextureStageState(i, gpu::kTssColorArg1, s.colorArg[1]);
        video_->SetTextureStageState(i, gpu::kTssColorArg2, s.colorArg[2]);
        video_->SetTextureStageState(i, gpu::kTssAlphaOp, s.alphaOp);
        video_->SetTextureStageState(i, gpu::kTssAlphaArg0, s.alphaArg[0]);
        video_->SetTextureStageState(i, gpu::kTssAlphaArg1, s.alphaArg[1]);
        video_->SetTextureStageState(i, gpu::kTssAlphaArg2, s.alphaArg[2]);
        video_->SetTextureStageState(i, gpu::kTssResultArg, s.resultArg);

        // A stage without a usable texture parameter gets no texture (not the last fragment's).
        Texture* texture = nullptr;
        if (s.texture >= 0) {
            const ParamEntry* entry = Resolve(owner, bindings[i], s.texture);
            if (entry == nullptr) {
                ConsoleHub::Warning(EngineLog(), "PixelShader Constant %s not found",
                                    ParamRegistry::GetName(s.texture).CStr());
            } else if ((entry->sizeAndFlags & kParamDeclared) && entry->kind == kParamTexture) {
                texture = entry->GetTexture();
            }
        }
        video_->BindTexture(i, texture);
    }
    if (count < kMaxStages) {
        video_->SetTextureStageState(count, gpu::kTssColorOp, gpu::kTopDisable);
        video_->SetTextureStageState(count, gpu::kTssAlphaOp, gpu::kTopDisable);
    }
}
