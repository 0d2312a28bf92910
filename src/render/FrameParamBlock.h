// The shared per-frame parameter block: one block for the whole process, with no parent, that
// every game object's parameters name as their parent. The client application declares and
// fills its parameters (matrices, fog, lights, timer, shared textures) once per view.
#pragma once

#include "render/ParamBlock.h"

// Built on first use and kept until the process ends, after every block that points to it.
ParamBlock& FrameParamBlock();
