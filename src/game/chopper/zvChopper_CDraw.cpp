// The chopper client half's per-frame work: the target marker, the gun's aim, the moving parts of
// the body mesh, the wreck's smoke, and its drawing (shadow decal, body, damage flash, crosshair).
// The flash and the crosshair go through the sprite renderer, in the two overlay layers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/SoundInstance.h"
#include "core/EntityDispatcher.h"
#include "engine/zvEngine.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/ChopperFlight.h"
#include "game/chopper/zvChopper_C.h"
#include "game/client/ClientApp.h"
#include "game/effects/ClientEffects.h"
#include "game/effects/ParticleMaker.h"
#include "render/Camera.h"
#include "render/MeshObject.h"
#include "render/Shader.h"
#include "render/SpriteRenderer.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
// The share of the gap between marker and aim point closed per second: at 60 frames a second, 5 ×
// 0.0167 ≈ 0.083 of the gap closes each frame, and a frame of 0.2 s or more closes it at once.
constexpr float kMarkerRate = 5.0f;
// The flash strength lost per second, so a full flash of 1 is gone after 2 s.
constexpr float kFlashFade = 0.5f;
constexpr float kBarrelTurnsPerSecond = 2.5f;
constexpr float kBladeStep = 10.0f;
constexpr float kAimAhead = 100.0f;
// Seconds of wreck time per smoke puff, about 100 puffs a second.
constexpr float kSmokeInterval = 0.01f;
constexpr float kSmokeSpread = 2.5f;
constexpr uint8_t kSmokeFade = 25;
// Half the side of the square shadow decal, which is 40 units across.
constexpr float kShadowHalf = 20.0f;
constexpr uint32_t kShadowLayer = 0;
// OnRender's layer must equal these for the flash or the crosshair to be drawn.
constexpr uint32_t kFlashLayer = 30;
constexpr uint32_t kCrosshairLayer = 31;
constexpr uint8_t kTopLeft = kAlignTop | kAlignLeft;
constexpr uint8_t kCentred = kAlignVCenter | kAlignHCenter;

// The one shadow decal definition of all choppers, registered with the decal renderer of the
// client game's effects. A new renderer (a new client application, perhaps on a new video device)
// gets the definition too, with a shader of its own and the texture from the current device; the
// old renderer deleted its shader, and a texture handle outlives its device.
struct ShadowDecal {
    DecalGroup group;
    uint64_t renderer = 0;  // the serial of the renderer it is registered with
};

// A function-local static, so the one definition is built on first use and lives for the whole
// program.
ShadowDecal& SharedShadow() {
    static ShadowDecal shadow;
    return shadow;
}

DecalGroup* ShadowGroup() {
    ShadowDecal& shadow = SharedShadow();
    zvDecalRenderer* renderer = TheClientEffects().decals;
    if (renderer == nullptr) return nullptr;
    // A changed serial means the group is not registered with this renderer, so its indices are
    // cleared, the old texture deleted, and a new texture and shader made before adding it again;
    // with the same renderer, the group is returned as it is.
    if (renderer->Serial() != shadow.renderer) {
        shadow.renderer = renderer->Serial();
        shadow.group.indices.clear();
        delete shadow.group.texture;
        Video* video = Engine().GetVideo();
        // Without a video device, the group carries no texture.
        shadow.group.texture = video != nullptr ? video->GetTexture("HeliShadow.ZVT") : nullptr;
        shadow.group.shader = renderer->CreateShaderWithParent("zvDecal_Mod.ZVS");
        renderer->AddGroup(&shadow.group);
    }
    return &shadow.group;
}

}  // namespace

uint32_t zvChopper_C::OnUpdate(float* dtIn) {
    const float dt = *dtIn;
    // Eases the blend towards 1; clamping the factor keeps a long frame from carrying the marker
    // past the aim point.
    marker1Blend_ += (1.0f - marker1Blend_) * std::clamp(kMarkerRate * dt, 0.0f, 1.0f);
    // Kept at zero or above, so the flash test in DrawScreenOverlays finds exactly 0 once it has
    // faded.
    damageFlash_ = std::max(0.0f, damageFlash_ - kFlashFade * dt);
    if (engineSound_ != nullptr) engineSound_->SetPosition(position_);

    Vec3 aimPoint{0.0f, 0.0f, 0.0f};
    MessageReceiver* target = Owner() != nullptr && target1_ != 0 ? Owner()->FindByHandle(target1_) : nullptr;
    // A missing target, or one that does not answer the position query, falls back to a point 100
    // units ahead along body +Z.
    if (target == nullptr || !target->HandleMessage(zvGetPosition, &aimPoint, sizeof(aimPoint), 0)) {
        const Vec3 forward = Matrix4::FromQuaternion(orientation_).RotateVector({0.0f, 0.0f, 1.0f});
        aimPoint = Vec3::Add(position_, Vec3::Scale(forward, kAimAhead));
    }
    // The marker slides from its start point towards the aim point as the blend grows, and the
    // crosshair is drawn at marker1_.
    marker1_ = LerpClamped(marker1Start_, aimPoint, marker1Blend_);

    // A marker on the chopper itself leaves the aim as it was.
    Matrix4 basis = Matrix4::Identity();
    if (BasisFromDirection(Vec3::Sub(marker1_, position_), basis)) aim_ = Quaternion::FromMatrix(basis);
    if (chainGun_ != nullptr) {
        WeaponData data{position_, aim_, forwardSpeed_, visualOrientation_, target1_};
        chainGun_->HandleMessage(zvWeaponData, &data, sizeof(data), 0);
    }
    // The barrel spins 2.5 turns a second (2π × 2.5 ≈ 15.7 radians) only while the trigger is
    // held, and keeps its angle when the trigger is released.
    if (gunTrigger_) barrelAngle_ += kTwoPi * dt * kBarrelTurnsPerSecond;
    AnimateBody(dt);
    EmitWreckSmoke(dt);
    return 1;
}

// dt is unused, so each call turns both rotors by the same kBladeStep and their speed follows the
// frame rate; gun nodes match by prefix, so numbered copies match too.
void zvChopper_C::AnimateBody(float) {
    if (body_ == nullptr) return;
    // The aim combined with the inverse of the body orientation, so gun nodes posed inside the
    // body point along aim_ in the world.
    const Quaternion aimInBody = Quaternion::Multiply(aim_, orientation_.Conjugate());
    for (MeshNode& node : body_->nodes) {
        const char* name = node.name.CStr();
        if (std::strcmp(name, "Heli blades [main]") == 0) {
            node.rotation.PreRotateAxisAngle({0.0f, 1.0f, 0.0f}, kBladeStep);
        } else if (std::strcmp(name, "Heli blades [back]") == 0) {
            node.rotation.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, kBladeStep);
        } else if (std::strncmp(name, "vulcan_rotate", 13) == 0) {
            node.rotation = aimInBody;
            // The rotating barrels add their spin about their own +Z after taking the aim.
            node.rotation.PreRotateAxisAngle({0.0f, 0.0f, 1.0f}, barrelAngle_);
        } else if (std::strncmp(name, "vulcan_flame", 12) == 0) {
            node.rotation = aimInBody;
            // The muzzle flame gets a fresh random roll every frame.
            node.rotation.PreRotateAxisAngle({0.0f, 0.0f, 1.0f}, RandomFloat(0.0f, kTwoPi));
        } else if (std::strncmp(name, "vulcan_static", 13) == 0) {
            node.rotation = aimInBody;
        }
    }
}

void zvChopper_C::EmitWreckSmoke(float dt) {
    // Only a wreck (health exactly 0, not yet exploded) smokes; otherwise the accumulator resets,
    // so stored time cannot release a burst later.
    if (health_ != 0.0f || exploded_) {
        smokeTime_ = 0.0f;
        return;
    }
    smokeTime_ += dt;
    zvSmokeMaker* smoke = TheClientEffects().smoke;
    // One puff per 0.01 s is consumed, and the leftover carries over as a negative value: dt 0.016
    // from 0 gives two puffs and leaves −0.004. Time is consumed even with no maker or no free
    // particle, so missed puffs are not made up.
    while (smokeTime_ > 0.0f) {
        smokeTime_ -= kSmokeInterval;
        if (smoke == nullptr) continue;
        Particle* particle = smoke->Acquire(ParticleMaker::kAcquireGrow);
        if (particle == nullptr) continue;
        // Puffs start in a box 2.5 wide and up to 2.5 above the position, and drift sideways or
        // upwards, never downwards.
        const Vec3 spread{RandomFloat(-0.5f, 0.5f), RandomFloat(0.0f, 1.0f), RandomFloat(-0.5f, 0.5f)};
        const Vec3 drift{RandomFloat(-0.5f, 0.5f), RandomFloat(0.0f, 1.0f), RandomFloat(-0.5f, 0.5f)};
        particle->position = Vec3::Add(position_, Vec3::Scale(spread, kSmokeSpread));
        particle->velocity = Vec3::Scale(drift, kSmokeSpread);
        particle->color[0] = particle->color[1] = particle->color[2] = 0.0f;
        particle->color[3] = 1.0f;
        particle->shaderIndex = 0;
        if (auto* puff = dynamic_cast<SmokeParticle*>(particle)) puff->n = kSmokeFade;
    }
}

uint32_t zvChopper_C::OnRender(RenderInfo* info) {
    // An exploded wreck draws nothing in any layer, not even its shadow.
    if (exploded_) return 1;
    if (info->layer == kShadowLayer) {
        // A 40 × 40 square in the ground frame's XZ plane, centred on the shadow point, with UVs
        // spanning the whole texture.
        static const Vec3 kCorners[4] = {{-kShadowHalf, 0.0f, -kShadowHalf},
                                         {-kShadowHalf, 0.0f, kShadowHalf},
                                         {kShadowHalf, 0.0f, -kShadowHalf},
                                         {kShadowHalf, 0.0f, kShadowHalf}};
        static const float kUv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
        const Matrix4 ground = Matrix4::FromQuaternion(groundFrame_);
        for (int i = 0; i < 4; ++i) {
            shadow_.corners[i] = Vec3::Add(shadowPoint_, ground.RotateVector(kCorners[i]));
            shadow_.uv[i][0] = kUv[i][0];
            shadow_.uv[i][1] = kUv[i][1];
        }
        shadow_.group = ShadowGroup();
        // Queued only when a decal renderer exists to take the group.
        if (shadow_.group != nullptr) DecalList::Add(&shadow_);
    }
    if (body_ != nullptr) {
        // The mesh's float parameter is 1 while the gun trigger is held, and 0 otherwise.
        body_->SetFloat(faderId_, gunTrigger_ ? 1.0f : 0.0f);
        Matrix4 world = Matrix4::FromQuaternion(visualOrientation_);
        // The position goes in row 3, the translation row of these matrices.
        world.m[3][0] = position_.x;
        world.m[3][1] = position_.y;
        world.m[3][2] = position_.z;
        body_->Render(&world, info->layer);
    }
    DrawOverlays(*info);
    return 1;
}

void zvChopper_C::DrawOverlays(const RenderInfo& info) {
    // Only the local player's chopper draws overlays, and only when the info has a camera.
    if (!local_ || info.camera == nullptr) return;
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    ClientApp* app = TheClientApp();
    // With no client application, the HUD counts as shown.
    if (sprites != nullptr) DrawScreenOverlays(*sprites, *info.camera, info.layer, app == nullptr || app->HudShown());
}

void zvChopper_C::DrawScreenOverlays(SpriteRenderer& sprites, const Camera& camera, uint32_t layer, bool hudShown) {
    if (!local_) return;
    Shader* alpha = SpriteRenderer::AlphaShader();
    if (layer == kFlashLayer && damageFlash_ != 0.0f) {
        const Video* video = sprites.GetVideo();
        const RectF whole{0.0f, 0.0f, static_cast<float>(video->ViewportWidth()), static_cast<float>(video->ViewportHeight())};
        // A full-viewport red whose alpha is the square root of the flash, so it stays strong
        // while fading: a flash of 0.25 is drawn at alpha 0.5.
        sprites.FillRectAligned(whole, kTopLeft, ColorRGBA{1.0f, 0.0f, 0.0f, std::sqrt(damageFlash_)}, alpha);
    }
    if (layer == kCrosshairLayer && hudShown) {
        // Projects the marker to the screen and stores the point in crosshair_.
        camera.ProjectPoint(crosshair_[0], crosshair_[1], marker1_);
        // Made with the device that draws it when none was there at construction.
        if (crosshairTexture_ == nullptr) crosshairTexture_ = sprites.GetVideo()->GetTexture("Cross.ZVT");
        if (crosshairTexture_ != nullptr) {
            const RectF whole{0.0f, 0.0f, crosshairTexture_->GetImageWidth(), crosshairTexture_->GetImageHeight()};
            // The image's centre is placed on the projected marker.
            sprites.DrawImageAligned(crosshairTexture_, whole, kCentred, crosshair_[0], crosshair_[1], kTopLeft,
                                     ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f}, alpha);
        }
    }
}
