// Compiled programs: constant enumeration at construction and the per-fragment Apply.
#include "render/CompiledShader.h"

#include <algorithm>

#include "core/Log.h"
#include "render/D3D9Video.h"
#include "render/ParamBlock.h"
#include "render/ParamRegistry.h"

namespace gpu = plat::gpu;
namespace cc = plat::shadercc;

namespace {

// Descriptions read per handle at most.
constexpr uint32_t kMaxDescriptions = 1024;

struct ConstantRecord {
    int32_t parameterId;
    cc::ConstantDesc desc;
};

// One handle's descriptions with the name suffix: a single element adds a record for
// "name + suffix"; an array recurses into its elements with the suffix "[k]".
void Enumerate(const cc::ConstantTable& table, cc::ConstantHandle handle, const char* suffix,
               std::vector<ConstantRecord>& out) {
    // The table fills at most kMaxDescriptions descriptions and writes back into count how many it
    // gave; a failed read adds nothing for this handle.
    std::vector<cc::ConstantDesc> descs(kMaxDescriptions);
    uint32_t count = kMaxDescriptions;
    if (!table.GetConstantDesc(handle, descs.data(), &count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        const cc::ConstantDesc& d = descs[i];
        if (d.elements == 1) {
            // The parameter id is looked up by the full name, so at apply time the constant is
            // matched to its parameter by this name alone.
            out.push_back({ParamRegistry::FindId(SharedName::Format("%s%s", d.name, suffix)), d});
            continue;
        }
        // Each element handle is enumerated again with its own index as suffix, so an element
        // whose description is named Lights becomes Lights[0], Lights[1] and so on.
        for (uint32_t k = 0; k < d.elements; ++k) {
            SharedName elementSuffix = SharedName::Format("[%u]", k);
            Enumerate(table, table.GetConstantElement(handle, k), elementSuffix.CStr(), out);
        }
    }
}

std::vector<ConstantRecord> EnumerateConstants(const cc::ConstantTable& table) {
    std::vector<ConstantRecord> out;
    // Top-level constants are fetched by index with a null parent handle and start with an empty
    // suffix; records keep this order, which becomes the order of the program's constant list and
    // of every binding list passed to Apply.
    for (uint32_t i = 0; i < table.GetConstantCount(); ++i) Enumerate(table, table.GetConstant(nullptr, i), "", out);
    return out;
}

// The entry of binding j, resolved through the owner's chain when still unresolved; a miss logs
// the warning (again at every apply, since the entry stays null).
ParamEntry* Resolve(ParamBlock* owner, ParamBinding& binding, int32_t id, const char* warning) {
    // The binding is a reference into the caller's list, so an entry found once stays there and
    // later applies skip the chain search until the list is cleared.
    if (binding == nullptr) owner->Find(id, &binding);
    if (binding == nullptr) ConsoleHub::Warning(EngineLog(), warning, ParamRegistry::GetName(id).CStr());
    return binding;
}

bool IsDeclared(const ParamEntry* entry) {
    return (entry->sizeAndFlags & kParamDeclared) != 0;
}

// Sampler types are one contiguous range of the compiler's type numbers, from kTypeSampler to
// kTypeSamplerCube inclusive.
bool IsSampler(uint32_t type) {
    return type >= cc::kTypeSampler && type <= cc::kTypeSamplerCube;
}

}  // namespace

CompiledVertexShader::CompiledVertexShader(D3D9Video* video, const SharedName& path,
                                           std::unique_ptr<gpu::VertexShader> shader,
                                           const cc::ConstantTable& table)
    : VertexProgram(path), video_(video), shader_(std::move(shader)) {
    // Only the id and register span of each description are kept; constant j here pairs with
    // binding j in every list handed to Apply.
    for (const ConstantRecord& r : EnumerateConstants(table))
        constants_.push_back({r.parameterId, r.desc.registerIndex, r.desc.registerCount});
}

void CompiledVertexShader::Apply(ParamBlock* owner, ParamBindingList& bindings) {
    video_->SetVertexShader(shader_.get());
    // Without hardware vertex processing the shader runs in software; on a mixed device, which
    // transforms in hardware only, the bound buffers also have to be switched to software use.
    if ((video_->Flags() & D3D9Video::kHardwareVertexProcessing) == 0) {
        video_->SetSoftwareVertexProcessing(true);
        if (video_->Flags() & D3D9Video::kHardwareTransform) video_->MakeBoundBuffersSoftware();
    } else {
        video_->SetSoftwareVertexProcessing(false);
    }
    if (owner != nullptr) {
        // Growing with nulls gives one binding per constant; a list that is already long enough is
        // left as it is, so its cached entries survive.
        if (bindings.size() < constants_.size()) bindings.resize(constants_.size(), nullptr);
        for (size_t j = 0; j < constants_.size(); ++j) {
            const VertexShaderConstant& c = constants_[j];
            const ParamEntry* entry = Resolve(owner, bindings[j], c.parameterId, "VertexShader Constant %s not found");
            // Undeclared entries are skipped, leaving the registers with whatever they last held.
            if (entry != nullptr && IsDeclared(entry))
                video_->UploadVertexConstants(Range{c.firstRegister, c.registerCount}, entry);
        }
    }
    // Undo any coordinate-set mapping a fixed-function vertex program made.
    for (uint32_t stage = 0; stage < 8; ++stage) video_->SetTextureStageState(stage, gpu::kTssTexCoordIndex, stage);
}

CompiledPixelShader::CompiledPixelShader(D3D9Video* video, const SharedName& path,
                                         std::unique_ptr<gpu::PixelShader> shader, const cc::ConstantTable& table)
    : PixelProgram(path), video_(video), shader_(std::move(shader)) {
    for (const ConstantRecord& r : EnumerateConstants(table))
        constants_.push_back({r.parameterId, r.desc.registerIndex, r.desc.registerCount, r.desc.type});
}

void CompiledPixelShader::Apply(ParamBlock* owner, ParamBindingList& bindings) {
    video_->SetPixelShader(shader_.get());
    // Without an owner there is no parameter chain, so only the shader itself is set.
    if (owner == nullptr) return;
    if (bindings.size() < constants_.size()) bindings.resize(constants_.size(), nullptr);
    for (size_t j = 0; j < constants_.size(); ++j) {
        const PixelShaderConstant& c = constants_[j];
        const ParamEntry* entry = Resolve(owner, bindings[j], c.parameterId, "PixelShader Constant %s not found");
        if (entry == nullptr || !IsDeclared(entry)) continue;
        // For a sampler, firstRegister is the sampler stage to bind, not a constant register.
        if (IsSampler(c.parameterType)) {
            // Only a texture parameter gives a texture; anything else leaves the stage empty.
            video_->BindTexture(c.firstRegister, entry->kind == kParamTexture ? entry->GetTexture() : nullptr);
        } else {
            video_->UploadPixelConstants(Range{c.firstRegister, c.registerCount}, entry);
        }
    }
}
