/*
 * Runs the pooled client side of a rocket. Create hands out a pooled or new object with no kind;
 * OnCreateEntity then fills it from the server's record, looks up the kind, starts the flight loop
 * and launch sound and files it for visibility. Each update fades the loop in and repeats
 * RocketFlightStep on the local state. Destroy and end-of-game messages remove it from the
 * dispatcher, and scene removal releases the loop and returns the object to the pool. Rendering
 * draws the kind's model at the rocket's position and orientation.
 */
#include "game/weapons/zvRocket_C.h"

#include <algorithm>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/Log.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/TargetQuery.h"
#include "render/Camera.h"
#include "render/MeshObject.h"

namespace {
InstancePool<zvRocket_C>& Pool() {
    static InstancePool<zvRocket_C> pool;
    return pool;
}

const SharedName& FireSound() {
    static const SharedName name("Rocket_Fire.WAV");
    return name;
}
}  // namespace

const EntityClassInfo& zvRocket_C::Info() {
    static EntityClassInfo info{"zvRocket_C", kTypeRocket};
    return info;
}

zvRocket_C* zvRocket_C::Create() {
    zvRocket_C* rocket = Pool().Take();
    if (!rocket) rocket = new zvRocket_C();
    // A reused object could still hold a previous kind; clearing it leaves Kind() null until
    // OnCreateEntity.
    rocket->kind_.reset();
    return rocket;
}

int zvRocket_C::PooledCount() {
    return Pool().Count();
}

zvRocket_C::zvRocket_C() {
    RegisterHandler<&zvRocket_C::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvRocket_C::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvRocket_C::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvRocket_C::OnCreateEntity>(zvCreateEntity);
    RegisterHandler<&zvRocket_C::OnOrientation>(zvOrientation);
    RegisterHandler<&zvRocket_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvRocket_C::OnVisData>(zvVisData);
    RegisterHandler<&zvRocket_C::OnVisTest>(zvVisTest);
    RegisterHandler<&zvRocket_C::OnRender>(zvRender);
}

zvRocket_C::~zvRocket_C() = default;

uint32_t zvRocket_C::OnDestroyEntity(void*, uint32_t) {
    // Only removes it from the dispatcher; the pool gets it back in OnSceneDel.
    if (Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvRocket_C::OnEndGameMessage(void*) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

// The loop is released here, so a pooled rocket holds no sound.
uint32_t zvRocket_C::OnSceneDel(void*) {
    loop_.Release();
    Pool().Release(this);
    return 1;
}

uint32_t zvRocket_C::OnCreateEntity(void* data) {
    const auto* record = static_cast<const RocketCreateRecord*>(data);
    position_ = record->position;
    orientation_ = record->orientation;
    speed_ = record->speed;
    target_ = record->target;
    // The shared reference keeps the kind record alive even after its launcher unregisters it.
    kind_ = FindRocketKindShared(record->kind);
    EntityDispatcher* dispatcher = Owner();
    if (!kind_) {
        // Nothing to fly or draw with: the rocket is not shown.
        ConsoleHub::Warning(EngineLog(), "zvRocket_C: no rocket kind %u is registered", record->kind);
        if (dispatcher) dispatcher->Remove(this);
        return 1;
    }
    // A kind that announces tells the rocket's owner its handle through zvRocketCreated.
    if (kind_->announce && dispatcher) {
        if (MessageReceiver* owner = dispatcher->FindByHandle(record->owner)) {
            uint32_t handle = Handle();
            owner->HandleMessage(zvRocketCreated, &handle, sizeof(handle), 0);
        }
    }
    loop_.Start(kind_->loopSound, position_, kSoundMinDistance, kSoundMaxDistance, 0.0f);
    // A pooled object may still hold an old fade, so the loop restarts silent.
    fade_ = 0.0f;
    PlayGameSound3D(FireSound(), position_, kSoundMinDistance, kSoundMaxDistance);
    RefileVisObject(this);
    return 1;
}

uint32_t zvRocket_C::OnOrientation(OrientationInfo* info) {
    info->position = position_;
    info->orientation = orientation_;
    return 1;
}

uint32_t zvRocket_C::OnUpdate(float* dt) {
    if (!kind_) return 1;
    // The fade rises by dt up to 1: at dt 0.25 the loop reaches full volume after four updates.
    fade_ = std::min(fade_ + *dt, 1.0f);
    loop_.SetVolume(fade_);
    loop_.SetPosition(position_);
    TargetInfo info;
    const TargetInfo* target = QueryTarget(Owner(), target_, info);
    // The same flight step as the server, on the same starting state, changes position,
    // orientation and speed in place.
    RocketFlightStep(*kind_, target, *dt, position_, orientation_, speed_);
    RefileVisObject(this);
    return 1;
}

Vec3 zvRocket_C::HalfExtents() const {
    // Without a model the rocket has zero size for visibility tests.
    if (!kind_ || !kind_->modelObject) return {0.0f, 0.0f, 0.0f};
    return kind_->modelObject->box.halfExtents;
}

uint32_t zvRocket_C::OnVisData(VisBounds* bounds) {
    bounds->centre = position_;
    bounds->halfExtents = HalfExtents();
    return 1;
}

uint32_t zvRocket_C::OnVisTest(VisTestInfo* info) {
    info->visible = info->camera->IsBoxVisible(position_, HalfExtents()) ? 1 : 0;
    return 1;
}

uint32_t zvRocket_C::OnRender(RenderInfo* info) {
    if (!kind_ || !kind_->modelObject) return 1;
    MeshObject& model = *kind_->modelObject;
    Matrix4 world = Matrix4::FromQuaternion(orientation_);
    // The translation goes into row 3 of the rotation matrix to make the world matrix.
    world.m[3][0] = position_.x;
    world.m[3][1] = position_.y;
    world.m[3][2] = position_.z;
    // The fader id is looked up once and cached in the kind record, so all rockets of a kind share
    // it; each render sets it to 1.
    if (kind_->alphaFaderId < 0) kind_->alphaFaderId = model.Add("AlphaFader", 0, false);
    model.SetFloat(kind_->alphaFaderId, 1.0f);
    model.Render(&world, info->layer);
    return 1;
}
