// The server half of the player chopper: the authoritative copy. The server mission makes one
// when a client asks for a chopper. It flies by a fixed-step flight model driven by the controls
// its client half sends, carries a chain gun and two launchers, finds missile targets with a
// seeker sphere, follows the ground with a probe ray, takes damage, dies, falls as a wreck,
// explodes, and sends its whole state to every client once per server update.
//
// Body axes: +X right, +Y up, +Z forward (rows 0, 1, 2 of the orientation's matrix).
//
// Every flight step first casts a sweep ray along the step's motion against the world: a step
// that would carry the body's centre closer than its half size to the world stops there (just
// touching) and
// loses its velocity into the surface, so a fast chopper lands on the ground instead of passing
// through it between two steps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "collision/PhysicsGeometry.h"
#include "core/CoreMessages.h"
#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"
#include "game/session/OwnedEntity.h"

struct ChopperType;

class zvChopper_S : public Receiver<zvChopper_S>, public OwnedEntity {
public:
    static const EntityClassInfo& Info();

    // Collision bits of the three geometries.
    static constexpr uint32_t kBodyCategory = 0x802;
    static constexpr uint32_t kBodyCategoryDead = 0x002;  // a wreck is no longer seen by pickups
    static constexpr uint32_t kBodyCollide = 3;
    static constexpr uint32_t kSeekerCollide = 32;
    static constexpr uint32_t kProbeCategory = 4;
    static constexpr uint32_t kProbeCollide = 1;
    static constexpr float kSeekerRadius = 5000.0f;
    static constexpr float kProbeLength = 1000.0f;
    static constexpr float kBodyHalfSize = 1.0f;
    static constexpr float kMaxGunHeat = 0.9f;
    static constexpr float kGunRetriggerHeat = 0.75f;
    static constexpr float kWreckFuse = 10.0f;
    static constexpr int32_t kKillPoints = 5000;
    static constexpr uint32_t kExplosionWreck = 0;
    static constexpr uint32_t kExplosionRocketHit = 5;

    explicit zvChopper_S(ChopperType* type);
    ~zvChopper_S() override;

    // Back to life at the position: level, still, full health, controls released, one life
    // fewer, weapons reloaded.
    void Respawn(const Vec3& position);

    uint32_t OnDestroyEntity(void* data, uint32_t size, uint32_t extra);
    uint32_t OnChopperData(void* data, uint32_t size, uint32_t extra);
    uint32_t OnStickyChopperData(void* data, uint32_t size, uint32_t extra);
    uint32_t OnChopperWeapon(void* data, uint32_t size, uint32_t extra);
    uint32_t OnChopperInput(ChopperControls* controls, uint32_t size, uint32_t extra);
    uint32_t OnSceneAdd(SceneAddData* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnExportEntity(ClientIdPayload* payload);
    uint32_t OnUpdate(float* frameTime);
    uint32_t OnTargetData(TargetInfo* info);
    uint32_t OnGetPosition(Vec3* position);
    uint32_t OnDamage(DamageInfo* damage);
    uint32_t OnContact(ContactData* contact);
    // A diagnostic view: the body box's twelve edges in blue through the engine's video device.
    // The server application draws nothing in the game.
    uint32_t OnRender(RenderInfo* info);

    uint32_t OwnerClientId() const override { return ownerClient_; }
    void SetOwnerClient(uint32_t clientId) { ownerClient_ = clientId; }
    const ChopperRequest& Request() const { return request_; }
    void SetRequest(const ChopperRequest& request) { request_ = request; }
    // Pickup bonuses: health back to the type's maximum, one life more.
    void RestoreFullHealth();
    void AddLife() { ++lives_; }
    void ToggleGod() { god_ = god_ ? 0 : 1; }
    bool God() const { return god_ != 0; }

    const ChopperType* Type() const { return type_; }
    bool IsDead() const { return health_ == 0.0f; }
    bool IsExploded() const { return exploded_ != 0; }
    float Health() const { return health_; }
    int32_t Lives() const { return lives_; }
    float GunHeat() const { return gunHeat_; }
    uint32_t Target() const { return target_; }
    const ChopperControls& Controls() const { return controls_; }
    const Vec3& Position() const { return position_; }
    const Quaternion& Orientation() const { return orientation_; }
    const Quaternion& VisualOrientation() const { return visualOrientation_; }
    const Vec3& LocalVelocity() const { return localVelocity_; }
    const Vec3& PushVelocity() const { return pushVelocity_; }
    const Vec3& ShadowPoint() const { return shadowPoint_; }
    const Quaternion& GroundFrame() const { return groundFrame_; }
    float DeadTime() const { return deadTime_; }
    const PhysicsBox& Body() const { return *body_; }
    MessageReceiver* ChainGun() const { return chainGun_; }
    const std::vector<MessageReceiver*>& Weapons() const { return weapons_; }
    // The state record as the next update would send it (the hit flag is not cleared).
    ChopperState BuildState() const;

    // Test hooks for the flight model: turn and move it directly.
    void SetOrientation(const Quaternion& orientation) { orientation_ = orientation; }
    void SetLocalVelocity(const Vec3& velocity) { localVelocity_ = velocity; }

private:
    void UpdateAlive(float dt);
    void UpdateDead(float dt);
    void KeepOrSearchTarget();
    bool InAimCone(const Vec3& targetPosition) const;
    void SmoothControls(float dt);
    void ApplyVisualTilt();
    // The capped, sub-stepped integration; every step uses the rotation R.
    void Integrate(float dt, const Matrix4& rotation);
    void FlightStep(float h, const Matrix4& rotation);
    // The part of the step's motion that keeps the body clear of the world; velocity into the
    // surface that stopped it is removed.
    Vec3 SweptMove(const Vec3& move, const Matrix4& rotation);
    void ProbeGround();
    void SendState();
    void SendWeaponInput(MessageReceiver* weapon, uint32_t fire, uint32_t target);
    void Explode();
    void Die();
    void Relay(MessageId id, void* data, uint32_t size, uint32_t extra);
    void ExportTo(uint32_t clientId);
    MessageReceiver* Session() const;
    MessageReceiver* Mission() const;
    void OnSeekerContact(ContactData* contact);
    void OnProbeContact(ContactData* contact);
    void OnBodyContact(ContactData* contact);
    void OnSweepContact(ContactData* contact);

    ChopperType* type_;
    uint32_t ownerClient_ = 0;
    MessageReceiver* chainGun_ = nullptr;
    float gunHeat_ = 0.0f;
    std::vector<MessageReceiver*> weapons_;
    std::unique_ptr<PhysicsBox> body_;
    std::unique_ptr<PhysicsSphere> seeker_;
    std::unique_ptr<PhysicsRay> probe_;
    std::unique_ptr<PhysicsRay> sweep_;
    float sweepDistance_ = 0.0f;
    Vec3 sweepNormal_{0.0f, 0.0f, 0.0f};
    Vec3 shadowPoint_{0.0f, 0.0f, 0.0f};
    Quaternion groundFrame_{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t target_ = 0;
    float bestDistanceSquared_ = 0.0f;
    float bestLevelDot_ = 0.0f;
    float bestAimDot_ = 0.0f;
    float bestAlive_ = 0.0f;
    ChopperRequest request_{};
    Vec3 position_{0.0f, 0.0f, 0.0f};
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 localVelocity_{0.0f, 0.0f, 0.0f};
    Vec3 pushVelocity_{0.0f, 0.0f, 0.0f};
    int32_t lives_ = 0;
    float health_ = 0.0f;
    uint8_t god_ = 0;
    uint8_t exploded_ = 0;
    float throttle_ = 0.0f;
    float strafe_ = 0.0f;
    float lift_ = 0.0f;
    float bank_ = 0.0f;
    Quaternion visualOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
    ChopperControls controls_{};
    float deadTime_ = 0.0f;
    uint8_t hit_ = 0;
};
