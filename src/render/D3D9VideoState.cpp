// The video device's caches of what it last sent: render, sampler and texture-stage states, the
// software-processing switch, the bound programs and textures, both shader-constant banks and the
// format checks. Each Init makes every cached value unknown, so the first set reaches the device.
#include <algorithm>
#include <cstring>

#include "render/D3D9Video.h"
#include "render/ParamBlock.h"
#include "render/TextureHandle.h"

namespace gpu = plat::gpu;

// Every state, sampler and stage slot and the software-processing switch become kUnknown, so the
// next set of each compares unequal, unless it passes kUnknown itself, and reaches the device.
void D3D9Video::ResetCaches() {
    std::fill(std::begin(renderStates_), std::end(renderStates_), kUnknown);
    for (auto& sampler : samplerStates_) std::fill(std::begin(sampler), std::end(sampler), kUnknown);
    for (auto& stage : stageStates_) std::fill(std::begin(stage), std::end(stage), kUnknown);
    softwareVertexProcessing_ = kUnknown;
    for (ConstantCache* cache : {&vertexConstants_, &pixelConstants_}) {
        // The empty check keeps an empty vector's data() out of memset; later byte comparisons
        // then run against the fill rather than the values uploaded before.
        if (!cache->values.empty())
            std::memset(cache->values.data(), 0xFD, cache->values.size() * sizeof(float));
        // A record with no entry never matches a real entry, so the first upload to each register
        // goes on to the byte comparison.
        std::fill(cache->records.begin(), cache->records.end(), ConstantRecord{nullptr, 0xFFFFFFFFu});
    }
}

void D3D9Video::SetRenderState(uint32_t state, uint32_t value) {
    // Only states inside the table are filtered; any other state is forwarded on every call and
    // not remembered.
    if (state < gpu::kRenderStateCount) {
        if (renderStates_[state] == value) return;
        renderStates_[state] = value;
    }
    device_->SetRenderState(static_cast<gpu::RenderState>(state), value);
}

void D3D9Video::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    // Same rule as render states: a sampler or type outside the table is always sent.
    if (sampler < kMaxStages && type < gpu::kSamplerStateCount) {
        if (samplerStates_[sampler][type] == value) return;
        samplerStates_[sampler][type] = value;
    }
    device_->SetSamplerState(sampler, static_cast<gpu::SamplerState>(type), value);
}

void D3D9Video::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    if (stage < gpu::kMaxTextureStages && type < gpu::kTextureStageStateCount) {
        if (stageStates_[stage][type] == value) return;
        stageStates_[stage][type] = value;
    }
    device_->SetTextureStageState(stage, static_cast<gpu::TextureStageState>(type), value);
}

void D3D9Video::SetSoftwareVertexProcessing(bool software) {
    // Stored as 0 or 1 in the same slot that ResetCaches sets to kUnknown.
    uint32_t value = software ? 1u : 0u;
    if (softwareVertexProcessing_ == value) return;
    softwareVertexProcessing_ = value;
    device_->SetSoftwareVertexProcessing(software);
}

void D3D9Video::SetVertexShader(gpu::VertexShader* shader) {
    // The pointer is recorded even while no device exists; a later call with the same pointer then
    // returns without sending it.
    if (boundVertexShader_ == shader) return;
    boundVertexShader_ = shader;
    if (IsDeviceCreated()) device_->SetVertexShader(shader);
}

void D3D9Video::SetPixelShader(gpu::PixelShader* shader) {
    if (boundPixelShader_ == shader) return;
    boundPixelShader_ = shader;
    if (IsDeviceCreated()) device_->SetPixelShader(shader);
}

void D3D9Video::BindTexture(uint32_t stage, Texture* texture) {
    // The early return compares against what was stored, which is the result of Current(), not the
    // texture passed in.
    if (stage >= kMaxStages || boundTextures_[stage] == texture) return;
    // Counted before the null and handle cases split, so clearing a stage counts too.
    ++stats_.textureSwitches;
    Texture* current = texture != nullptr ? texture->Current() : nullptr;
    boundTextures_[stage] = current;
    // Only a TextureHandle carries storage and sampler settings; any other type is bound as no
    // texture.
    auto* handle = dynamic_cast<TextureHandle*>(current);
    if (handle == nullptr) {
        // Null, or a texture with nothing to show (an animation without frames).
        device_->SetTexture(stage, nullptr);
        return;
    }
    device_->SetTexture(stage, handle->Storage()->BaseTexture());
    // Sampler settings go through SetSamplerState, so only those that differ from the stage's
    // cache reach the device.
    SetSamplerState(stage, gpu::kSampAddressU, handle->addressU);
    SetSamplerState(stage, gpu::kSampAddressV, handle->addressV);
    SetSamplerState(stage, gpu::kSampAddressW, handle->addressW);
    SetSamplerState(stage, gpu::kSampMinFilter, handle->minFilter);
    SetSamplerState(stage, gpu::kSampMagFilter, handle->magFilter);
    SetSamplerState(stage, gpu::kSampMipFilter, handle->mipFilter);
    uint32_t bias;
    // Copies the bias's bytes rather than converting its number, so the state value carries the
    // exact bit pattern.
    std::memcpy(&bias, &handle->lodBias, sizeof bias);
    SetSamplerState(stage, gpu::kSampMipMapLodBias, bias);
    SetSamplerState(stage, gpu::kSampMaxAnisotropy, handle->maxAnisotropy);
}

bool D3D9Video::UploadVertexConstants(Range registers, const ParamEntry* entry) {
    return UploadConstants(vertexConstants_, registers, entry, true);
}

bool D3D9Video::UploadPixelConstants(Range registers, const ParamEntry* entry) {
    return UploadConstants(pixelConstants_, registers, entry, false);
}

// Registers are four floats, 16 bytes, each. The result tells whether anything was sent to the
// device.
bool D3D9Video::UploadConstants(ConstantCache& cache, Range registers, const ParamEntry* entry, bool vertex) {
    // Registers outside the cache cannot be tracked or sent.
    if (entry == nullptr || registers.count == 0 ||
        static_cast<uint64_t>(registers.first) + registers.count > cache.records.size()) {
        return false;
    }
    // The record at the first register tracks the entry whose upload started there; a matching
    // change counter skips the byte comparison entirely.
    ConstantRecord& record = cache.records[registers.first];
    if (record.entry == entry) {
        if (record.changeCounter == entry->changeCounter) return false;
        record.changeCounter = entry->changeCounter;
    } else {
        record = ConstantRecord{entry, entry->changeCounter};
        // The other records in the range are cleared, so an entry that earlier started at one of
        // them cannot pass as unchanged now that these registers hold other values.
        for (uint32_t r = 1; r < registers.count; ++r) {
            cache.records[registers.first + r] = ConstantRecord{nullptr, 0xFFFFFFFFu};
        }
    }

    // Example: registers {first 4, count 2} with a 12-byte entry give n = min(32, 12) = 12; the
    // compare and copy cover cache floats 16 to 18, while the device still receives both
    // registers, floats 16 to 23.
    size_t n = std::min<size_t>(static_cast<size_t>(registers.count) * 16, entry->Size());
    // An inline value is the entry's own value word, whatever size was given with it.
    if (entry->kind == kParamInline) n = std::min(n, sizeof entry->value);
    const void* data = entry->Data();
    float* cached = cache.values.data() + static_cast<size_t>(registers.first) * 4;
    // The change counter is already recorded, so when the bytes matched, the next call with the
    // same counter returns at the record check.
    if (n == 0 || data == nullptr || std::memcmp(cached, data, n) == 0) {
        ++stats_.shaderConstantsSkipped;
        return false;
    }
    ++stats_.shaderConstants;
    std::memcpy(cached, data, n);
    // The cached copy is what gets sent, so bytes past n keep their earlier cached values.
    if (vertex) {
        device_->SetVertexShaderConstantF(registers.first, cached, registers.count);
    } else {
        device_->SetPixelShaderConstantF(registers.first, cached, registers.count);
    }
    return true;
}

// Results are found by a linear search over usage, resource type and format; failed results are
// stored too, so a combination reaches the device only while absent from formatChecks_.
gpu::Result D3D9Video::CheckFormat(uint32_t usage, uint32_t resourceType, uint32_t format) {
    for (const FormatCheck& check : formatChecks_) {
        if (check.usage == usage && check.resourceType == resourceType && check.format == format)
            return check.result;
    }
    // The query is made against the adapter mode's format.
    gpu::Result result =
        device_->CheckDeviceFormat(adapterMode_.format, usage, static_cast<gpu::ResourceType>(resourceType),
                                   static_cast<gpu::Format>(format));
    formatChecks_.push_back({usage, resourceType, format, result});
    return result;
}
