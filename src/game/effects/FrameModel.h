// Mesh objects of the client's entities: drawn with the frame's shared parameters (view,
// projection, lights, fog) as their parent, with their passes ready for the render layers.
#pragma once

#include <memory>

#include "core/SharedName.h"

class MeshObject;

std::unique_ptr<MeshObject> NewFrameModel(const SharedName& file);
