// zvChopper_S's update: target keeping, gun heat, controls, the flight model, the wreck's fall
// and the state record sent to every client.
#include <algorithm>
#include <cmath>

#include "core/EntityDispatcher.h"
#include "game/chopper/ChopperFlight.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"

namespace {

// Heat gained or lost per second of frame time, before the heat-dependent factor applied in
// UpdateAlive.
constexpr float kGunHeatRate = 0.075f;
// Scales the server's gun heat into the value written to the state record.
constexpr float kHeatToState = 1.1111112f;
// Start value of the best squared distance, reset before each target search.
constexpr float kNoDistance = 1e13f;
// Cosine limits for InAimCone: this one for the full direction, the next for the level direction.
constexpr float kAimDot = 0.85f;
constexpr float kLevelAimDot = 0.9f;
// Limit on the forward row's y component beyond which pitch input is dropped in UpdateAlive.
constexpr float kPitchLimit = 0.707f;
// The wreck's fall acceleration and sway amplitude, per second.
constexpr float kWreckDrift = 100.0f;
// How far past the sweep's hit distance a move may still go.
constexpr float kSweepOverlap = 0.1f;
const Vec3 kWorldUp{0.0f, 1.0f, 0.0f};
const Vec3 kAxisX{1.0f, 0.0f, 0.0f};
const Vec3 kAxisY{0.0f, 1.0f, 0.0f};
const Vec3 kAxisZ{0.0f, 0.0f, 1.0f};

// Row 2 serves as the forward axis, matching the local z velocity sent as forward speed.
Vec3 Row(const Matrix4& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Normalised, or false for a zero vector.
bool Normalised(Vec3 v, Vec3& out) {
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return false;
    v.Normalise();
    out = v;
    return true;
}

}  // namespace

// Sends the state after either branch, so clients also receive the wreck's records.
uint32_t zvChopper_S::OnUpdate(float* frameTime) {
    const float dt = *frameTime;
    if (IsDead()) {
        UpdateDead(dt);
    } else {
        UpdateAlive(dt);
    }
    SendState();
    return 1;
}

// Both tests are needed: forward (0,0,1) and target direction (0.5,0,0.866) give a full dot of
// 0.866, above 0.85, but the level dot is also 0.866, below 0.9, so the target is outside. A
// target at the chopper's position or straight above or below it, or a nose pointing straight up
// or down, gives false.
bool zvChopper_S::InAimCone(const Vec3& targetPosition) const {
    Vec3 d{}, dh{}, fh{};
    if (!Normalised(Vec3::Sub(targetPosition, position_), d)) return false;
    const Vec3 f = Row(Matrix4::FromQuaternion(orientation_), 2);
    if (!Normalised({d.x, 0.0f, d.z}, dh) || !Normalised({f.x, 0.0f, f.z}, fh)) return false;
    return Dot(f, d) > kAimDot && Dot(fh, dh) > kLevelAimDot;
}

void zvChopper_S::KeepOrSearchTarget() {
    // The current target is kept only while the gun button is held, the handle still resolves, its
    // status is not -1 and it lies inside the cone; anything else falls through to a new search.
    if ((controls_.buttons & kButtonGun) && target_ != 0 && Owner()) {
        if (MessageReceiver* current = Owner()->FindByHandle(target_)) {
            TargetInfo info{};
            // Preset to 0 so that a receiver that leaves the status untouched is not read as -1.
            info.status = 0.0f;
            current->HandleMessage(zvTargetData, &info, sizeof(info), 0);
            if (info.status != -1.0f && InAimCone(info.position)) return;
        }
    }
    // The search clears the target and the best-so-far values, places the seeker at the chopper
    // and runs its collision; target_ stays 0 unless that collision sets it.
    seeker_->SetPosition(position_);
    target_ = 0;
    bestAlive_ = 0.0f;
    bestLevelDot_ = -1.0f;
    bestAimDot_ = -1.0f;
    bestDistanceSquared_ = kNoDistance;
    seeker_->Collide();
}

void zvChopper_S::SmoothControls(float dt) {
    // Each axis's goal is 1, -1 or 0 from its two opposing buttons; holding both gives 0.
    const uint32_t b = controls_.buttons;
    auto bit = [b](uint32_t mask) { return (b & mask) ? 1.0f : 0.0f; };
    throttle_ = SmoothAxis(throttle_, bit(kButtonForward) - bit(kButtonBack), type_->forwardResponse, dt);
    strafe_ = SmoothAxis(strafe_, bit(kButtonStrafeRight) - bit(kButtonStrafeLeft), type_->lateralResponse, dt);
    lift_ = SmoothAxis(lift_, bit(kButtonClimb) - bit(kButtonDescend), type_->verticalResponse, dt);
}

void zvChopper_S::ApplyVisualTilt() {
    // The tilt is only visual: it goes to clients and the body, while flight uses orientation_.
    // Strafe and bank add about the same axis, so strafe 1 and bank 1 tilt by -0.8.
    visualOrientation_ = orientation_;
    visualOrientation_.PreRotateAxisAngle(kAxisX, throttle_ * 0.4f);
    visualOrientation_.PreRotateAxisAngle(kAxisZ, strafe_ * -0.4f);
    visualOrientation_.PreRotateAxisAngle(kAxisZ, bank_ * -0.4f);
}

void zvChopper_S::UpdateAlive(float dt) {
    KeepOrSearchTarget();

    // Heat rises faster the hotter the gun: with dt 0.02, k is 0.0015, so firing adds 0.0015 at
    // heat 0 and 0.003 at heat 1; cooling at heat 0.5 removes 0.001125.
    const float k = kGunHeatRate * dt;
    if (controls_.buttons & kButtonGun) {
        gunHeat_ += k * (1.0f + gunHeat_ * gunHeat_);
        if (gunHeat_ > kMaxGunHeat) {
            gunHeat_ = kMaxGunHeat;
            // Clearing the bit stops the gun for this update's weapon input and state record and
            // for the next target check, until controls_ carries the bit again.
            controls_.buttons &= ~kButtonGun;
        }
    } else {
        gunHeat_ = std::max(gunHeat_ - k * (1.0f - gunHeat_ * gunHeat_), 0.0f);
    }
    SendWeaponInput(chainGun_, (controls_.buttons & kButtonGun) ? 1 : 0, target_);

    const float kF = type_->forwardThrust * dt;
    const float kS = type_->lateralThrust * dt;
    const float kL = type_->verticalThrust * dt;
    // An axisX of 30 gives a turn of 3; 80 gives 8, clamped to 5.
    const float turn = std::clamp(controls_.axisX * 0.1f, -5.0f, 5.0f);
    float pitch = std::clamp(controls_.axisY * 0.1f, -5.0f, 5.0f);

    SmoothControls(dt);

    // Taken before this update's turn and pitch, so the pitch limit and the movement below use the
    // orientation the update started with.
    const Matrix4 rotation = Matrix4::FromQuaternion(orientation_);
    const float noseClimb = rotation.m[2][1];
    // Pitch input of one sign is dropped once the nose's y falls below -0.707, of the other once
    // it rises above 0.707.
    if (noseClimb < -kPitchLimit && pitch > 0.0f) pitch = 0.0f;
    if (noseClimb > kPitchLimit && pitch < 0.0f) pitch = 0.0f;

    // The bank follows the turn at a rate of 2 per second but stays within -1 to 1, although turn
    // reaches 5.
    bank_ = std::clamp(LerpClamped(bank_, turn, 2.0f * dt), -1.0f, 1.0f);

    // Per update, not scaled by the frame time.
    orientation_.RotateAxisAngle(kWorldUp, turn * 0.1f);
    orientation_.PreRotateAxisAngle(kAxisX, pitch * 0.1f);

    const float r = EffectiveThrottle(throttle_, noseClimb);
    // Thrust is added once per update; drag then acts in each sub-step of Integrate.
    localVelocity_.x += kS * strafe_;
    localVelocity_.y += kL * lift_;
    localVelocity_.z += kF * r;

    ApplyVisualTilt();
    Integrate(dt, rotation);
    // Probes after the move so that the ground test starts from the new position.
    ProbeGround();
}

void zvChopper_S::UpdateDead(float dt) {
    // Once exploded the wreck stops changing, but OnUpdate still sends its state.
    if (exploded_) return;
    deadTime_ += dt;
    if (deadTime_ > kWreckFuse) Explode();

    const float kF = type_->forwardThrust * dt;
    const float kS = type_->lateralThrust * dt;
    // With deadTime_ at 1.57 and dt 0.02 the sway is about 2, taken off both x and z push
    // velocity, while y loses 2 in every such update.
    const float sway = kWreckDrift * dt * std::sin(deadTime_);
    // strafe_ and throttle_ keep their values from the moment of death and keep pushing the wreck.
    pushVelocity_.x += kS * strafe_ - sway;
    pushVelocity_.z += kF * throttle_ - sway;
    pushVelocity_.y -= kWreckDrift * dt;

    // Spins at between 1.5 and 4.5 per second of frame time.
    orientation_.PreRotateAxisAngle(kAxisY, (std::fabs(std::sin(deadTime_)) + 0.5f) * dt * 3.0f);
    ApplyVisualTilt();
    // The wreck's step is capped and sub-stepped like the living chopper's: one long step of a
    // large frame time would throw it far through the world.
    Integrate(dt, Matrix4::FromQuaternion(orientation_));
    // Sent every update so the dead chopper's gun stays off.
    SendWeaponInput(chainGun_, 0, 0);
}

void zvChopper_S::Integrate(float dt, const Matrix4& rotation) {
    float steps[kMaxFlightSteps];
    // FlightStepLengths fills steps with the sub-step lengths and returns their count; each
    // becomes one FlightStep.
    const int count = FlightStepLengths(dt, steps);
    for (int i = 0; i < count; ++i) FlightStep(steps[i], rotation);
}

void zvChopper_S::FlightStep(float h, const Matrix4& rotation) {
    localVelocity_.x = Drag(localVelocity_.x, type_->lateralResponse, 1.0f, h);
    localVelocity_.y = Drag(localVelocity_.y, type_->verticalResponse, 1.0f, h);
    // Forward speed gets a different drag factor than the other two axes.
    localVelocity_.z = Drag(localVelocity_.z, type_->forwardResponse, 0.85f, h);
    pushVelocity_ = LerpClamped(pushVelocity_, Vec3{0.0f, 0.0f, 0.0f}, h);
    const Vec3 velocity = Vec3::Add(Vec3::RotateByMatrix(localVelocity_, rotation), pushVelocity_);
    position_ = Vec3::Add(position_, SweptMove(Vec3::Scale(velocity, h), rotation));
    // Placed with the visual orientation and collided in every sub-step, so contacts are seen at
    // each intermediate position.
    body_->SetPosition(position_);
    body_->SetOrientation(visualOrientation_);
    body_->Collide();
}

Vec3 zvChopper_S::SweptMove(const Vec3& move, const Matrix4& rotation) {
    // With H for kBodyHalfSize, a move of length 2 sweeps 2 + H; with no hit, allowed is 2.1 and
    // the full move returns; a hit leaving sweepDistance_ at H + 0.5 allows 0.6.
    const float length = std::sqrt(Dot(move, move));
    // Very short moves skip the sweep; the negated test also passes a NaN length through
    // unchanged.
    if (!(length > 1e-6f)) return move;
    const Vec3 direction = Vec3::Scale(move, 1.0f / length);
    sweepDistance_ = length + kBodyHalfSize;
    sweep_->SetLength(sweepDistance_);
    sweep_->Set(position_, direction);
    sweep_->Collide();
    // The body stops just inside the surface, so that the world still feels the touch (a
    // wreck explodes on it).
    const float allowed = std::max(sweepDistance_ - kBodyHalfSize + kSweepOverlap, 0.0f);
    if (allowed >= length) return move;

    // Velocity into the surface is lost, in both the body's own motion and the push.
    const Vec3 n = sweepNormal_;
    const float pushInto = Dot(pushVelocity_, n);
    if (pushInto < 0.0f) pushVelocity_ = Vec3::Sub(pushVelocity_, Vec3::Scale(n, pushInto));
    Vec3 own = Vec3::RotateByMatrix(localVelocity_, rotation);
    const float ownInto = Dot(own, n);
    if (ownInto < 0.0f) {
        own = Vec3::Sub(own, Vec3::Scale(n, ownInto));
        // The transpose undoes a pure rotation, bringing the corrected velocity back into the
        // local frame.
        localVelocity_ = Vec3::RotateByMatrix(own, rotation.Transpose());
    }
    return Vec3::Scale(direction, allowed);
}

void zvChopper_S::ProbeGround() {
    probe_->Set(position_, {0.0f, -1.0f, 0.0f});
    probe_->Collide();
}

ChopperState zvChopper_S::BuildState() const {
    ChopperState state;
    state.position = position_;
    state.orientation = orientation_;
    state.visualOrientation = visualOrientation_;
    state.forwardSpeed = localVelocity_.z;
    state.lives = lives_;
    // Sent as a fraction: 150 of 300 gives 0.5; a zero maxHealth gives 0 rather than a division by
    // zero.
    state.health = type_->maxHealth > 0.0f ? health_ / type_->maxHealth : 0.0f;
    state.exploded = exploded_;
    state.target = target_;
    state.gunHeat = gunHeat_ * kHeatToState;
    // Only the first two weapons report ammo, in the order of weapons_.
    for (size_t i = 0; i < weapons_.size() && i < 2; ++i) {
        int32_t ammo = 0;
        weapons_[i]->HandleMessage(zvWeaponGetAmmo, &ammo, sizeof(ammo), 0);
        state.ammo[i] = ammo;
    }
    state.gunTrigger = (controls_.buttons & kButtonGun) ? 1 : 0;
    state.hit = hit_;
    state.shadowPoint = shadowPoint_;
    state.groundFrame = groundFrame_;
    return state;
}

void zvChopper_S::SendState() {
    ChopperState state = BuildState();
    // Cleared after building so that each hit is reported in one record only.
    hit_ = 0;
    HandleMessage(zvChopperData, &state, sizeof(state), 0);
}
