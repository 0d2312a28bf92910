/*
 * Rocket kind records and their flight rule. Make builds a record with its mesh object, loop sound
 * and flight numbers, and the server, client and enemy factories pick those numbers. A
 * mutex-guarded process-wide list holds registered records for lookup by kind. RocketFlightStep
 * steers towards a led aim point when there is a target, eases the speed towards cruise speed and
 * moves along the nose.
 */
#include "game/weapons/RocketKind.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/messages/GameMessages.h"
#include "render/FrameParamBlock.h"
#include "render/MeshObject.h"

namespace {

// Each access to kinds takes mutex first.
struct KindList {
    std::mutex mutex;
    std::vector<std::shared_ptr<RocketKind>> kinds;
};

// Never destroyed: records hold mesh objects, which must not outlive the mesh cache at exit.
KindList& Kinds() {
    static KindList* list = new KindList;
    return *list;
}

// The cosine of 45 degrees: a seeker steers only towards a target within 45 degrees of its nose.
constexpr float kSeeker45 = 0.70700002f;
constexpr float kSteerMinSpeed = 10.0f;
constexpr float kStillTargetTurnFactor = 3.0f;

std::shared_ptr<RocketKind> Make(const char* model, const char* sound, float cruise, float accel, float turn,
                                 float seeker, float damage, uint32_t kind, uint32_t explosion) {
    auto record = std::make_shared<RocketKind>();
    record->model = SharedName(model);
    record->modelObject = std::make_unique<MeshObject>(record->model);
    record->modelObject->SetParent(&FrameParamBlock());
    record->loopSound = SharedName(sound);
    record->cruiseSpeed = cruise;
    record->acceleration = accel;
    record->turnRate = turn;
    record->seekerCosine = seeker;
    record->damage = damage;
    record->kind = kind;
    record->lifetime = 10.0f;
    record->explosionType = explosion;
    // Kind 0 records get announce 0 and every other kind gets 1.
    record->announce = kind == 0 ? 0 : 1;
    // The radius comes from the loaded mesh object, so modelObject must be built first.
    record->collisionRadius = RocketCollisionRadius(*record->modelObject);
    return record;
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

RocketKind::RocketKind() = default;
RocketKind::~RocketKind() = default;

std::shared_ptr<RocketKind> MakeServerRocketKind(uint32_t kind) {
    // Kind 0 has a 45-degree seeker. Kind 1's seeker cosine of -1 lets almost any angle pass the
    // check, every one except exactly opposite.
    if (kind == 0) return Make("Models\\Rocket.ZVM", "Rocket_Loop.WAV", 2000.0f, 0.9f, 2.5f, kSeeker45, 2.0f, 0, 1);
    if (kind == 1) return Make("Models\\HellFire.ZVM", "Missile_Loop.WAV", 500.0f, 0.2f, 2.0f, -1.0f, 50.0f, 1, 2);
    return nullptr;
}

std::shared_ptr<RocketKind> MakeClientRocketKind(uint32_t kind) {
    if (kind == 0) return MakeServerRocketKind(0);
    // This differs from the server's kind 1 only in cruise speed (750 against 500) and explosion
    // type (1 against 2).
    if (kind == 1) return Make("Models\\HellFire.ZVM", "Missile_Loop.WAV", 750.0f, 0.2f, 2.0f, -1.0f, 50.0f, 1, 1);
    return nullptr;
}

std::shared_ptr<RocketKind> MakeEnemyMissileKind() {
    return Make("Models\\HellFire.ZVM", "Missile_Loop.WAV", 300.0f, 0.2f, 0.5f, kSeeker45, 0.25f, 2, 0);
}

// Null is ignored. Registering the same record twice lists it twice, and each Unregister call
// removes one entry.
void RegisterRocketKind(const std::shared_ptr<RocketKind>& kind) {
    if (!kind) return;
    std::lock_guard<std::mutex> lock(Kinds().mutex);
    Kinds().kinds.push_back(kind);
}

void UnregisterRocketKind(const RocketKind* kind) {
    std::lock_guard<std::mutex> lock(Kinds().mutex);
    auto& kinds = Kinds().kinds;
    auto it = std::find_if(kinds.begin(), kinds.end(), [kind](const auto& k) { return k.get() == kind; });
    if (it != kinds.end()) kinds.erase(it);
}

// The first registered record with that kind is returned.
std::shared_ptr<RocketKind> FindRocketKindShared(uint32_t kind) {
    std::lock_guard<std::mutex> lock(Kinds().mutex);
    for (const auto& record : Kinds().kinds)
        if (record->kind == kind) return record;
    return nullptr;
}

// The raw pointer stays valid only while the registry or another owner keeps the record alive.
RocketKind* FindRocketKind(uint32_t kind) {
    return FindRocketKindShared(kind).get();
}

// Uses the half extents of the last node whose name starts with "rocket", or else the whole mesh's
// box, and never returns less than 5. Half extents (3, 4, 0) give 5, and (1, 1, 1) gives 1.73,
// which is raised to 5.
float RocketCollisionRadius(const MeshObject& mesh) {
    constexpr float kMinRadius = 5.0f;
    Vec3 half = mesh.box.halfExtents;
    const SharedName prefix("rocket");
    for (const MeshNode& node : mesh.nodes)
        if (node.name.StartsWith(prefix)) half = node.box.halfExtents;
    return std::max(std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z), kMinRadius);
}

Vec3 ForwardOf(const Quaternion& q) {
    const Matrix4 m = Matrix4::FromQuaternion(q);
    // The third row of the rotation matrix is taken as the forward axis.
    return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

void RocketFlightStep(const RocketKind& kind, const TargetInfo* target, float dt, Vec3& position,
                      Quaternion& orientation, float& speed) {
    if (target && speed > kSteerMinSpeed) {
        const Vec3 d = Vec3::Sub(target->position, position);
        // k is a third of the time to reach the target at the current speed, capped at 1 second.
        // 600 units at 400 per second gives 1.5 / 3 = 0.5.
        const float k = std::min(std::sqrt(Dot(d, d)) / speed / 3.0f, 1.0f);
        const Vec3 aim = Vec3::Add(target->position, Vec3::Scale(target->velocity, k));
        Vec3 to = Vec3::Sub(aim, position);
        const float length = std::sqrt(Dot(to, to));
        // At the aim point, or straight above or below it, there is no direction to build a
        // basis from: the rocket keeps its course for this step.
        const float horizontal = std::sqrt(to.x * to.x + to.z * to.z);
        if (length > 1e-4f && horizontal > 1e-6f * length) {
            to = Vec3::Scale(to, 1.0f / length);
            Matrix4 basis = Matrix4::Identity();
            basis.SetBasisFromDirection(to);
            const Quaternion desired = Quaternion::FromMatrix(basis);
            // Only an exactly zero velocity counts as still, and it triples the turn rate.
            const bool still = target->velocity.x == 0.0f && target->velocity.y == 0.0f && target->velocity.z == 0.0f;
            const float rate = kind.turnRate * (still ? kStillTargetTurnFactor : 1.0f);
            // The rocket turns only while the desired heading lies within the seeker cone;
            // otherwise its orientation stays as it is.
            if (Dot(ForwardOf(desired), ForwardOf(orientation)) > kind.seekerCosine)
                orientation = orientation.Slerp(desired, rate * dt);
        }
    }
    // Each step closes the share acceleration × dt of the gap to cruise speed, clamped so a large
    // dt lands exactly on cruise. With kind 0 and dt = 0.1, the share is 0.09, so from 0 the speed
    // reaches 180.
    speed += (kind.cruiseSpeed - speed) * std::clamp(kind.acceleration * dt, 0.0f, 1.0f);
    // The rocket moves along the turned heading at the updated speed.
    position = Vec3::Add(position, Vec3::Scale(ForwardOf(orientation), speed * dt));
}
