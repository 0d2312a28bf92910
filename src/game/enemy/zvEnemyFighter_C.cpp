/*
 * Runs the client copy of one enemy aircraft, driven by messages through the handlers the
 * constructor registers. The creation record sets its pose, target and enemy type, may build a
 * client chain gun under a server-given handle, starts the engine loop and tells the mission.
 * State records then move the model and the sound, and each update aims the gun at the target.
 * Destroy takes the gun and the aircraft out of the dispatcher and queues both for deletion. Until
 * a creation record has set the type, the type-dependent handlers fall back to zero sizes and
 * speed or skip their work.
 */
#include "game/enemy/zvEnemyFighter_C.h"

#include <cmath>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/enemy/EnemyType.h"
#include "game/session/SessionHandles.h"
#include "game/weapons/RocketKind.h"
#include "render/Camera.h"
#include "render/MeshObject.h"

namespace {
// Stays null until SetEnemyClientGunMaker runs; it is only read in OnCreateEntity, so a fighter
// created while it is null never gets a gun.
EnemyClientGunMaker gunMaker = nullptr;

// Handles the server gives its entities: above the fixed ones, below the client's own range.
bool IsServerHandle(uint32_t handle) {
    // Both bounds are exclusive: kMissionHandle itself, 0 and 0x80000000 all fail, so a record
    // whose gun handle is 0 makes no gun.
    return handle > kMissionHandle && handle < 0x80000000u;
}
}  // namespace

void SetEnemyClientGunMaker(EnemyClientGunMaker maker) {
    // Replaces any earlier maker; aircraft that already exist keep the gun they have, or keep
    // having none.
    gunMaker = maker;
}

const EntityClassInfo& zvEnemyFighter_C::Info() {
    // A function-local static, built on first call and shared by every instance.
    static EntityClassInfo info{"zvEnemyFighter_C", kTypeEnemyFighter};
    return info;
}

zvEnemyFighter_C::zvEnemyFighter_C() {
    RegisterHandler<&zvEnemyFighter_C::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvEnemyFighter_C::OnEnemyFighterData>(zvEnemyFighterData);
    RegisterHandler<&zvEnemyFighter_C::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvEnemyFighter_C::OnCreateEntity>(zvCreateEntity);
    RegisterHandler<&zvEnemyFighter_C::OnGetPosition>(zvGetPosition);
    RegisterHandler<&zvEnemyFighter_C::OnTargetData>(zvTargetData);
    RegisterHandler<&zvEnemyFighter_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvEnemyFighter_C::OnVisData>(zvVisData);
    RegisterHandler<&zvEnemyFighter_C::OnVisTest>(zvVisTest);
    RegisterHandler<&zvEnemyFighter_C::OnRender>(zvRender);
}

// The engine loop goes with the object; the gun belongs to the dispatcher.
zvEnemyFighter_C::~zvEnemyFighter_C() = default;

void zvEnemyFighter_C::TellMission(MessageId id) {
    if (!Owner()) return;
    // The mission is looked up by its fixed handle on every call; the payload is this aircraft's
    // own handle. With no mission entity the message is dropped.
    if (MessageReceiver* mission = Owner()->FindByHandle(kMissionHandle)) {
        uint32_t handle = Handle();
        mission->HandleMessage(id, &handle, sizeof(handle), 0);
    }
}

// Without an owner nothing happens at all, not even releasing the engine sound. Otherwise the
// steps are: stop the engine, tell the mission, take out the gun, then the aircraft itself.
void zvEnemyFighter_C::Destroy() {
    EntityDispatcher* dispatcher = Owner();
    if (!dispatcher) return;
    engine_.Release();
    TellMission(zvEnemyFighterDestroyed);
    // The gun is only removed when this dispatcher still owns it; gun_ is then cleared either way,
    // so a second Destroy leaves the gun alone.
    if (gun_ && gun_->Owner() == dispatcher) {
        dispatcher->Remove(gun_);
        dispatcher->QueueDelete(gun_);
    }
    gun_ = nullptr;
    dispatcher->Remove(this);
    // Deletion is queued rather than done here, because this runs inside one of this object's own
    // handlers.
    dispatcher->QueueDelete(this);
}

uint32_t zvEnemyFighter_C::OnDestroyEntity(void*, uint32_t) {
    Destroy();
    return 1;
}

uint32_t zvEnemyFighter_C::OnEndGameMessage(void*) {
    Destroy();
    return 1;
}

uint32_t zvEnemyFighter_C::OnEnemyFighterData(void* data, uint32_t size) {
    // A short payload is ignored but still reported as handled.
    if (size < sizeof(EnemyState)) return 1;
    const auto* state = static_cast<const EnemyState*>(data);
    position_ = state->position;
    orientation_ = state->orientation;
    // The server sends health as a fraction of the type's maximum; 0 makes OnRender skip the
    // model.
    health_ = state->healthFraction;
    engine_.SetPosition(position_);
    // Refiled after every move so visibility tests see the new box.
    RefileVisObject(this);
    return 1;
}

uint32_t zvEnemyFighter_C::OnCreateEntity(void* data) {
    const auto* record = static_cast<const EnemyCreateRecord*>(data);
    EntityDispatcher* dispatcher = Owner();
    position_ = record->position;
    orientation_ = record->orientation;
    target_ = record->target;
    // A type id that matches no loaded type leaves type_ null, and the aircraft then removes
    // itself before making a gun or sound.
    type_ = FindEnemyType(record->enemyType);
    if (type_ == nullptr) {
        ConsoleHub::Warning(EngineLog(), "zvEnemyFighter_C: no enemy types are loaded");
        Destroy();
        return 1;
    }
    // The gun's handle comes from the network: it must be a free server handle.
    if (gunMaker && dispatcher && IsServerHandle(record->gun) && !dispatcher->FindByHandle(record->gun)) {
        gun_ = gunMaker(Handle(), type_->gunPoints);
        // The gun is added under the server's handle so that server messages addressed to it reach
        // this client copy.
        if (gun_) dispatcher->Add(gun_, record->gun);
    }
    // Starts at the spawn position with the header's 100 and 1000 distance limits; later state
    // records move it with SetPosition.
    engine_.Start(type_->engineSound, position_, kSoundMinDistance, kSoundMaxDistance, 1.0f);
    TellMission(zvEnemyFighterCreated);
    RefileVisObject(this);
    return 1;
}

uint32_t zvEnemyFighter_C::OnGetPosition(Vec3* position) {
    *position = position_;
    return 1;
}

uint32_t zvEnemyFighter_C::OnTargetData(TargetInfo* info) {
    info->position = position_;
    info->orientation = orientation_;
    // Forward axis times the type's speed, e.g. forward (0,0,1) at speed 50 gives (0,0,50); zero
    // before a type is known.
    info->velocity = Vec3::Scale(ForwardOf(orientation_), type_ ? type_->speed : 0.0f);
    // Always 1.0f, never the -1 that the server's update takes as "no live target".
    info->status = 1.0f;
    return 1;
}

uint32_t zvEnemyFighter_C::OnUpdate(float*) {
    // The type is needed for the speed sent with the weapon data.
    if (gun_ && type_) {
        Vec3 target{0.0f, 0.0f, 0.0f};
        // If the target is gone or there is no owner, target stays at the origin and the gun aims
        // there.
        if (MessageReceiver* entity = Owner() ? Owner()->FindByHandle(target_) : nullptr)
            entity->HandleMessage(zvGetPosition, &target, sizeof(target), 0);
        Quaternion aim{0.0f, 0.0f, 0.0f, 1.0f};
        Vec3 to = Vec3::Sub(target, position_);
        const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        // Straight above or below there is no basis to build; the gun keeps the body's aim.
        if (length > 1e-4f && std::sqrt(to.x * to.x + to.z * to.z) > 1e-6f * length) {
            Matrix4 basis = Matrix4::Identity();
            basis.SetBasisFromDirection(Vec3::Scale(to, 1.0f / length));
            aim = Quaternion::FromMatrix(basis);
        } else {
            aim = orientation_;
        }
        // The same aim goes into both orientation slots, with the type's speed and a trailing 0.
        WeaponData weapon{position_, aim, type_->speed, aim, 0};
        gun_->HandleMessage(zvWeaponData, &weapon, sizeof(weapon), 0);
    }
    // Refiled every frame, with or without a gun.
    RefileVisObject(this);
    return 1;
}

Vec3 zvEnemyFighter_C::HalfExtents() const {
    // A zero box until the creation record has set the type.
    return type_ ? type_->halfExtents : Vec3{0.0f, 0.0f, 0.0f};
}

uint32_t zvEnemyFighter_C::OnVisData(VisBounds* bounds) {
    bounds->centre = position_;
    bounds->halfExtents = HalfExtents();
    return 1;
}

uint32_t zvEnemyFighter_C::OnVisTest(VisTestInfo* info) {
    // Tests the box built from position_ and HalfExtents, the same one OnVisData reports.
    info->visible = info->camera->IsBoxVisible(position_, HalfExtents()) ? 1 : 0;
    return 1;
}

uint32_t zvEnemyFighter_C::OnRender(RenderInfo* info) {
    // A killed aircraft (health fraction 0) or one without type or model draws nothing but still
    // reports the message handled.
    if (health_ == 0.0f || !type_ || !type_->model) return 1;
    Matrix4 world = Matrix4::FromQuaternion(orientation_);
    // The translation goes into row 3 of the rotation matrix built from the orientation.
    world.m[3][0] = position_.x;
    world.m[3][1] = position_.y;
    world.m[3][2] = position_.z;
    type_->model->Render(&world, info->layer);
    return 1;
}
