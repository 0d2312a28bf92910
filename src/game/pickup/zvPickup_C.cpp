/*
 * Client pickup entity. The creation record sets its position and velocity and loads the kind's
 * model. Each update drifts the position by the velocity and refiles the pickup in the visibility
 * scene, and render draws the model through WorldMatrix. The pickup destroys itself on
 * zvDestroyEntity or zvEndGameMessage, and plays the bonus sound at its position when picked up.
 */
#include "game/pickup/zvPickup_C.h"

#include <cmath>
#include <cstring>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/effects/FrameModel.h"
#include "game/effects/GameSound.h"
#include "game/pickup/PickupTable.h"
#include "game/session/EntityFactory.h"
#include "render/FrameParamBlock.h"
#include "render/MeshObject.h"

namespace {
constexpr float kSoundMinDistance = 50.0f;
constexpr float kSoundMaxDistance = 250.0f;

class PickupFactory : public EntityFactory {
public:
    PickupFactory() : EntityFactory(kTypePickup) {}
    MessageReceiver* Create() override { return new zvPickup_C(); }
};
}  // namespace

const EntityClassInfo& zvPickup_C::Info() {
    static EntityClassInfo info{"zvPickup_C", kTypePickup};
    return info;
}

std::unique_ptr<EntityFactory> MakePickupFactory() {
    return std::make_unique<PickupFactory>();
}

zvPickup_C::zvPickup_C() {
    RegisterHandler<&zvPickup_C::OnPickupPickedup>(zvPickupPickedup);
    RegisterHandler<&zvPickup_C::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvPickup_C::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvPickup_C::OnCreateEntity>(zvCreateEntity);
    RegisterHandler<&zvPickup_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvPickup_C::OnVisData>(zvVisData);
    RegisterHandler<&zvPickup_C::OnVisTest>(zvVisTest);
    RegisterHandler<&zvPickup_C::OnRender>(zvRender);
}

zvPickup_C::~zvPickup_C() = default;

uint32_t zvPickup_C::OnPickupPickedup(void*, uint32_t) {
    PlayGameSound3D("Bonus.WAV", position_, kSoundMinDistance, kSoundMaxDistance);
    return 1;
}

uint32_t zvPickup_C::OnDestroyEntity(void*, uint32_t) {
    Destroy();
    return 1;
}

uint32_t zvPickup_C::OnEndGameMessage(void*) {
    Destroy();
    return 1;
}

uint32_t zvPickup_C::OnCreateEntity(EntityCreateRecord* record, uint32_t, uint32_t arrivedSize) {
    // The session checks the size of a record from the network; a shorter one is not read.
    if (arrivedSize < sizeof(PickupCreateRecord)) return 1;
    PickupCreateRecord pickup{};
    // The record is copied into a local struct only after the size check guarantees enough bytes
    // have arrived.
    std::memcpy(&pickup, record, sizeof(pickup));
    position_ = pickup.position;
    velocity_ = pickup.velocity;
    age_ = 0.0f;
    // Only the game's own kinds name a model file.
    if (pickup.kind >= kPickupKindCount) {
        ConsoleHub::Warning(EngineLog(), "A pickup of unknown kind %u has no model", pickup.kind);
        return 1;
    }
    // Kind 3, for example, loads Models\Bonus3.ZVM.
    model_ = NewFrameModel(SharedName::Format("Models\\Bonus%d.ZVM", static_cast<int>(pickup.kind)));
    return 1;
}

uint32_t zvPickup_C::OnUpdate(float* dt) {
    age_ += *dt;
    position_ = Vec3::Add(position_, Vec3::Scale(velocity_, *dt));
    // Refiling after each move keeps the visibility bounds in step with the new position.
    RefileVisObject(this);
    return 1;
}

uint32_t zvPickup_C::OnVisData(VisBounds* bounds) {
    bounds->centre = position_;
    // Without a model, for example after an unknown kind, the bounds are a point at the position.
    bounds->halfExtents = model_ ? model_->box.halfExtents : Vec3{0.0f, 0.0f, 0.0f};
    return 1;
}

uint32_t zvPickup_C::OnVisTest(VisTestInfo* info) {
    info->visible = 1;
    return 1;
}

Matrix4 zvPickup_C::WorldMatrix() const {
    // t is both the spin angle and the bob phase: one turn and one bob every 2π/3 ≈ 2.09 s. The
    // lift ranges from 0 to 2 x kBobHeight = 0.5.
    const float t = kSpinRate * age_;
    Quaternion spin{0.0f, 0.0f, 0.0f, 1.0f};
    spin.RotateAxisAngle({0.0f, 1.0f, 0.0f}, t);
    Matrix4 world = Matrix4::FromQuaternion(spin);
    world.m[3][0] = position_.x;
    world.m[3][1] = position_.y + (std::sin(t) + 1.0f) * kBobHeight;
    world.m[3][2] = position_.z;
    return world;
}

uint32_t zvPickup_C::OnRender(RenderInfo* info) {
    // A pickup whose model was never loaded draws nothing.
    if (!model_) return 1;
    const Matrix4 world = WorldMatrix();
    model_->Render(&world, info->layer);
    return 1;
}
