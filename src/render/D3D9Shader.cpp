/*
 * Drives a shared shader description for one user of it. The constructor loads or shares the
 * description and builds a binding tree with the same shape as the description's styles,
 * techniques, passes and fragments, so each fragment gets its own vertex and pixel binding lists.
 * Style and detail selection only pick indices into the description. Validation walks the current
 * style's techniques in order until the device accepts one, and records the result in the shared
 * description. Drawing asks for the fragment count of the layer's pass and then applies each
 * fragment, which sets both programs (filling that fragment's lists through this block's parent
 * chain) and the fragment's render states.
 */
#include "render/D3D9Shader.h"

#include "core/Log.h"
#include "core/ResourceFactory.h"
#include "render/D3D9Video.h"
#include "render/ShaderDescription.h"

namespace gpu = plat::gpu;

namespace {

// The first pass whose index is the layer, else the first pass; -1 without passes.
template <typename Pass, typename IndexOf>
int32_t FindPass(const std::vector<Pass>& passes, int32_t layer, IndexOf indexOf) {
    // Example: passes indexed 0 and 2 give 1 for layer 2 and 0 for layer 5, so a layer without a
    // pass of its own draws with the first pass.
    if (passes.empty()) return -1;
    for (size_t i = 0; i < passes.size(); ++i) {
        if (indexOf(passes[i]) == layer) return static_cast<int32_t>(i);
    }
    return 0;
}

int32_t FindShaderPass(const ShaderTechnique& technique, int32_t layer) {
    return FindPass(technique.passes, layer, [](const ShaderPass& p) { return p.Index; });
}

}  // namespace

D3D9Shader::D3D9Shader(D3D9Video* video, const SharedName& fileName) : video_(video) {
    // With no file found the description stays null and currentStyle_ keeps its default of -1, so
    // every query below reports nothing to draw.
    SharedName path = ShaderFactory().Find(fileName, true);
    if (path.IsEmpty()) return;
    description_ = ShaderDescriptionCache::Find(video, path);
    if (description_ == nullptr) {
        description_ = ShaderLoadDescription(video, path);
        ShaderDescriptionCache::Add(description_);
    }
    // useCount counts the shaders sharing this description; the destructor frees the description
    // when the count falls to zero.
    ++description_->useCount;
    bindings_.resize(description_->styles.size());
    for (size_t s = 0; s < description_->styles.size(); ++s) {
        const ShaderStyle& style = description_->styles[s];
        bindings_[s].techniques.resize(style.techniques.size());
        for (size_t t = 0; t < style.techniques.size(); ++t) {
            for (const ShaderPass& pass : style.techniques[t].passes) {
                // Pass bindings are pushed in the description's pass order with the same index, so
                // FindPass on either list lands on matching positions for a layer.
                PassBinding binding{pass.Index, {}};
                binding.fragments.resize(pass.fragments.size());
                bindings_[s].techniques[t].passes.push_back(std::move(binding));
            }
        }
    }
    currentStyle_ = 0;
}

D3D9Shader::~D3D9Shader() {
    // The video is told first, so it drops this shader even when there is no description.
    video_->RemoveShader(this);
    if (description_ != nullptr && --description_->useCount <= 0) {
        ShaderDescriptionCache::Remove(description_);
        delete description_;
    }
}

void D3D9Shader::SetParent(ParamBlock* parent) {
    // Cached entries were found through the old parent's chain; nulling them makes Resolve search
    // the new chain at the next apply. Setting the same parent again keeps them.
    if (parent != Parent()) {
        for (StyleBinding& style : bindings_) {
            for (TechniqueBinding& technique : style.techniques) {
                for (PassBinding& pass : technique.passes) {
                    for (FragmentBinding& fragment : pass.fragments) {
                        std::fill(fragment.vertex.begin(), fragment.vertex.end(), nullptr);
                        std::fill(fragment.pixel.begin(), fragment.pixel.end(), nullptr);
                    }
                }
            }
        }
    }
    ParamBlock::SetParent(parent);
}

bool D3D9Shader::SelectStyle(const SharedName& name) {
    if (description_ == nullptr) return false;
    for (size_t s = 0; s < description_->styles.size(); ++s) {
        if (description_->styles[s].name.Equals(name)) {
            currentStyle_ = static_cast<int32_t>(s);
            return true;
        }
    }
    return false;
}

void D3D9Shader::SelectDetail(int32_t level) {
    if (description_ == nullptr || currentStyle_ < 0 ||
        static_cast<size_t>(currentStyle_) >= description_->styles.size()) {
        return;
    }
    const auto& techniques = description_->styles[currentStyle_].techniques;
    // Example: techniques with DetailID 0, 1, 2 give technique 1 for level 1 and the last one, 2,
    // for level 5; a style without techniques gives -1.
    int32_t chosen = static_cast<int32_t>(techniques.size()) - 1;
    for (size_t t = 0; t < techniques.size(); ++t) {
        if (techniques[t].DetailID >= level) {
            chosen = static_cast<int32_t>(t);
            break;
        }
    }
    // Each style keeps its own technique choice, so switching back to a style restores it.
    bindings_[currentStyle_].currentTechnique = chosen;
}

int32_t D3D9Shader::CurrentTechnique() const {
    if (description_ == nullptr || currentStyle_ < 0 ||
        static_cast<size_t>(currentStyle_) >= description_->styles.size()) {
        return -1;
    }
    int32_t technique = bindings_[currentStyle_].currentTechnique;
    // The stored index can be -1 after a failed validation, or out of range for a style without
    // techniques; both read as no technique.
    if (technique < 0 || static_cast<size_t>(technique) >= description_->styles[currentStyle_].techniques.size())
        return -1;
    return technique;
}

bool D3D9Shader::Current(ShaderTechnique** technique, TechniqueBinding** binding) {
    int32_t t = CurrentTechnique();
    if (t < 0) return false;
    *technique = &description_->styles[currentStyle_].techniques[t];
    *binding = &bindings_[currentStyle_].techniques[t];
    return true;
}

uint32_t D3D9Shader::GetPassMask() const {
    int32_t t = CurrentTechnique();
    if (t < 0) return 0;
    uint32_t mask = 0;
    for (const ShaderPass& pass : description_->styles[currentStyle_].techniques[t].passes)
        mask |= 1u << (static_cast<uint32_t>(pass.Index) & 31);
    return mask;
}

void D3D9Shader::ValidateForLayer(uint32_t layer) {
    if (CurrentTechnique() < 0) return;
    // A style whose validation failed has technique -1 and is skipped here.
    ValidateTechnique(currentStyle_, static_cast<int32_t>(layer));
}

void D3D9Shader::ValidateTechnique(int32_t styleIndex, int32_t layer) {
    ShaderStyle& style = description_->styles[styleIndex];
    // current is a reference, so advancing it below changes the style's chosen technique for every
    // later draw.
    int32_t& current = bindings_[styleIndex].currentTechnique;
    for (;;) {
        ShaderTechnique& technique = style.techniques[current];
        // The validated flag lives in the shared description, so a technique accepted once counts
        // for every shader using that description and is not tested again.
        if (technique.validated) return;
        technique.validated = 1;
        int32_t pass = FindShaderPass(technique, layer);
        if (pass >= 0) {
            for (const ShaderFragment& fragment : technique.passes[pass].fragments) {
                // Throwaway binding lists: the programs resolve their constants through this block
                // for the test only, and nothing is cached in the fragment's own lists.
                ParamBindingList vertex;
                ParamBindingList pixel;
                uint32_t passes = 0;
                if (!ApplyFragmentStates(fragment, vertex, pixel) ||
                    !gpu::Succeeded(video_->GetDevice()->ValidateDevice(&passes))) {
                    technique.validated = 0;
                    break;
                }
            }
        }
        if (technique.validated) return;
        // When the last technique fails too, the style is left with -1, which CurrentTechnique
        // reads as nothing to draw.
        if (static_cast<size_t>(current) + 1 >= style.techniques.size()) {
            ConsoleHub::Error(EngineLog(), "Shader '%s', style '%s' failed to validate",
                              description_->path.CStr(), style.name.CStr());
            current = -1;
            return;
        }
        ++current;
        // A next technique that was already accepted needs no new test.
        if (style.techniques[current].validated) return;
    }
}

int32_t D3D9Shader::GetFragmentCount(uint32_t layer) {
    ShaderTechnique* technique = nullptr;
    TechniqueBinding* binding = nullptr;
    if (!Current(&technique, &binding)) return 0;
    int32_t pass = FindShaderPass(*technique, static_cast<int32_t>(layer));
    return pass < 0 ? 0 : static_cast<int32_t>(technique->passes[pass].fragments.size());
}

bool D3D9Shader::ApplyFragment(uint32_t layer, int32_t index) {
    ShaderTechnique* technique = nullptr;
    TechniqueBinding* binding = nullptr;
    if (!Current(&technique, &binding)) return false;
    int32_t pass = FindShaderPass(*technique, static_cast<int32_t>(layer));
    int32_t passBinding =
        FindPass(binding->passes, static_cast<int32_t>(layer), [](const PassBinding& p) { return p.index; });
    if (pass < 0 || passBinding < 0 || index < 0 ||
        static_cast<size_t>(index) >= technique->passes[pass].fragments.size()) {
        return false;
    }
    // These lists belong to this fragment, so entries resolved here are kept for the next apply of
    // the same fragment.
    FragmentBinding& lists = binding->passes[passBinding].fragments[index];
    return ApplyFragmentStates(technique->passes[pass].fragments[index], lists.vertex, lists.pixel);
}

bool D3D9Shader::ApplyFragmentStates(const ShaderFragment& f, ParamBindingList& vertex, ParamBindingList& pixel) {
    // Both programs are needed; a fragment lacking either one sets no state at all.
    if (f.vertexProgram == nullptr || f.pixelProgram == nullptr) return false;
    f.vertexProgram->Apply(this, vertex);
    f.pixelProgram->Apply(this, pixel);
    D3D9Video& v = *video_;
    v.SetRenderState(gpu::kRsCullMode, f.cullMode);
    v.SetRenderState(gpu::kRsDepthBias, f.depthBias);
    v.SetRenderState(gpu::kRsSlopeScaleDepthBias, f.slopeScaleDepthBias);
    v.SetRenderState(gpu::kRsZWriteEnable, f.zWrite);
    v.SetRenderState(gpu::kRsZFunc, f.zCompare);
    // Any alphaCompare other than 8 turns alpha test on, with that value as the compare function
    // and alphaRef as the reference; 8 turns it off.
    if (f.alphaCompare != 8) {
        v.SetRenderState(gpu::kRsAlphaTestEnable, 1);
        v.SetRenderState(gpu::kRsAlphaFunc, f.alphaCompare);
        v.SetRenderState(gpu::kRsAlphaRef, f.alphaRef);
    } else {
        v.SetRenderState(gpu::kRsAlphaTestEnable, 0);
    }
    if (f.stencilEnable) {
        v.SetRenderState(gpu::kRsStencilEnable, 1);
        v.SetRenderState(gpu::kRsStencilFail, f.stencilFail);
        v.SetRenderState(gpu::kRsStencilZFail, f.stencilZFail);
        v.SetRenderState(gpu::kRsStencilPass, f.stencilPass);
        v.SetRenderState(gpu::kRsStencilFunc, f.stencilCompare);
        // Counter-clockwise stencil states are written only with two-sided stencil on; otherwise
        // the device keeps whatever it held for them.
        if (f.twoSidedStencil) {
            v.SetRenderState(gpu::kRsTwoSidedStencilMode, 1);
            v.SetRenderState(gpu::kRsCcwStencilFail, f.ccwStencilFail);
            v.SetRenderState(gpu::kRsCcwStencilZFail, f.ccwStencilZFail);
            v.SetRenderState(gpu::kRsCcwStencilPass, f.ccwStencilPass);
            v.SetRenderState(gpu::kRsCcwStencilFunc, f.ccwStencilCompare);
        } else {
            v.SetRenderState(gpu::kRsTwoSidedStencilMode, 0);
        }
        v.SetRenderState(gpu::kRsStencilRef, f.stencilRef);
        v.SetRenderState(gpu::kRsStencilMask, f.stencilMask);
        v.SetRenderState(gpu::kRsStencilWriteMask, f.stencilWriteMask);
    } else {
        v.SetRenderState(gpu::kRsStencilEnable, 0);
    }
    if (f.alphaBlendEnable) {
        v.SetRenderState(gpu::kRsAlphaBlendEnable, 1);
        v.SetRenderState(gpu::kRsSrcBlend, f.srcBlend);
        v.SetRenderState(gpu::kRsDestBlend, f.destBlend);
    } else {
        v.SetRenderState(gpu::kRsAlphaBlendEnable, 0);
    }
    // The blend operation is set even with blending off, so it never carries over from an earlier
    // fragment.
    v.SetRenderState(gpu::kRsBlendOp, f.blendOp);
    return true;
}
