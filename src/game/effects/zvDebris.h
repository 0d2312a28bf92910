// Debris: broken pieces of models thrown out of explosions on the client. One instance holds the
// models of one file pattern ("Models\Debris_Fighter*.ZVM") and the flying pieces, which fall
// under a constant acceleration, keep their orientation and vanish when their life runs out.
// Explosion types make one per debris pattern and add it to the client dispatcher, which owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"

class MeshObject;
class ParamBlock;

struct DebrisPiece {
    int32_t modelIndex;
    Vec3 position;
    Quaternion orientation;
    Vec3 velocity;  // world distance per second
    Vec3 spin;      // angular rates about X, Y and Z
    float life;     // seconds left
};

class zvDebris : public Receiver<zvDebris> {
public:
    static const EntityClassInfo& Info();

    // One model per file matching the pattern, in listing order with the folder kept.
    zvDebris(const SharedName& pattern, float ax, float ay, float az);
    ~zvDebris() override;

    // Gives every model the frame's shared parameters as parent.
    void SetParamParent(ParamBlock* parent);

    // Adds between minimum and maximum pieces (the random draw truncated), random models.
    void Spawn(const Vec3& position, float life, int32_t minimum, int32_t maximum, float speed);
    // One piece of each model, in model order.
    void SpawnAll(const Vec3& position, float life, float speed);

    void Update(float dt);
    void Render(const RenderInfo& info);

    const std::vector<DebrisPiece>& Pieces() const { return pieces; }
    size_t ModelCount() const { return models.size(); }
    const Vec3& Acceleration() const { return acceleration; }

private:
    void AddPiece(int32_t model, const Vec3& position, float life, float speed);

    uint32_t OnEndGame(void*);
    uint32_t OnUpdate(float* dt);
    uint32_t OnRender(RenderInfo* info);

    std::vector<std::unique_ptr<MeshObject>> models;
    std::vector<DebrisPiece> pieces;
    Vec3 acceleration;
};
