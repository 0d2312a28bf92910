/*
 * Runs the client side of a game as an engine main-loop process. The constructor wires entity
 * factories, client effects, commands and the network link into the session's dispatcher, declares
 * the shared shader parameters and connects to the local server. EnterGame then builds the world,
 * scene and mission once the login answer arrives. Each frame, input goes to the input list, Step
 * drives deletions, the network and zvUpdate, and Render fills the process-wide per-frame
 * parameter block before drawing the scene's layers. That block outlives the application, so every
 * address it holds into the application is cleared before the textures and values it names go
 * away.
 */
#include "game/client/ClientApp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "game/mission/zvBaseMission_C.h"
#include "game/effects/ClientEffects.h"
#include "game/enemy/zvEnemyFighter_C.h"
#include "game/explosion/ClientExplosionAssets.h"
#include "game/explosion/ExplosionType.h"
#include "game/explosion/zvExplosion_C.h"
#include "game/client/FrontEnd.h"
#include "game/client/GameCommands.h"
#include "game/chopper/zvChopper_C.h"
#include "game/mission/zvBaseMission_C.h"
#include "game/mission/zvDMMission_C.h"
#include "game/mission/zvScoreMission_C.h"
#include "game/rules/DamageRules.h"
#include "game/session/zvServerGame_C.h"
#include "game/sky/zvSky.h"
#include "game/pickup/zvPickup_C.h"
#include "game/weapons/zvBomb_C.h"
#include "game/weapons/zvRocket_C.h"
#include "game/weapons/zvChainGun_C.h"
#include "game/world/zvWorld_C.h"
#include "input/Input.h"
#include "render/FrameParamBlock.h"
#include "render/Texture.h"
#include "render/TextureHandle.h"
#include "render/Video.h"
#include "render/VisScene.h"

namespace {

// Set by the constructor and cleared by the destructor only if it still points at that instance,
// so the most recently constructed application is the one returned.
ClientApp* theClientApp = nullptr;
// Shared by all instances; while nonzero RenderView skips collecting the visible set, and the
// scene keeps drawing what it last collected.
uint8_t visibilityFrozen = 0;

constexpr const char* kLocalHost = "localhost";
constexpr uint32_t kQuadtreeDepth = 7;
constexpr uint32_t kLayerCount = 32;
constexpr uint32_t kReflectionSize = 512;
constexpr uint32_t kReflectionFormat = 2;
constexpr float kReflectionSeconds = 5.0f;
// Used only until the first Step replaces it with the distance from the view-distance option.
constexpr float kDefaultViewDistance = 4000.0f;
// The view distance of the view-distance option's item v (0% to 100%): 1000 to 7000.
constexpr float kViewDistanceBase = 1000.0f;
// For example, an option value of 50 gives 50 * 0.01 * 6000 + 1000 = 4000, the same as the
// default.
constexpr float kViewDistanceRange = 6000.0f;
// Passed as the clear mask in both Clear calls, the reflection faces and the main view.
constexpr uint8_t kClearAll = 7;
constexpr int kKeyQ = 0x10;
constexpr int kKeyScrollLock = 0x46;
constexpr int kKeyEscape = 0x01;
constexpr int kKeyW = 0x11;
constexpr int kKeyA = 0x1E;
constexpr int kKeyS = 0x1F;
constexpr int kKeyD = 0x20;
constexpr int kKeyLeftShift = 0x2A;
constexpr int kKeyPad1 = 0x4F;
constexpr int kKeyPad0 = 0x52;
constexpr int kKeyPad2 = 0x50;
constexpr int kKeyPad4 = 0x4B;
constexpr int kKeyPad6 = 0x4D;
constexpr int kKeyPad8 = 0x48;
constexpr int kKeyPageUp = 0xC9;
constexpr int kKeyPageDown = 0xD1;
// EnterGame files every mission at this fixed handle, so Restart must remove the old mission
// before a new one is added.
constexpr uint32_t kClientMissionHandle = 2;
// The free camera: radians per mouse step, world lengths per second (Left Shift: fast).
constexpr float kFreeCameraTurn = 0.0175f;
constexpr float kFreeCameraSpeed = 100.0f;
constexpr float kFreeCameraFast = 2500.0f;
// The preset editor: radians per mouse step, offset lengths per second, the last mode whose preset
// is the chopper type's, and the limits of the camera's own preset.
constexpr float kPresetTurn = 0.0175f;
constexpr float kPresetOffsetSpeed = 10.0f;
// Modes 0 to 8 inclusive are edited as the chopper type's presets; any higher mode other than the
// two own-preset modes edits nothing.
constexpr int32_t kLastEditedTypePreset = 8;
constexpr float kOwnPresetLowestLook = -0.1f;
constexpr float kOwnPresetNearest = 4.0f;
constexpr float kOwnPresetFarthest = 30.0f;
// The camera-edit marker: a line this high from the camera's look point.
constexpr float kLookMarkerHeight = 1.0f;

// Ids of the per-frame parameters, declared once per process.
struct FrameParamIds {
    int32_t fogNear, fogFar, invFogRange, minX, minZ, invExtentsX, invExtentsZ;
    int32_t lightDir, lightDirs[3], lightDiffuse, lightDiffuses[3], lightSpecular, lightSpeculars[2];
    int32_t lightAmbient, half, timer;
};

// The ids are made on the first call through a function-local static, so each name is added to the
// shared block once per process, however many applications are built; later calls return the same
// ids.
const FrameParamIds& FrameIds() {
    static const FrameParamIds ids = [] {
        ParamBlock& block = FrameParamBlock();
        FrameParamIds made{};
        made.fogNear = block.Add("FogNear", 0, true);
        made.fogFar = block.Add("FogFar", 0, true);
        made.invFogRange = block.Add("InvFogRange", 0, true);
        made.minX = block.Add("MinX", 0, true);
        made.minZ = block.Add("MinZ", 0, true);
        made.invExtentsX = block.Add("InvExtentsX", 0, true);
        made.invExtentsZ = block.Add("InvExtentsZ", 0, true);
        made.lightDir = block.Add("LightDir", 1, true);
        made.lightDirs[0] = block.Add("LightDir[0]", 1, true);
        made.lightDirs[1] = block.Add("LightDir[1]", 1, true);
        made.lightDirs[2] = block.Add("LightDir[2]", 1, true);
        made.lightDiffuse = block.Add("LightDiffuse", 1, true);
        made.lightDiffuses[0] = block.Add("LightDiffuse[0]", 2, true);
        made.lightDiffuses[1] = block.Add("LightDiffuse[1]", 2, true);
        made.lightDiffuses[2] = block.Add("LightDiffuse[2]", 2, true);
        made.lightSpecular = block.Add("LightSpecular", 2, true);
        made.lightSpeculars[0] = block.Add("LightSpecular[1]", 2, true);
        made.lightSpeculars[1] = block.Add("LightSpecular[2]", 2, true);
        made.lightAmbient = block.Add("LightAmbient", 2, true);
        made.half = block.Add("Half", 2, true);
        made.timer = block.Add("Timer", 0, true);
        return made;
    }();
    return ids;
}

// The value goes over as its address and byte count; ReleaseSharedParams later zeroes these same
// ids so the block holds no address into the application.
void SetData(int32_t id, const void* value, uint32_t size) {
    FrameParamBlock().SetValue(id, reinterpret_cast<uintptr_t>(value), size);
}

// Makes the client halves of one networked entity kind through the class's Create.
template <typename T>
class ClassFactory : public EntityFactory {
public:
    explicit ClassFactory(MessageId typeId) : EntityFactory(typeId) {}
    // Each call makes a fresh client receiver of T for the dispatcher.
    MessageReceiver* Create() override { return T::Create(); }
};

// The point (0, 0, 2) turned by the conjugate of the light's orientation.
Vec3 LightDirection(const Quaternion& orientation) {
    // With the identity orientation the result is (0, 0, 2).
    return Matrix4::FromQuaternion(orientation.Conjugate()).RotateVector({0.0f, 0.0f, 2.0f});
}

// -1 / extent, or 0 for a world without extent on that axis.
float NegativeInverse(float extent) {
    // For example, an extent of 200 gives -0.005.
    return extent != 0.0f ? -1.0f / extent : 0.0f;
}

// Rows (up x look, up, look) of a cube face's basis.
Matrix4 FaceBasis(const Vec3& look, const Vec3& up) {
    // For look (0, 0, 1) and up (0, 1, 0), right comes out as (1, 0, 0).
    const Vec3 right = Vec3::Cross(up, look);
    // Only the upper 3x3 is overwritten, so the fourth row and column stay as in the identity.
    Matrix4 m = Matrix4::Identity();
    const Vec3 rows[3] = {right, up, look};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

}  // namespace

ClientApp* TheClientApp() {
    return theClientApp;
}

void ClientApp::ToggleVisibilityFreeze() {
    visibilityFrozen = visibilityFrozen ? 0 : 1;
}

bool ClientApp::VisibilityFrozen() {
    return visibilityFrozen != 0;
}

// The damage table and explosion types are filled before any factory can make an entity that uses
// them. The host, the network link and the listeners are all set up here, so the login answer can
// reach EnterGame.
ClientApp::ClientApp(Video* video, uint16_t port) : video_(video), port_(port) {
    name = "ClientApp";
    FillDamageTable();
    LoadExplosionTypes(nullptr);
    game_.RegisterFactory(std::make_unique<ClassFactory<zvRocket_C>>(kTypeRocket));
    game_.RegisterFactory(std::make_unique<ClassFactory<zvExplosion_C>>(kTypeExplosion));
    game_.RegisterFactory(std::make_unique<ClassFactory<zvEnemyFighter_C>>(kTypeEnemyFighter));
    CreateClientEffects(game_.Dispatcher(), video_);
    RegisterClientCommands(*this);
    // The camera commands edit the presets of the local player's chopper type, in the camera's mode.
    SetCameraEditSource([](ClientApp& app) {
        CameraEditTarget target;
        zvBaseMission_C* mission = app.Mission();
        // Without a mission or a local chopper, the target's type stays at its default.
        if (zvChopper_C* chopper = mission != nullptr ? mission->LocalChopper() : nullptr) target.type = chopper->Type();
        target.mode = app.EntityCamera().Mode();
        return target;
    });
    game_.SetHost(this);
    game_.RegisterFactory(MakeBombFactory());
    game_.RegisterFactory(MakePickupFactory());
    // Enemy aircraft carry the client chain gun: it fires the tracers of their volleys.
    SetEnemyClientGunMaker([](uint32_t owner, const std::vector<Vec3>& barrels) -> MessageReceiver* {
        // Each call makes a new gun and hands it to the caller; every barrel position passed in is
        // added in order.
        auto* gun = new zvChainGun_C(owner, 1);
        for (const Vec3& barrel : barrels) gun->AddBarrel(barrel);
        return gun;
    });
    // The network client is attached before Connect, so the connection has a link to send through.
    game_.Dispatcher().Attach(&net_);
    game_.Connect(kLocalHost, port_);
    // Each filter list passes on only its one message id; HandleInputStep and Step broadcast
    // through them.
    inputList_.AddMessageId(zvUserInput);
    updateList_.AddMessageId(zvUpdate);
    game_.Dispatcher().AddListener(&inputList_);
    game_.Dispatcher().AddListener(&updateList_);
    // The ids and textures must exist before the first frame sets matrices or draws.
    DeclareSharedParams();
    flags |= kUpdateWhileCovered;
    camera_.SetMain(true);
    // Holds until the first Step reads the option.
    camera_.SetViewDistance(kDefaultViewDistance);
    theClientApp = this;
}

ClientApp::~ClientApp() {
    // Disconnecting first stops new network traffic from reaching receivers that are about to be
    // deleted.
    game_.Disconnect();
    ClientNetDispatcher& dispatcher = game_.Dispatcher();
    // Pending deletions are carried out first, so the list taken next holds only receivers that
    // still exist.
    dispatcher.DeletePending();
    ForgetClientEffects();
    ForgetClientExplosionAssets();
    // Everything the world and the server filed goes; the world last, since entities point to it.
    std::vector<MessageReceiver*> left = dispatcher.Receivers();
    for (MessageReceiver* receiver : left) {
        // game_ and camera_ are members, world_ is deleted separately afterwards, and the server
        // proxy is skipped, so each of these is left out of the loop.
        if (receiver != &game_ && receiver != static_cast<MessageReceiver*>(world_) &&
            receiver != static_cast<MessageReceiver*>(&camera_) && receiver != game_.ServerProxy()) {
            delete receiver;
        }
    }
    // The camera is a member: it leaves the dispatcher while the listeners it tells still exist.
    if (camera_.Owner() != nullptr) dispatcher.Unregister(&camera_);
    delete world_;
    world_ = nullptr;
    // The scene goes after the world it was built over.
    scene_.reset();
    // Runs last, after the scene and world, so nothing still drawing refers to the textures it
    // deletes.
    ReleaseSharedParams();
    if (theClientApp == this) theClientApp = nullptr;
}

void ClientApp::DeclareSharedParams() {
    ParamBlock& block = FrameParamBlock();
    worldId_ = block.Add("World", kParamMatrix, true);
    viewId_ = block.Add("View", kParamMatrix, true);
    projId_ = block.Add("Proj", kParamMatrix, true);
    textureIds_[0] = block.Add("ShadowTex", kParamTexture, true);
    textureIds_[1] = block.Add("DirtTex", kParamTexture, true);
    textureIds_[2] = block.Add("ShininessTex", kParamTexture, false);
    textureIds_[3] = block.Add("ReflectionTex", kParamTexture, true);
    // Without a video object all four textures stay null, and the block receives null textures.
    if (video_ != nullptr) {
        sharedTextures_[0] = video_->GetTexture("Shadow.ZVT");
        sharedTextures_[1] = video_->GetTexture("Shiny.ZVT");
        sharedTextures_[2] = video_->GetTexture("Detail.ZVT");
        TextureDesc desc{kReflectionFormat, kTextureCube, kReflectionSize, kReflectionSize,
                         kReflectionSize, kReflectionSize, 1, 0, 1, 0};
        reflection_ = video_->CreateTexture(desc);
    }
    // Textures map by name: ShadowTex gets Shadow.ZVT, DirtTex gets Detail.ZVT and ShininessTex
    // gets Shiny.ZVT.
    block.SetTexture(textureIds_[0], sharedTextures_[0]);
    block.SetTexture(textureIds_[1], sharedTextures_[2]);
    block.SetTexture(textureIds_[2], sharedTextures_[1]);
    block.SetTexture(textureIds_[3], reflection_);
    // worldMatrix_ is a member, so the block can keep its address for the application's lifetime.
    worldMatrix_ = Matrix4::Identity();
    block.SetMatrix(worldId_, &worldMatrix_);
}

// The block outlives this application: nothing in it may point here afterwards.
void ClientApp::ReleaseSharedParams() {
    ParamBlock& block = FrameParamBlock();
    // The matrix and texture ids point at members or at textures deleted below, so they are zeroed
    // first.
    for (int32_t id : {worldId_, viewId_, projId_, textureIds_[0], textureIds_[1], textureIds_[2], textureIds_[3]}) {
        block.SetValue(id, 0, 0);
    }
    const FrameParamIds& ids = FrameIds();
    // The light ids point into values_. Fog, extents and timer are set with SetFloat and are not
    // cleared here.
    for (int32_t id : {ids.lightDir, ids.lightDirs[0], ids.lightDirs[1], ids.lightDirs[2], ids.lightDiffuse,
                       ids.lightDiffuses[0], ids.lightDiffuses[1], ids.lightDiffuses[2], ids.lightSpecular,
                       ids.lightSpeculars[0], ids.lightSpeculars[1], ids.lightAmbient, ids.half}) {
        block.SetValue(id, 0, 0);
    }
    // Each pointer is nulled after deletion, so the array never holds a dangling texture.
    for (Texture*& texture : sharedTextures_) {
        delete texture;
        texture = nullptr;
    }
    delete reflection_;
    reflection_ = nullptr;
}

// The mission handle is ignored; the mission always goes to kClientMissionHandle.
void ClientApp::EnterGame(uint32_t, const SharedName& worldFile, uint32_t missionKind, uint32_t firstBuildingHandle) {
    ClientNetDispatcher& dispatcher = game_.Dispatcher();
    // The world is built only at the first login; after a Restart the same world, scene and camera
    // are kept and only a new mission is made.
    if (!worldLoaded_) {
        world_ = new zvWorld_C();
        // The next building handle is set before Load, and the world is filed with a new handle
        // before loading.
        world_->SetNextBuildingHandle(firstBuildingHandle);
        world_->SetParent(&FrameParamBlock());
        dispatcher.AddWithNewHandle(world_);
        world_->Load(video_, worldFile);
        scene_ = std::make_unique<VisScene>();
        // The quadtree covers the loaded world's box to depth 7, so the world must be loaded
        // before this line.
        scene_->Build(world_->Box().centre, world_->Box().halfExtents, kQuadtreeDepth);
        dispatcher.AddListener(scene_.get());
        // The camera joins the dispatcher only now, so the destructor unregisters it only if it
        // has an owner.
        dispatcher.AddWithNewHandle(&camera_);
        worldLoaded_ = 1;
    }
    // Kind 1 is the deathmatch, kind 2 the score mission; any other plays with the base mission.
    if (missionKind == zvScoreMission_C::kKind) {
        mission_ = new zvScoreMission_C(&dispatcher);
    } else if (missionKind == zvDMMission_C::kKind) {
        mission_ = new zvDMMission_C(&dispatcher);
    } else {
        mission_ = new zvBaseMission_C();
    }
    mission_->SetOwnerApp(this);
    // The mission gets its owner before it is filed, and its camera before it joins.
    dispatcher.Add(mission_, kClientMissionHandle);
    mission_->SetCamera(&camera_);
    mission_->Join(&dispatcher);
    // From here on input, rendering and the reflection map run, and WatchLogin stops watching.
    loggedIn_ = 1;
}

void ClientApp::Restart() {
    ClientNetDispatcher& dispatcher = game_.Dispatcher();
    // Every receiver hears the end message; the deletion pass right after removes those that asked
    // to go.
    DummyPayload end{};
    dispatcher.Broadcast(zvEndGameMessage, &end, sizeof(end), 0);
    dispatcher.DeletePending();
    // The mission is destroyed and flushed in a second pass, freeing its fixed handle for the next
    // EnterGame.
    if (mission_ != nullptr) {
        mission_->Destroy();
        dispatcher.DeletePending();
        mission_ = nullptr;
    }
    // The same host, link and connect sequence as the constructor starts a new login.
    game_.SetHost(this);
    dispatcher.Attach(&net_);
    game_.Connect(kLocalHost, port_);
}

void ClientApp::HandleInput() {
    HandleInputStep(Engine().FrameTime());
}

void ClientApp::HandleInputStep(float frameTime) {
    // Before login nothing is read, so keys pressed meanwhile have no effect.
    if (!loggedIn_) return;
    Input* input = ActiveInput();
    if (input != nullptr && input->WasPressed(kKeyScrollLock)) hud_ = hud_ ? 0 : 1;
    // Esc opens the main menu at once, fully shown; its resume item brings the game back.
    if (input != nullptr && input->WasPressed(kKeyEscape) && FrontEnd().mainMenu != nullptr) {
        if (MLP* menu = FrontEnd().mainMenu()) Engine().PushMLP(menu, false);
    }
    // The frame time is the payload of zvUserInput, sent as a single float.
    float t = frameTime;
    if (camera_.Mode() == kCameraModeFree) MoveFreeCamera(t);
    // The preset editor runs after the free camera, so both can act on the same frame.
    if (CameraPreset* preset = EditedPreset(); preset != nullptr && input != nullptr) {
        EditCameraPreset(*preset, preset == &camera_.OwnPreset(), *input, t);
    }
    inputList_.Broadcast(zvUserInput, &t, sizeof(t), 0);
}

// The own-preset modes are checked before cameraEdit_, so in modes 10 and 11 the own preset is
// edited even without camera-edit mode. For example, mode 5 with edit on gives the type's preset,
// while mode 9 gives null.
CameraPreset* ClientApp::EditedPreset() {
    const int32_t mode = camera_.Mode();
    if (mode == kCameraModeOwnEntityFrame || mode == kCameraModeOwnWorldFrame) return &camera_.OwnPreset();
    if (!cameraEdit_ || mode < 0 || mode > kLastEditedTypePreset) return nullptr;
    return ChopperTypePreset(*this);
}

void ClientApp::EditCameraPreset(CameraPreset& preset, bool ownPreset, Input& input, float t) {
    const float* mouse = input.GetMouseMovement();
    // Kept so that a rejected turn can be undone in one step.
    const Quaternion kept = preset.rotation;
    // Q holds the turn about the vertical, W the tilt, so the other can be set alone.
    if (!input.IsDown(kKeyQ)) preset.rotation.RotateAxisAngle({0.0f, 1.0f, 0.0f}, mouse[0] * -kPresetTurn);
    if (!input.IsDown(kKeyW)) preset.rotation.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, mouse[1] * -kPresetTurn);
    // A rejected turn undoes both the turn about the vertical and the tilt of this frame, not just
    // the one that broke the limit.
    if (ownPreset) {
        // The camera's own preset never turns upside down nor looks far below the horizon.
        const Matrix4 turned = Matrix4::FromQuaternion(preset.rotation);
        if (turned.RotateVector({0.0f, 1.0f, 0.0f}).y < 0.0f ||
            turned.RotateVector({0.0f, 0.0f, 1.0f}).y < kOwnPresetLowestLook) {
            preset.rotation = kept;
        }
    }
    // The wheel's movement is scaled by the frame time. For example, a wheel value of 120 at t =
    // 0.02 adds 2.4.
    preset.distance += mouse[2] * t;
    // For example, a distance that reaches 35 is put back to 30, and 2 is put back to 4.
    if (ownPreset) preset.distance = std::clamp(preset.distance, kOwnPresetNearest, kOwnPresetFarthest);
    const struct {
        int key;
        Vec3 direction;
    } moves[] = {{kKeyPad4, {-1.0f, 0.0f, 0.0f}}, {kKeyPad6, {1.0f, 0.0f, 0.0f}},  {kKeyPageUp, {0.0f, 1.0f, 0.0f}},
                 {kKeyPageDown, {0.0f, -1.0f, 0.0f}}, {kKeyPad8, {0.0f, 0.0f, 1.0f}}, {kKeyPad2, {0.0f, 0.0f, -1.0f}}};
    // Opposite keys held together cancel each other out, since each adds its own step.
    for (const auto& move : moves) {
        if (input.IsDown(move.key)) {
            preset.offset = Vec3::Add(preset.offset, Vec3::Scale(move.direction, kPresetOffsetSpeed * t));
        }
    }
}

void ClientApp::OnActivate() {
    if (FrontEnd().enterGameMode != nullptr) FrontEnd().enterGameMode();
}

void ClientApp::OnDeactivate() {
    if (FrontEnd().enterMenuMode != nullptr) FrontEnd().enterMenuMode();
}

void ClientApp::MoveFreeCamera(float t) {
    Input* input = ActiveInput();
    if (input == nullptr) return;
    const float* mouse = input->GetMouseMovement();
    // The turns here carry no minus sign, unlike in the preset editor, so the mouse turns the two
    // the opposite way round.
    camera_.orientation.RotateAxisAngle({0.0f, 1.0f, 0.0f}, mouse[0] * kFreeCameraTurn);
    camera_.orientation.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, mouse[1] * kFreeCameraTurn);
    const float speed = input->IsDown(kKeyLeftShift) ? kFreeCameraFast : kFreeCameraSpeed;
    const Matrix4 axes = Matrix4::FromQuaternion(camera_.orientation);
    // The matrix rows serve as the camera's axes: row 2 is forward and row 0 is right, while up
    // stays the world's vertical.
    const Vec3 forward{axes.m[2][0], axes.m[2][1], axes.m[2][2]};
    const Vec3 right{axes.m[0][0], axes.m[0][1], axes.m[0][2]};
    const Vec3 up{0.0f, 1.0f, 0.0f};
    const struct {
        int key;
        Vec3 direction;
        float sign;
    } moves[] = {{kKeyW, forward, 1.0f}, {kKeyS, forward, -1.0f}, {kKeyA, right, -1.0f},
                 {kKeyD, right, 1.0f},   {kKeyPad1, up, 1.0f},    {kKeyPad0, up, -1.0f}};
    for (const auto& move : moves) {
        if (input->IsDown(move.key)) {
            // For example, holding W and Left Shift at t = 0.02 moves the camera 2500 * 0.02 = 50
            // lengths forward.
            camera_.position = Vec3::Add(camera_.position, Vec3::Scale(move.direction, move.sign * t * speed));
        }
    }
    // Update rebuilds the camera's matrices from the new position and orientation.
    camera_.Update();
}

void ClientApp::Update() {
    Step(Engine().FrameTime());
    WatchLogin();
}

void ClientApp::WatchLogin() {
    // Only the current MLP, still logged out after kLoginWait seconds of activity, gives up.
    if (loggedIn_ || Engine().CurrentMLP() != this || timeActive < kLoginWait) return;
    if (FrontEnd().abandonGame == nullptr) return;
    // snprintf cuts the message to fit the 128 bytes.
    char reason[128];
    std::snprintf(
        reason, sizeof reason,
        "The game could not start: no login answer from the game server on port %u within %g seconds",
        static_cast<unsigned>(port_), static_cast<double>(kLoginWait));
    FrontEnd().abandonGame(reason);
}

void ClientApp::Step(float frameTime) {
    // Deletions asked for last frame are carried out before the network can deliver messages to
    // those receivers.
    game_.Dispatcher().DeletePending();
    // The network update may deliver the login answer and so call EnterGame within this step.
    net_.Update(frameTime);
    // The option is read as a percentage each frame, so a change applies at once.
    const auto option = static_cast<float>(ViewDistanceOption().value.AsInt());
    camera_.SetViewDistance(option * 0.01f * kViewDistanceRange + kViewDistanceBase);
    updateList_.Broadcast(zvUpdate, &frameTime, sizeof(frameTime), 0);
    // During the first five seconds of activity the whole cube is redrawn every frame, following
    // the camera's orientation.
    if (loggedIn_ && timeActive < kReflectionSeconds) RenderReflectionMap();
}

void ClientApp::RenderReflectionMap() {
    // Without a video object, a reflection texture, a world or a sky, nothing is drawn.
    if (video_ == nullptr || reflection_ == nullptr || world_ == nullptr || world_->Sky() == nullptr) return;
    // Each pair is a face's look direction and up direction, in cube-face order.
    static const Vec3 kFaces[6][2] = {{{-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
                                      {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
    // halfTurn negates the y and z axes.
    Matrix4 halfTurn = Matrix4::Identity();
    halfTurn.m[1][1] = -1.0f;
    halfTurn.m[2][2] = -1.0f;
    const Matrix4 orientation = Matrix4::FromQuaternion(camera_.orientation);
    // Each face of the cube is a target of its own; without them nothing is drawn (never onto the
    // back buffer).
    auto* cube = dynamic_cast<CubeTextureHandle*>(reflection_);
    if (cube == nullptr) return;
    for (uint32_t faceIndex = 0; faceIndex < 6; ++faceIndex) {
        const auto& face = kFaces[faceIndex];
        Texture* faceTarget = cube->GetFace(faceIndex);
        // A missing face stops the loop, so later faces keep their old contents.
        if (faceTarget == nullptr) break;
        video_->SetRenderTarget(faceTarget);
        Camera faceCamera;
        // A 90-degree field of view per face makes the six faces together cover all directions.
        faceCamera.SetFov(3.14159265f * 0.5f);
        const int32_t viewport[4] = {0, 0, static_cast<int32_t>(kReflectionSize), static_cast<int32_t>(kReflectionSize)};
        faceCamera.SetViewport(viewport);
        faceCamera.SetNearPlane(1.0f);
        const Matrix4 rotation =
            Matrix4::Multiply(Matrix4::Multiply(orientation, halfTurn), FaceBasis(face[0], face[1]));
        faceCamera.orientation = Quaternion::FromMatrix(rotation);
        faceCamera.Update();
        // The matrices are transposed before they are stored, as SetViewMatrices also does.
        viewMatrix_ = faceCamera.view.Transpose();
        projMatrix_ = faceCamera.projection.Transpose();
        FrameParamBlock().SetMatrix(viewId_, &viewMatrix_);
        FrameParamBlock().SetMatrix(projId_, &projMatrix_);
        video_->BeginScene();
        video_->Clear(kClearAll, ColorRGBA{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
            // Each pass draws one layer, with the mask holding just that layer's bit.
            RenderInfo info{&faceCamera, layer, 1u << layer};
            world_->Sky()->HandleMessage(zvRender, &info, sizeof(info), 0);
        }
        video_->EndScene();
    }
    // Drawing goes back to the back buffer.
    video_->SetRenderTarget(nullptr);
}

void ClientApp::Render() {
    // Before login, or without video, the frame is not drawn at all.
    if (!loggedIn_ || video_ == nullptr) return;
    const float rect[4] = {0.0f, 0.0f, static_cast<float>(video_->BackBufferWidth()),
                           static_cast<float>(video_->BackBufferHeight())};
    // The shared block gives the video's line shapes the matrices of the view.
    video_->SetViewport(&FrameParamBlock(), rect, 0.0f, 1.0f);
    // The main view draws all 32 layers.
    RenderView(&camera_, 0, kLayerCount);
    if (cameraEdit_) {
        // A view drawn inside this one (the missile view) may have left its own matrices.
        SetViewMatrices(camera_);
        const Vec3& look = camera_.LookPoint();
        // A white line one unit high, drawn upward from the look point.
        video_->DrawLine(look, {look.x, look.y + kLookMarkerHeight, look.z}, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f});
    }
}

void ClientApp::SetViewMatrices(const Camera& camera) {
    ParamBlock& block = FrameParamBlock();
    worldMatrix_ = Matrix4::Identity();
    viewMatrix_ = camera.view.Transpose();
    projMatrix_ = camera.projection.Transpose();
    block.SetMatrix(worldId_, &worldMatrix_);
    block.SetMatrix(viewId_, &viewMatrix_);
    block.SetMatrix(projId_, &projMatrix_);
}

void ClientApp::RenderView(Camera* camera, uint32_t firstLayer, uint32_t layerCount) {
    // Only the main view reads the freeze key and moves the shader timer; a second pass in the same
    // frame (the missile view) must neither toggle the freeze again nor run the timer twice as fast.
    const bool mainView = camera == static_cast<Camera*>(&camera_);
    // The shader values read the camera's view distance before the camera is updated and its
    // matrices set.
    SetFrameShaderParams(camera, mainView);
    camera->Update();
    SetViewMatrices(*camera);
    // The view is cleared to a light grey before the scene is drawn.
    if (video_ != nullptr) video_->Clear(kClearAll, ColorRGBA{0.75f, 0.75f, 0.75f, 1.0f}, 1.0f, 0);

    Input* input = ActiveInput();
    // Q also holds the preset editor's turn, so pressing it in camera-edit mode flips the freeze
    // too.
    if (mainView && input != nullptr && input->WasPressed(kKeyQ)) ToggleVisibilityFreeze();
    if (scene_ == nullptr) return;
    // The mask has every bit set, so visibility is gathered for all layers.
    if (!visibilityFrozen) scene_->Collect(camera, 0xFFFFFFFFu);
    // Layers are capped at 32. For example, first 30 and count 5 draw only layers 30 and 31.
    for (uint32_t layer = firstLayer; layer < firstLayer + layerCount && layer < kLayerCount; ++layer) {
        scene_->Render(camera, layer);
    }
}

void ClientApp::SetFrameShaderParams(Camera* camera, bool advanceTimer) {
    const FrameParamIds& ids = FrameIds();
    const float d = camera->ViewDistance();
    // Fog uses squared distances. For example, d = 4000 gives a near of 9,000,000, a far of
    // 16,000,000 and an inverse range of 1/7,000,000.
    values_.fogNear = (0.75f * d) * (0.75f * d);
    values_.fogFar = d * d;
    const float fogRange = values_.fogFar - values_.fogNear;
    values_.invFogRange = fogRange != 0.0f ? 1.0f / fogRange : 0.0f;

    // Without a world, a default box is used for the extents.
    const WorldBox box = world_ != nullptr ? world_->Box() : WorldBox{};
    values_.minX = box.centre.x - box.halfExtents.x;
    values_.minZ = box.centre.z - box.halfExtents.z;
    values_.maxX = box.centre.x + box.halfExtents.x;
    values_.maxZ = box.centre.z + box.halfExtents.z;
    // A world without extent on an axis gets 0 rather than a division by zero.
    values_.invExtentsX = NegativeInverse(values_.maxX - values_.minX);
    values_.invExtentsZ = NegativeInverse(values_.maxZ - values_.minZ);

    // Ambient is reset each call because the loop below adds each light's share to it.
    values_.ambient[0] = values_.ambient[1] = values_.ambient[2] = 0.0f;
    values_.ambient[3] = 1.0f;
    if (advanceTimer) timer_ += Engine().FrameTime();

    // Without a world or sky, three default lights are used in their place.
    SkyLight defaults[3] = {DefaultSkyLight(), DefaultSkyLight(), DefaultSkyLight()};
    const SkyLight* lights = world_ != nullptr && world_->Sky() != nullptr ? world_->Sky()->Lights() : defaults;
    for (int i = 0; i < 3; ++i) {
        const SkyLight& light = lights[i];
        values_.lightDir[i] = LightDirection(light.orientation);
        // Intensity is capped at 1 from above only.
        const float f = std::min(light.intensity, 1.0f);
        for (int c = 0; c < 4; ++c) {
            values_.ambient[c] += f * light.ambient[c];
            values_.diffuse[i][c] = f * light.diffuse[c];
            values_.specular[i][c] = f * light.specular[c];
        }
    }

    ParamBlock& block = FrameParamBlock();
    block.SetFloat(ids.fogNear, values_.fogNear);
    block.SetFloat(ids.fogFar, values_.fogFar);
    block.SetFloat(ids.invFogRange, values_.invFogRange);
    block.SetFloat(ids.minX, values_.minX);
    block.SetFloat(ids.minZ, values_.minZ);
    block.SetFloat(ids.invExtentsX, values_.invExtentsX);
    block.SetFloat(ids.invExtentsZ, values_.invExtentsZ);
    // The plain LightDir, LightDiffuse and LightSpecular entries carry the first light.
    SetData(ids.lightDir, &values_.lightDir[0], sizeof(Vec3));
    for (int i = 0; i < 3; ++i) SetData(ids.lightDirs[i], &values_.lightDir[i], sizeof(Vec3));
    SetData(ids.lightAmbient, values_.ambient, sizeof(values_.ambient));
    SetData(ids.lightDiffuse, values_.diffuse[0], sizeof(values_.diffuse[0]));
    for (int i = 0; i < 3; ++i) SetData(ids.lightDiffuses[i], values_.diffuse[i], sizeof(values_.diffuse[i]));
    SetData(ids.lightSpecular, values_.specular[0], sizeof(values_.specular[0]));
    SetData(ids.lightSpeculars[0], values_.specular[1], sizeof(values_.specular[1]));
    SetData(ids.lightSpeculars[1], values_.specular[2], sizeof(values_.specular[2]));
    // half keeps the constant -0.5 it starts with, since nothing here changes it.
    SetData(ids.half, values_.half, sizeof(values_.half));
    block.SetFloat(ids.timer, timer_);
}
