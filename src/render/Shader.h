// The engine's shader interface: how geometry is drawn, as styles with techniques in order of
// preference, each with passes (one per render layer) of fragments. The video device's draw calls
// validate the current technique for the bound layer and then draw the geometry once per fragment,
// letting the shader set the device state of each fragment first. A shader is a parameter block,
// so its programs find their inputs through it and its parents.
#pragma once

#include <cstdint>

#include "core/SharedName.h"
#include "render/ParamBlock.h"

class Shader : public ParamBlock {
public:
    ~Shader() override = default;

    // Makes the style of that name current; false when there is none.
    virtual bool SelectStyle(const SharedName& name) = 0;
    // Picks the technique for a level of detail in the current style.
    virtual void SelectDetail(int32_t level) = 0;
    // Bit 1 << layer for each pass of the current technique; 0 when nothing can be drawn.
    virtual uint32_t GetPassMask() const = 0;

    // Used by the draw calls, for the bound render layer.
    virtual void ValidateForLayer(uint32_t layer) = 0;
    virtual int32_t GetFragmentCount(uint32_t layer) = 0;
    // Sets the device state of one fragment; false when the fragment cannot be drawn.
    virtual bool ApplyFragment(uint32_t layer, int32_t index) = 0;
};
