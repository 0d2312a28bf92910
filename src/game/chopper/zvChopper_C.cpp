/*
 * The client chopper entity: its constructor registers every message handler and builds the body
 * mesh, crosshair texture and engine sound, and the first chopper made with an audio device builds
 * the hit-sound ring all choppers share. Server state records arrive through OnChopperData, which
 * copies the state, raises the damage flash on a health drop, restarts a marker's blend when its
 * target changes, passes ammo to the launchers and plays hit sounds. Weapon records create client
 * weapon entities under handles the server chose; leaving the scene destroys them. For the local
 * chopper, OnUserInput builds controls each frame and, only when they changed, hands them to its
 * own zvChopperInput handler, which sends them over the network dispatcher.
 */
#include "game/chopper/zvChopper_C.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "audio/Audio.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInstance.h"
#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/Stream.h"
#include "core/messages/EntityTypes.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/ChopperBody.h"
#include "game/chopper/ChopperType.h"
#include "game/client/ClientApp.h"
#include "game/weapons/zvChainGun_C.h"
#include "game/weapons/zvRocketLauncher_C.h"
#include "input/ControlOption.h"
#include "net/ClientNetDispatcher.h"
#include "render/FrameParamBlock.h"
#include "render/MeshObject.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

// Near and far distances of the looping engine sound; the hit sounds use the pair below.
constexpr float kEngineNear = 100.0f;
constexpr float kEngineFar = 1000.0f;
constexpr float kHitNear = 100.0f;
constexpr float kHitFar = 250.0f;
constexpr float kFlashPerHealth = 50.0f;
constexpr float kMaxFlash = 0.5f;
constexpr const char* kHitSoundPattern = "Audio\\bullethit_impact*.WAV";

// Buttons whose binding counts while a key is held, and those that count in the press frame only.
constexpr uint32_t kHeldButtons = 7;  // bits 0 to 6
constexpr uint32_t kPressedButtons[] = {7, 8};

// The choppers' shared hit sounds and round-robin index, made once a sound device exists.
struct HitSounds {
    // Built once for all choppers; next wraps around the ring.
    std::vector<SoundInstance*> ring;
    uint32_t next = 0;
    bool made = false;
};

HitSounds& SharedHitSounds() {
    static HitSounds sounds;
    return sounds;
}

// Null without an audio device or when creation fails; a made sound joins the game-effects group,
// from which the destructor removes the engine sound before releasing it.
SoundInstance* MakeGameSound(const SharedName& name, float nearDistance, float farDistance) {
    Audio* audio = Engine().GetAudio();
    if (audio == nullptr) return nullptr;
    SoundInstance* sound = audio->CreateSound(name, true, false, false);
    if (sound == nullptr) return nullptr;
    sound->SetDistances(nearDistance, farDistance);
    GameEffectsSoundGroup().AddChild(sound);
    return sound;
}

}  // namespace

// Sensitivity 0 gives 0.25, 50 gives 1.0 and 100 gives 2.25.
float MouseScale(int32_t sensitivity) {
    const float s = static_cast<float>(sensitivity) * 0.01f + 0.5f;
    return s * s;
}

const EntityClassInfo& zvChopper_C::Info() {
    static const EntityClassInfo info{"zvChopper_C", kTypeChopper};
    return info;
}

// type may be null: then neither the body mesh nor the engine sound is made.
zvChopper_C::zvChopper_C(ChopperType* type) : type_(type) {
    RegisterHandler<&zvChopper_C::OnDestroyEntity>(zvDestroyEntity);
    // A new game on the same client: the server's destroy message for this chopper went out on
    // the connection the client has just replaced, so the end of the game removes it here.
    RegisterHandler<&zvChopper_C::OnDestroyEntity>(zvEndGameMessage);
    RegisterHandler<&zvChopper_C::OnChopperData>(zvChopperData);
    RegisterHandler<&zvChopper_C::OnStickyChopperData>(zvStickyChopperData);
    RegisterHandler<&zvChopper_C::OnChopperWeapon>(zvChopperWeapon);
    RegisterHandler<&zvChopper_C::OnChopperInput>(zvChopperInput);
    RegisterHandler<&zvChopper_C::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvChopper_C::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvChopper_C::OnRocketCreated>(zvRocketCreated);
    RegisterHandler<&zvChopper_C::OnTargetData>(zvTargetData);
    RegisterHandler<&zvChopper_C::OnGetPosition>(zvGetPosition);
    RegisterHandler<&zvChopper_C::OnOrientation>(zvOrientation);
    RegisterHandler<&zvChopper_C::OnCamModeOverride>(zvCamModeOverride);
    RegisterHandler<&zvChopper_C::OnCamMode>(zvCamMode);
    RegisterHandler<&zvChopper_C::OnUserInput>(zvUserInput);
    RegisterHandler<&zvChopper_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvChopper_C::OnVisData>(zvVisData);
    RegisterHandler<&zvChopper_C::OnVisTest>(zvVisTest);
    RegisterHandler<&zvChopper_C::OnRender>(zvRender);

    shadow_.color[0] = shadow_.color[1] = shadow_.color[2] = shadow_.color[3] = 1.0f;
    // The mesh needs a non-empty file name; without it body_ stays null and faderId_ stays -1.
    if (type_ != nullptr && type_->body != nullptr && !type_->body->fileName.IsEmpty()) {
        body_ = new MeshObject(type_->body->fileName);
        body_->SetParent(&FrameParamBlock());
        faderId_ = body_->Add("AlphaFader", kParamInline, false);
    }
    // Fetched only when a video device exists; the destructor deletes whatever was stored, null
    // included.
    if (Video* video = Engine().GetVideo()) crosshairTexture_ = video->GetTexture("Cross.ZVT");
    if (type_ != nullptr) engineSound_ = MakeGameSound(type_->engineSound, kEngineNear, kEngineFar);
    // Called by every chopper, but only the first that finds an audio device builds the ring.
    MakeSharedData();
}

zvChopper_C::~zvChopper_C() {
    if (engineSound_ != nullptr) {
        engineSound_->Stop();
        GameEffectsSoundGroup().RemoveChild(engineSound_);
        if (Audio* audio = Engine().GetAudio()) audio->ReleaseSound(engineSound_);
    }
    delete crosshairTexture_;
    delete body_;
}

void zvChopper_C::MakeSharedData() {
    HitSounds& sounds = SharedHitSounds();
    // made is set before listing files, so a pattern that matches nothing is not searched again;
    // without audio it stays false and a later chopper tries again.
    if (sounds.made || Engine().GetAudio() == nullptr) return;
    sounds.made = true;
    std::vector<SharedName> files;
    ListFilesWithPath(files, kHitSoundPattern, true, true);
    // Without any file there is nothing to pick from: no hit sounds rather than a division by zero.
    if (files.empty()) return;
    // With 3 files, instances 0 to 31 use files 0,1,2,0,1,... in turn; an instance that fails to
    // create is skipped, so the ring can hold fewer than 32.
    for (uint32_t i = 0; i < kBulletHitSounds; ++i) {
        SoundInstance* sound = MakeGameSound(files[i % files.size()], kHitNear, kHitFar);
        if (sound != nullptr) sounds.ring.push_back(sound);
    }
}

SoundInstance* zvChopper_C::NextHitSound() {
    HitSounds& sounds = SharedHitSounds();
    if (sounds.ring.empty()) return nullptr;
    // The modulo on reading keeps the index inside the ring; with 32 instances and next at 31, the
    // last is returned and next wraps to 0.
    SoundInstance* sound = sounds.ring[sounds.next % sounds.ring.size()];
    sounds.next = (sounds.next + 1) % static_cast<uint32_t>(sounds.ring.size());
    return sound;
}

// Serves both the server's destroy and the end of the game.
uint32_t zvChopper_C::OnDestroyEntity(void*, uint32_t) {
    Destroy();
    return 1;
}

uint32_t zvChopper_C::OnChopperData(ChopperState* state, uint32_t size) {
    // A short record is ignored whole.
    if (size < sizeof(ChopperState)) return 1;
    position_ = state->position;
    orientation_ = state->orientation;
    visualOrientation_ = state->visualOrientation;
    forwardSpeed_ = state->forwardSpeed;
    lives_ = state->lives;
    // Health arrives as a fraction, so the flash follows the fraction lost; a rise in health adds
    // nothing.
    const float drop = health_ - state->health;
    if (drop > 0.0f) damageFlash_ = std::min(damageFlash_ + drop * kFlashPerHealth, kMaxFlash);
    health_ = state->health;
    exploded_ = state->exploded;
    // A new target restarts its marker's blend from wherever the marker is now.
    if (state->target != target1_) {
        marker1Blend_ = 0.0f;
        target1_ = state->target;
        marker1Start_ = marker1_;
    }
    if (state->secondTarget != target2_) {
        marker2Blend_ = 0.0f;
        target2_ = state->secondTarget;
        marker2Start_ = marker2_;
    }
    gunHeat_ = state->gunHeat;
    // Ammo goes to the first two launchers, in the order their weapon records arrived.
    for (size_t i = 0; i < launchers_.size() && i < 2; ++i) {
        int32_t ammo = state->ammo[i];
        launchers_[i]->HandleMessage(zvWeaponSetAmmo, &ammo, sizeof(ammo), 0);
    }
    gunTrigger_ = state->gunTrigger;
    if (state->hit) {
        if (SoundInstance* sound = NextHitSound()) {
            // Stopping first restarts an instance still playing from an earlier hit.
            sound->Stop();
            sound->SetPosition(position_);
            sound->Play(false);
        }
    }
    shadowPoint_ = state->shadowPoint;
    groundFrame_ = state->groundFrame;
    // Refiled only while in a scene, so the visibility entry follows the new position.
    if (visScene != nullptr) RefileVisObject(this);
    return 1;
}

uint32_t zvChopper_C::OnStickyChopperData(char* text, uint32_t size) {
    if (size == 0) return 1;
    // The text need not carry its NUL within the record.
    label_ = SharedName(text, static_cast<int>(strnlen(text, size)));
    return 1;
}

uint32_t zvChopper_C::OnChopperWeapon(ChopperWeaponRecord* record, uint32_t size) {
    if (size < sizeof(ChopperWeaponRecord)) return 1;
    MessageReceiver* weapon = nullptr;
    // Only chain guns and rocket launchers are made; any other type id leaves the record unused.
    if (record->typeId == kTypeChainGun) {
        auto* gun = new zvChainGun_C(Handle(), 0);
        if (type_ != nullptr && type_->body != nullptr) {
            for (const ChopperBodyPart& part : type_->body->PartsStartingWith("vulcan_rotate")) gun->AddBarrel(part.position);
        }
        weapon = gun;
    } else if (record->typeId == kTypeRocketLauncher) {
        auto* launcher = new zvRocketLauncher_C(Handle(), record->index);
        // As on the server, the rocket launcher (weapon 0) fires from the pods of the body; the
        // pods it hides are this chopper's own nodes.
        if (record->index == 0 && body_ != nullptr && type_ != nullptr && type_->body != nullptr)
            launcher->SetPods(body_, type_->body->PartsStartingWith(kRocketPodPrefix));
        weapon = launcher;
    } else {
        return 1;
    }
    EntityDispatcher* dispatcher = Owner();
    // A missing dispatcher or handle 0 is refused too; the weapon is deleted since nothing owns it
    // yet.
    if (dispatcher == nullptr || record->handle == 0 || dispatcher->FindByHandle(record->handle) != nullptr) {
        // A handle already in use would leave two receivers under one handle.
        delete weapon;
        return 1;
    }
    dispatcher->Add(weapon, record->handle);
    // The record's chainGun flag, not its type id, chooses the slot.
    if (record->chainGun) {
        chainGun_ = weapon;
    } else {
        launchers_.push_back(weapon);
    }
    return 1;
}

uint32_t zvChopper_C::OnChopperInput(void* record, uint32_t size) {
    // Sent to the server only when the owner is the client's network dispatcher; otherwise the
    // record is dropped.
    if (auto* network = dynamic_cast<ClientNetDispatcher*>(Owner())) network->Send(Handle(), zvChopperInput, record, size);
    return 1;
}

uint32_t zvChopper_C::OnSceneAdd(void*) {
    if (engineSound_ != nullptr) {
        engineSound_->SetPosition(position_);
        // Loops from the chopper's current position.
        engineSound_->Play(true);
    }
    return 1;
}

uint32_t zvChopper_C::OnSceneDel(void*) {
    if (engineSound_ != nullptr) engineSound_->Stop();
    // The pointers are cleared so later weapon records can fill the slots again.
    if (chainGun_ != nullptr) chainGun_->Destroy();
    chainGun_ = nullptr;
    for (MessageReceiver* launcher : launchers_) launcher->Destroy();
    launchers_.clear();
    return 1;
}

uint32_t zvChopper_C::OnRocketCreated(uint32_t* handle) {
    newestMissile_ = *handle;
    return 1;
}

uint32_t zvChopper_C::OnTargetData(TargetInfo* info) {
    info->position = position_;
    info->orientation = visualOrientation_;
    // Always answers as alive with status 1, giving the tilted visual orientation rather than the
    // flight one.
    info->status = 1.0f;
    return 1;
}

uint32_t zvChopper_C::OnGetPosition(Vec3* position) {
    *position = position_;
    return 1;
}

uint32_t zvChopper_C::OnOrientation(OrientationInfo* info) {
    info->position = position_;
    info->orientation = orientation_;
    return 1;
}

uint32_t zvChopper_C::OnCamModeOverride(int32_t* mode) {
    // A dead chopper (health exactly 0) forces the look-at camera unless the camera is free.
    if (health_ == 0.0f && *mode != kCameraModeFree) *mode = kCameraModeLookAt;
    return 1;
}

uint32_t zvChopper_C::OnCamMode(CameraPreset* preset) {
    // Only the type's ten presets exist; any other index leaves the record as the camera sent it.
    const int32_t index = preset->mode;
    if (type_ == nullptr || index < 0 || index >= kCameraPresetCount) return 1;
    *preset = type_->cameraPresets[index];
    return 1;
}

ChopperControls zvChopper_C::BuildControls() const {
    ChopperControls controls{0.0f, 0.0f, 0};
    ClientApp* app = TheClientApp();
    // With the free camera the mouse axes stay at zero and buttons 4 and 5 are not sampled.
    const bool freeCamera = app != nullptr && app->EntityCamera().Mode() == kCameraModeFree;
    Input* input = ActiveInput();
    if (!freeCamera && input != nullptr) {
        // The controls screen's options: the sensitivity selector's index (0 to 100) and invert.
        const float scale = MouseScale(MouseSensitivityOption().value.AsInt());
        const float* movement = input->GetMouseMovement();
        controls.axisX = movement[0] * scale;
        controls.axisY = movement[1] * scale;
        if (InvertMouseOption().value.AsInt() != 0) controls.axisY = -controls.axisY;
    }
    const ControlOption* options = ControlOptions();
    // Bits 0 to 6 are set while their binding is held, bits 7 and 8 only in the frame of the
    // press.
    for (uint32_t bit = 0; bit < kHeldButtons; ++bit) {
        if (freeCamera && (bit == 4 || bit == 5)) continue;
        if (options[bit].binding.IsDown()) controls.buttons |= 1u << bit;
    }
    for (uint32_t bit : kPressedButtons) {
        if (options[bit].binding.WasPressed()) controls.buttons |= 1u << bit;
    }
    return controls;
}

uint32_t zvChopper_C::OnUserInput(float*) {
    // Only the local, living chopper sends input, and none while the client edits the camera.
    if (!local_ || health_ == 0.0f) return 1;
    ClientApp* app = TheClientApp();
    if (app != nullptr && app->CameraEdit()) return 1;
    ChopperControls controls = BuildControls();
    // Sends only on change: a held button goes out once, and a press-only bit goes out in its
    // frame and again as cleared in the next.
    if (std::memcmp(&controls, &lastControls_, sizeof(controls)) == 0) return 1;
    lastControls_ = controls;
    // Passes through this chopper's own zvChopperInput handler, which forwards it to the server.
    HandleMessage(zvChopperInput, &controls, sizeof(controls), 0);
    return 1;
}

uint32_t zvChopper_C::OnVisData(VisBounds* bounds) {
    bounds->centre = position_;
    // A fixed box of half size 1 around the position.
    bounds->halfExtents = {1.0f, 1.0f, 1.0f};
    return 1;
}

uint32_t zvChopper_C::OnVisTest(VisTestInfo* info) {
    // Every visibility test passes.
    info->visible = 1;
    return 1;
}
