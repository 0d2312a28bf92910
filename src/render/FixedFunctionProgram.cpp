// Fixed-function programs applied through the device caches.
#include "render/FixedFunctionProgram.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "render/D3D9Video.h"
#include "render/ParamBlock.h"
#include "render/ParamRegistry.h"

namespace gpu = plat::gpu;

namespace {

// Where a parameter was last read from, so an unchanged entry is not read again.
struct ParamTrack {
    // A null entry with counter 0 means nothing was read yet; ReadTracked then treats a missing
    // entry as no change.
    const ParamEntry* entry = nullptr;
    uint32_t changeCounter = 0;
};

// What the fixed-function programs last sent to the device.
struct FixedFunctionState {
    // The 16 floats are kept as the parameter holds them, before transposing.
    struct Transform {
        ParamTrack track;
        float value[16];
    };
    struct LightSlot {
        ParamTrack tracks[4];      // ambient, diffuse, specular, direction
        float values[4][4] = {};   // as read from the parameters
        // type, sent and enabled mirror what SetLight and LightEnable last received for this slot;
        // sent stays false until the first SetLight.
        uint32_t type = 0;
        bool sent = false;
        bool enabled = false;
    };
    // Indexed like the first three bindings: world, view, projection.
    Transform transforms[3];
    ParamTrack materialTracks[5];  // emissive, ambient, diffuse, specular, shininess
    float materialValues[5][4] = {};
    LightSlot lights[FixedFunctionVertexProgram::kMaxLights];

    // Every transform starts at identity, so a parameter holding identity matches the cache and is
    // not sent.
    FixedFunctionState() {
        for (Transform& t : transforms) {
            std::fill(std::begin(t.value), std::end(t.value), 0.0f);
            t.value[0] = t.value[5] = t.value[10] = t.value[15] = 1.0f;
        }
    }
};

// One function-local instance shared by every fixed-function program, as they all drive the same
// device state.
FixedFunctionState& State() {
    static FixedFunctionState state;
    return state;
}

// Bytes an entry does not cover stay at these, so a short colour ends in alpha 1.
constexpr float kMissingColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Reads up to count floats of the entry into cached (missing bytes from defaults) and tells
// whether the value changed. A missing entry counts as unchanged until some entry was seen for
// this cache; after that it stands for the defaults.
bool ReadTracked(ParamTrack& track, const ParamEntry* entry, float* cached, size_t count,
                 const float* defaults) {
    // Built in a local first so the cache changes only when the result differs.
    float value[4];
    std::copy(defaults, defaults + count, value);
    if (entry == nullptr) {
        // Losing an entry seen before resets the track and compares the defaults against the
        // cache.
        if (track.entry == nullptr) return false;
        track = ParamTrack{};
    } else {
        if (entry == track.entry && entry->changeCounter == track.changeCounter) return false;
        track = ParamTrack{entry, entry->changeCounter};
        // Never read past the value the entry holds: a short colour keeps the defaults after it.
        size_t bytes = std::min(count * sizeof(float), static_cast<size_t>(entry->Size()));
        if (entry->kind == kParamInline) bytes = std::min(bytes, sizeof entry->value);
        // Example: a 12-byte diffuse entry gives bytes = min(16, 12) = 12, so value becomes r, g,
        // b and the default alpha 1.
        if (const void* data = entry->Data(); data != nullptr && bytes > 0) std::memcpy(value, data, bytes);
    }
    if (std::memcmp(value, cached, count * sizeof(float)) == 0) return false;
    std::copy(value, value + count, cached);
    return true;
}

// The parameter ids of the vertex program's first eight binding entries.
enum VertexBinding { kWorld, kView, kProj, kMatEmissive, kMatAmbient, kMatDiffuse, kMatSpecular, kMatShininess };

// Looked up once, on the first call; the order must follow VertexBinding, since Apply pairs ids[k]
// with bindings[k].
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
    // A filled binding is kept and not searched again; a negative id or a null owner leaves it as
    // it is.
    if (binding == nullptr && owner != nullptr && id >= 0) owner->Find(id, &binding);
    return binding;
}

// A declared texture parameter, or one declared as a matrix that was given a texture (the sprite
// and decal renderers declare "Tex0" so); never a value that is not a texture pointer.
bool HoldsTexture(const ParamEntry& entry) {
    // Undeclared entries are rejected first; the matrix case accepts only an entry exactly the
    // size of a pointer.
    if (!(entry.sizeAndFlags & kParamDeclared)) return false;
    return entry.kind == kParamTexture || (entry.kind == kParamMatrix && entry.Size() == sizeof(Texture*));
}

gpu::ColorValue ToColor(const float* v) {
    return gpu::ColorValue{v[0], v[1], v[2], v[3]};
}

}  // namespace

void ResetFixedFunctionState() {
    // The fresh state has identity transforms, zero material values and every light slot neither
    // sent nor enabled.
    State() = FixedFunctionState{};
}

// ---- Vertex programs ----

FixedFunctionVertexProgram::FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path)
    : VertexProgram(path), video_(video) {
    // A malformed file is logged and the program keeps the partial description.
    if (!ReadZvlsVertexFile(path, &description_)) ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

FixedFunctionVertexProgram::FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path,
                                                       std::string_view xml)
    : VertexProgram(path), video_(video) {
    if (!ReadZvlsVertex(xml, &description_)) ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

void FixedFunctionVertexProgram::Apply(ParamBlock* owner, ParamBindingList& bindings) {
    // A null vertex shader puts the device on the fixed-function path.
    video_->SetVertexShader(nullptr);
    // Software processing is chosen when the video's flags lack kHardwareTransform.
    video_->SetSoftwareVertexProcessing((video_->Flags() & D3D9Video::kHardwareTransform) == 0);
    // Binding layout: eight fixed slots in VertexBinding order, then four per light at 8 + 4 * i +
    // p. Example: with two lights, light 1's direction is binding 8 + 4 + 3 = 15, and 16 bindings
    // are needed.
    size_t needed = 8 + 4 * description_.lights.size();
    // Only grows, so bindings resolved on earlier calls stay.
    if (bindings.size() < needed) bindings.resize(needed, nullptr);
    const int32_t* ids = VertexBindingIds();
    for (int k = 0; k < 8; ++k) Resolve(owner, bindings[k], ids[k]);
    for (size_t i = 0; i < description_.lights.size(); ++i) {
        const VertexLight& light = description_.lights[i];
        const int32_t lightIds[4] = {light.ambient, light.diffuse, light.specular, light.direction};
        for (int p = 0; p < 4; ++p) Resolve(owner, bindings[8 + 4 * i + p], lightIds[p]);
    }

    ApplyTransforms(bindings);
    // Texture coordinate indices for stages past the device's stage count are dropped.
    for (size_t stage = 0; stage < description_.texCoords.size() && stage < gpu::kMaxTextureStages; ++stage) {
        video_->SetTextureStageState(static_cast<uint32_t>(stage), gpu::kTssTexCoordIndex, description_.texCoords[stage]);
    }
    ApplyMaterial(bindings);
    // With lighting off, the lights are left as they were, enabled ones included.
    if (!description_.lighting) {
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
        // A missing transform leaves the device's current one in place.
        if (entry == nullptr) continue;
        FixedFunctionState::Transform& cache = state.transforms[t];
        if (entry == cache.track.entry && entry->changeCounter == cache.track.changeCounter) continue;
        // The track is taken before the validity check, so an unusable entry is not examined again
        // until its counter changes.
        cache.track = ParamTrack{entry, entry->changeCounter};
        const void* data = entry->Data();
        // Only a whole matrix is a transform.
        if (entry->kind == kParamInline || data == nullptr || entry->Size() < sizeof cache.value) continue;
        if (std::memcmp(cache.value, data, sizeof cache.value) == 0) continue;
        std::memcpy(cache.value, data, sizeof cache.value);
        // Parameters hold transposed matrices.
        gpu::Matrix matrix;
        for (int r = 0; r < 4; ++r) {
            // Example: value[1] goes to m[1][0] and value[4] to m[0][1].
            for (int c = 0; c < 4; ++c) matrix.m[r][c] = cache.value[c * 4 + r];
        }
        video_->GetDevice()->SetTransform(kSlots[t], matrix);
    }
}

void FixedFunctionVertexProgram::ApplyMaterial(ParamBindingList& bindings) {
    FixedFunctionState& state = State();
    bool changed = false;
    for (int p = 0; p < 5; ++p) {
        // Shininess is one float; the colours are four.
        size_t count = p == 4 ? 1 : 4;
        // bindings[kMatEmissive + p] walks emissive, ambient, diffuse, specular and shininess in
        // materialValues order; the call runs on every pass even after a change, so all five
        // caches stay current.
        changed |= ReadTracked(state.materialTracks[p], bindings[kMatEmissive + p], state.materialValues[p],
                               count, kMissingColor);
    }
    if (!changed) return;
    const auto& v = state.materialValues;
    // Cached emissive first; the material is filled diffuse, ambient, specular, emissive, then the
    // shininess float.
    gpu::Material material{ToColor(v[2]), ToColor(v[1]), ToColor(v[3]), ToColor(v[0]), v[4][0]};
    video_->GetDevice()->SetMaterial(material);
}

void FixedFunctionVertexProgram::ApplyLights(ParamBindingList& bindings) {
    FixedFunctionState& state = State();
    // Lights in the description beyond kMaxLights are not applied.
    size_t count = std::min<size_t>(description_.lights.size(), kMaxLights);
    gpu::Device* device = video_->GetDevice();
    for (size_t i = 0; i < count; ++i) {
        FixedFunctionState::LightSlot& slot = state.lights[i];
        bool changed = false;
        for (int p = 0; p < 4; ++p) {
            changed |= ReadTracked(slot.tracks[p], bindings[8 + 4 * i + p], slot.values[p], 4, kMissingColor);
        }
        uint32_t type = description_.lights[i].type;
        // A type change resends only a light already sent; a light never sent waits for a
        // parameter change.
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
        // A light never sent is never enabled; a sent one is enabled once, and again after each
        // change.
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
    if (!ReadZvlsPixelFile(path, &description_)) ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

FixedFunctionPixelProgram::FixedFunctionPixelProgram(D3D9Video* video, const SharedName& path,
                                                     std::string_view xml)
    : PixelProgram(path), video_(video) {
    if (!ReadZvlsPixel(xml, &description_)) ConsoleHub::Error(EngineLog(), "%s contains errors", path.CStr());
}

bool FixedFunctionPixelProgram::CheckCaps() const {
    const gpu::DeviceCaps& caps = video_->Caps();
    // A cascade may use every stage the device has.
    if (description_.stages.size() > caps.maxTextureBlendStages) return false;
    // Finds the last stage that names a texture; its index must be below the device's texture
    // count. Example: textures on stages 0 and 2 with two simultaneous textures give 2 < 2, false.
    // A cascade with no textured stage passes.
    for (size_t i = description_.stages.size(); i-- > 0;) {
        if (description_.stages[i].texture >= 0) return i < caps.maxSimultaneousTextures;
    }
    return true;
}

void FixedFunctionPixelProgram::Apply(ParamBlock* owner, ParamBindingList& bindings) {
    video_->SetPixelShader(nullptr);
    // Bindings are indexed by stage, so one slot per stage is reserved.
    if (bindings.size() < description_.stages.size()) bindings.resize(description_.stages.size(), nullptr);
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(description_.stages.size(), kMaxStages));
    for (uint32_t i = 0; i < count; ++i) {
        const PixelStage& s = description_.stages[i];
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
            // A parameter that cannot be resolved is warned about on every Apply.
            const ParamEntry* entry = Resolve(owner, bindings[i], s.texture);
            if (entry == nullptr) {
                ConsoleHub::Warning(EngineLog(), "PixelShader Constant %s not found",
                                    ParamRegistry::GetName(s.texture).CStr());
            } else if (HoldsTexture(*entry)) {
                texture = entry->GetTexture();
            }
        }
        // Binding null clears a texture the stage still held from an earlier program.
        video_->BindTexture(i, texture);
    }
    // The stage after the last is disabled to end the cascade; when all kMaxStages stages are
    // used, there is none to disable.
    if (count < kMaxStages) {
        video_->SetTextureStageState(count, gpu::kTssColorOp, gpu::kTopDisable);
        video_->SetTextureStageState(count, gpu::kTssAlphaOp, gpu::kTopDisable);
    }
}
