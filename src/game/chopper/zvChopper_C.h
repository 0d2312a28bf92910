// The client half of the player chopper. The client mission makes one for every chopper the
// server announces and marks this client's own as local. The local chopper turns the mouse and
// the nine control bindings into a ChopperControls record and sends it to the server whenever it
// changed. Every chopper applies the ChopperState records that arrive, slides its target marker,
// aims its chain gun, spins the rotor and gun parts of its body mesh, plays its engine and
// bullet-hit sounds, smokes as a wreck and draws its body, its ground shadow, the red damage
// flash and the crosshair.
#pragma once

#include <cstdint>
#include <vector>

#include "core/messages/ChopperMessages.h"
#include "core/messages/GameMessages.h"
#include "game/effects/zvDecalRenderer.h"
#include "render/VisScene.h"

class Camera;
class MeshObject;
class SoundInstance;
class SpriteRenderer;
class Texture;
struct ChopperType;

// The mouse options the chopper reads: sensitivity 0 to 100 and the invert switch. The controls
// options write them.
// The factor of one mouse step: (sensitivity x 0.01 + 0.5) squared.
float MouseScale(int32_t sensitivity);

// Hit sounds the choppers share: 32 instances built from the files matching the pattern, instance
// i from file i modulo the number of files; none at all when no file matches.
inline constexpr uint32_t kBulletHitSounds = 32;

class zvChopper_C : public Receiver<zvChopper_C, VisEntity> {
public:
    static const EntityClassInfo& Info();

    explicit zvChopper_C(ChopperType* type);
    ~zvChopper_C() override;

    uint32_t OnDestroyEntity(void* data, uint32_t size);
    uint32_t OnChopperData(ChopperState* state, uint32_t size);
    uint32_t OnStickyChopperData(char* text, uint32_t size);
    uint32_t OnChopperWeapon(ChopperWeaponRecord* record, uint32_t size);
    uint32_t OnChopperInput(void* record, uint32_t size);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnRocketCreated(uint32_t* handle);
    uint32_t OnTargetData(TargetInfo* info);
    uint32_t OnGetPosition(Vec3* position);
    uint32_t OnOrientation(OrientationInfo* info);
    uint32_t OnCamModeOverride(int32_t* mode);
    uint32_t OnCamMode(CameraPreset* preset);
    uint32_t OnUserInput(float* dt);
    uint32_t OnUpdate(float* dt);
    uint32_t OnVisData(VisBounds* bounds);
    uint32_t OnVisTest(VisTestInfo* info);
    uint32_t OnRender(RenderInfo* info);

    // The controls of this frame from the input device, the options and the client's camera.
    ChopperControls BuildControls() const;

    void SetLocal(bool local) { local_ = local ? 1 : 0; }
    bool IsLocal() const { return local_ != 0; }
    const ChopperType* Type() const { return type_; }
    ChopperType* Type() { return type_; }
    const SharedName& Label() const { return label_; }
    const Vec3& Position() const { return position_; }
    const Quaternion& Orientation() const { return orientation_; }
    float Health() const { return health_; }
    int32_t Lives() const { return lives_; }
    float GunHeat() const { return gunHeat_; }
    bool Exploded() const { return exploded_ != 0; }
    float DamageFlash() const { return damageFlash_; }
    float SmokeTime() const { return smokeTime_; }
    const Vec3& Marker() const { return marker1_; }
    float MarkerBlend() const { return marker1Blend_; }
    float BarrelAngle() const { return barrelAngle_; }
    const ChopperControls& LastControls() const { return lastControls_; }
    const Quaternion& AimOrientation() const { return aim_; }
    uint32_t NewestMissile() const { return newestMissile_; }
    MessageReceiver* ChainGun() const { return chainGun_; }
    const std::vector<MessageReceiver*>& Launchers() const { return launchers_; }
    MeshObject* Body() const { return body_; }
    // The shadow quad handed to the decal list in the last drawing of layer 0.
    const DecalRequest& Shadow() const { return shadow_; }
    // The local chopper's screen overlays for the layer: in layer 30 the red damage flash over the
    // whole viewport (alpha the square root of the flash), in layer 31, while the HUD is shown,
    // the crosshair centred on the target marker as the camera sees it. Others draw none.
    void DrawScreenOverlays(SpriteRenderer& sprites, const Camera& camera, uint32_t layer, bool hudShown);
    // Where the crosshair was last centred, in viewport pixels.
    void CrosshairPoint(float& x, float& y) const {
        x = crosshair_[0];
        y = crosshair_[1];
    }

private:
    // The next hit sound of the shared ring, null when there is none.
    static SoundInstance* NextHitSound();
    void MakeSharedData();
    void AnimateBody(float dt);
    void EmitWreckSmoke(float dt);
    void DrawOverlays(const RenderInfo& info);

    ChopperType* type_;
    MeshObject* body_ = nullptr;
    SoundInstance* engineSound_ = nullptr;
    MessageReceiver* chainGun_ = nullptr;
    std::vector<MessageReceiver*> launchers_;
    Vec3 position_{0.0f, 0.0f, 0.0f};
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    Quaternion visualOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
    float forwardSpeed_ = 0.0f;
    int32_t lives_ = 0;
    float health_ = 0.0f;
    uint8_t exploded_ = 0;
    float gunHeat_ = 0.0f;
    uint8_t gunTrigger_ = 0;
    float barrelAngle_ = 0.0f;
    DecalRequest shadow_{};
    Vec3 shadowPoint_{0.0f, 0.0f, 0.0f};
    Quaternion groundFrame_{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t target1_ = 0;
    uint32_t target2_ = 0;
    Vec3 marker1_{0.0f, 0.0f, 0.0f};
    Vec3 marker2_{0.0f, 0.0f, 0.0f};
    Vec3 marker1Start_{0.0f, 0.0f, 0.0f};
    Vec3 marker2Start_{0.0f, 0.0f, 0.0f};
    float marker1Blend_ = 2.0f;
    float marker2Blend_ = 1.0f;
    SharedName label_;
    uint8_t local_ = 0;
    ChopperControls lastControls_{0.0f, 0.0f, 0};
    Texture* crosshairTexture_ = nullptr;
    uint32_t newestMissile_ = 0xFFFFFFFFu;
    int32_t faderId_ = -1;
    float damageFlash_ = 0.0f;
    float smokeTime_ = 0.0f;
    Quaternion aim_{0.0f, 0.0f, 0.0f, 1.0f};
    float crosshair_[2] = {0.0f, 0.0f};
};
