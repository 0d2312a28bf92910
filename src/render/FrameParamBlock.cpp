#include "render/FrameParamBlock.h"

ParamBlock& FrameParamBlock() {
    // Never destroyed: blocks that outlive static destruction order may still name it as parent.
    static ParamBlock* block = new ParamBlock();
    return *block;
}
