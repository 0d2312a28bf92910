// The shader of the video device: chooses a style and, within it, a technique; validates the
// technique against the device at the first draw of a layer (moving to the next technique when
// the device refuses one); and applies the fragments of the pass for the bound layer on behalf of
// the device's draw calls. The description is shared through the ShaderDescriptionCache; the
// shader keeps only its choices and, per fragment, the binding lists its programs fill.
#pragma once

#include <cstdint>
#include <vector>

#include "render/ProgramCache.h"
#include "render/Shader.h"

class D3D9Video;
struct ShaderDescription;
struct ShaderFragment;
struct ShaderTechnique;

class D3D9Shader : public Shader {
public:
    // Resolves the name through the shader factory and loads or shares its description; a
    // missing file leaves a shader that draws nothing.
    D3D9Shader(D3D9Video* video, const SharedName& fileName);
    ~D3D9Shader() override;

    // A new parent clears every cached binding.
    void SetParent(ParamBlock* parent) override;
    bool SelectStyle(const SharedName& name) override;
    void SelectDetail(int32_t level) override;
    uint32_t GetPassMask() const override;
    void ValidateForLayer(uint32_t layer) override;
    int32_t GetFragmentCount(uint32_t layer) override;
    bool ApplyFragment(uint32_t layer, int32_t index) override;

    const ShaderDescription* Description() const { return description_; }
    int32_t CurrentStyle() const { return currentStyle_; }
    // The current technique of the current style; -1 when there is none.
    int32_t CurrentTechnique() const;

private:
    struct FragmentBinding {
        ParamBindingList vertex;
        ParamBindingList pixel;
    };
    struct PassBinding {
        int32_t index;
        std::vector<FragmentBinding> fragments;
    };
    struct TechniqueBinding {
        std::vector<PassBinding> passes;
    };
    struct StyleBinding {
        std::vector<TechniqueBinding> techniques;
        int32_t currentTechnique = 0;
    };

    // The technique and its binding record now in use; null when nothing can be drawn.
    bool Current(ShaderTechnique** technique, TechniqueBinding** binding);
    void ValidateTechnique(int32_t style, int32_t layer);
    // Sets the programs and render states of one fragment; false when it lacks a program.
    bool ApplyFragmentStates(const ShaderFragment& fragment, ParamBindingList& vertex, ParamBindingList& pixel);

    D3D9Video* video_;
    ShaderDescription* description_ = nullptr;
    int32_t currentStyle_ = -1;
    std::vector<StyleBinding> bindings_;
};
