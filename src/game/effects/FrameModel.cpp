/*
 * Makes a mesh object from a file, parented to the frame's shared parameters, with its pass mask
 * refreshed.
 */
#include "game/effects/FrameModel.h"

#include "render/FrameParamBlock.h"
#include "render/MeshObject.h"

std::unique_ptr<MeshObject> NewFrameModel(const SharedName& file) {
    auto model = std::make_unique<MeshObject>(file);
    model->SetParent(&FrameParamBlock());
    model->UpdatePassMask();
    return model;
}
