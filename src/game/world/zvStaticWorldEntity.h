// A piece of static scenery on the client: a mesh of the client world drawn at a position and
// rotation through the world's shared render data. It reports its world-space box to the
// visibility scene, answers the camera's box test and draws the mesh's parts whose shaders have a
// pass in the layer being drawn. The scale from the file is kept but not applied.
#pragma once

#include <cstdint>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "render/VisScene.h"

class zvWorld_C;
struct WorldMesh;

class zvStaticWorldEntity : public Receiver<zvStaticWorldEntity, VisEntity> {
public:
    static const EntityClassInfo& Info();

    zvStaticWorldEntity();
    ~zvStaticWorldEntity() override;

    uint32_t OnVisData(VisBounds* bounds);
    uint32_t OnVisTest(VisTestInfo* info);
    uint32_t OnRender(RenderInfo* info);

    // The rotation with the position as translation (no scale).
    Matrix4 PlacementMatrix() const;
    // The mesh box centre placed in the world.
    Vec3 WorldCentre() const;
    // The world-space box enclosing the rotated mesh box.
    void WorldBounds(Vec3& centre, Vec3& halfExtents) const;

    zvWorld_C* world = nullptr;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{0.0f, 0.0f, 0.0f};
    const WorldMesh* mesh = nullptr;

protected:
    // Buildings stop drawing once destroyed.
    virtual bool IsDrawn() const { return true; }
};
