// The server half of an enemy aircraft (fighter, bomber or blimp, by its enemy type): it homes
// in on its target, breaks away on an offset course when it comes close, uses the one weapon
// drawn for it at spawn, takes damage, reports its kill to the mission and leaves its
// explosions. Its state goes to the clients after every update.
//
// The chain gun, the bombs and the blimp's pickup are entities of their own; they are made
// through the installed EnemyWeaponMaker, and without one that weapon or pickup is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "collision/PhysicsGeometry.h"
#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"

struct EnemyType;

struct EnemyWeaponMaker {
    // An enemy chain gun with its barrels; the aircraft adds it to its dispatcher.
    MessageReceiver* (*gun)(uint32_t owner, const std::vector<Vec3>& barrels) = nullptr;
    // A bomb thrown from position along the orientation's forward axis.
    MessageReceiver* (*bomb)(const Vec3& position, const Quaternion& orientation, float speed, uint32_t owner,
                             float lifetime) = nullptr;
    // The pickup a dying blimp leaves.
    MessageReceiver* (*pickup)(const Vec3& position) = nullptr;
};
void SetEnemyWeaponMaker(const EnemyWeaponMaker& maker);
EnemyWeaponMaker CurrentEnemyWeaponMaker();

class zvEnemyFighter_S : public Receiver<zvEnemyFighter_S> {
public:
    static const EntityClassInfo& Info();
    static constexpr uint32_t kCategory = 34;
    static constexpr uint32_t kCollide = 3;
    static constexpr float kBreakAwayDistance = 300.0f;
    static constexpr float kFireDistance = 500.0f;
    static constexpr uint32_t kMissionHandle = 2;

    zvEnemyFighter_S(const Vec3* position, uint32_t target, uint32_t enemyTypeId);
    ~zvEnemyFighter_S() override;

    uint32_t OnDestroyEntity(void* data, uint32_t size, uint32_t extra);
    uint32_t OnEnemyFighterData(void* data, uint32_t size, uint32_t extra);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnExportEntity(uint32_t* clientId);
    uint32_t OnTargetData(TargetInfo* info);
    uint32_t OnGetPosition(Vec3* position);
    uint32_t OnTriangleContact(TriangleContactData* contact);
    uint32_t OnDamage(DamageInfo* damage);
    uint32_t OnUpdate(float* dt);
    uint32_t OnRender(void* data);

    const EnemyType* Type() const { return type_; }
    float Health() const { return health_; }
    uint32_t WeaponKind() const { return weaponKind_; }
    void SetWeaponKind(uint32_t kind) { weaponKind_ = kind; }
    const Vec3& Course() const { return course_; }
    float RepickTimer() const { return repickTimer_; }
    Vec3 Position() const { return body_->GetPosition(); }
    const Quaternion& Orientation() const { return orientation_; }
    MessageReceiver* Gun() const { return gun_; }

private:

    std::unique_ptr<PhysicsBox> body_;
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t target_;
    const EnemyType* type_;
    float health_ = 0.0f;
    Vec3 course_{0.0f, 0.0f, 0.0f};
    float repickTimer_ = 0.0f;
    uint32_t weaponKind_ = 0;
    float cooldown_ = 0.0f;
    MessageReceiver* gun_ = nullptr;
};
