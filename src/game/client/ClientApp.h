// The client application: the main-loop process the player sees during a game. It owns the
// connection to the server application, the client session with its dispatcher, the client world
// (loaded at the first login and kept for later games), the visibility scene, the view camera,
// the reflection cube map and the shader values every drawn object shares through the per-frame
// parameter block.
//
// Each engine frame: HandleInput (HUD switch, Esc, the free camera, the camera-preset editor,
// zvUserInput to the input list), Update (pending deletions, the network, the camera's view
// distance from the view-distance option, zvUpdate to the update list, the reflection map during
// the first five seconds of activity) and Render (shared parameters, visibility, layers 0 to 31,
// the look point's marker while camera-edit mode is on).
// Nothing is handled or drawn until the server's login answer has arrived.
#pragma once

#include <cstdint>
#include <memory>

#include "core/EntityDispatcher.h"
#include "engine/MLP.h"
#include "game/camera/zvEntityCamera.h"
#include "game/session/SessionHost.h"
#include "game/session/zvClientGame.h"
#include "net/NetClient.h"

class Input;
class Texture;
class Video;
class VisScene;
class zvBaseMission_C;
class zvWorld_C;

inline constexpr uint16_t kClientGamePort = 1413;

class ClientApp : public MLP, public ClientSessionHost {
public:
    // Seconds as the current MLP without a login answer after which the game is given up.
    static constexpr float kLoginWait = 10.0f;

    // Connects to the server on this machine at once (tests pass the port of their own server);
    // a failed connection leaves the application logged out, showing nothing, until WatchLogin
    // gives the game up.
    explicit ClientApp(Video* video, uint16_t port = kClientGamePort);
    ~ClientApp() override;

    void HandleInput() override;
    // One input step with the given frame time (HandleInput uses the engine's).
    void HandleInputStep(float frameTime);
    void Update() override;
    void Render() override;
    // Game mode while current (game sounds, the chosen display mode, the settings saved); menu
    // mode again when it stops being current.
    void OnActivate() override;
    void OnDeactivate() override;

    // One update with the given frame time (Update uses the engine's).
    void Step(float frameTime);

    // The login answer: loads the world at the first login and builds the scene over its box.
    void EnterGame(uint32_t missionHandle, const SharedName& worldFile, uint32_t missionKind,
                   uint32_t firstBuildingHandle) override;
    // A new game on this application: everything hears zvEndGameMessage, the mission goes, and
    // the client logs in again. The world stays loaded.
    void Restart();

    // Fills the per-frame block for one view of the camera; the shader timer moves by the frame
    // time only when advanceTimer is set (once a frame, by the main view).
    void SetFrameShaderParams(Camera* camera, bool advanceTimer = true);
    // Draws one view: shared parameters, visibility (unless frozen), layers first .. first+count-1.
    // Only the view of the application's own camera reads the freeze key and moves the timer.
    void RenderView(Camera* camera, uint32_t firstLayer, uint32_t layerCount);
    // Draws the sky into the six faces of the reflection map, seen from the origin.
    void RenderReflectionMap();

    // Inverts the debug freeze of the visible set (the Q key).
    static void ToggleVisibilityFreeze();
    static bool VisibilityFrozen();

    zvClientGame& Game() { return game_; }
    NetClient& Net() { return net_; }
    zvWorld_C* World() const { return world_; }
    VisScene* Scene() const { return scene_.get(); }
    Camera& ViewCamera() { return camera_; }
    zvEntityCamera& EntityCamera() { return camera_; }
    // The mission of the current game, null before the first login.
    zvBaseMission_C* Mission() const { return mission_; }
    // Camera-edit mode: the mouse and keys edit the viewed camera preset instead of flying.
    bool CameraEdit() const { return cameraEdit_ != 0; }
    void SetCameraEdit(bool on) { cameraEdit_ = on ? 1 : 0; }
    Texture* ReflectionMap() const { return reflection_; }
    bool IsLoggedIn() const { return loggedIn_ != 0; }
    bool IsWorldLoaded() const { return worldLoaded_ != 0; }
    bool HudShown() const { return hud_ != 0; }
    uint16_t Port() const { return port_; }
    float Timer() const { return timer_; }

    // The per-frame values last set, as the shaders read them.
    struct FrameValues {
        float fogNear = 0.0f;
        float fogFar = 0.0f;
        float invFogRange = 0.0f;
        float minX = 0.0f;
        float minZ = 0.0f;
        float maxX = 0.0f;
        float maxZ = 0.0f;
        float invExtentsX = 0.0f;
        float invExtentsZ = 0.0f;
        float half[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
        float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        Vec3 lightDir[3] = {};
        float diffuse[3][4] = {};
        float specular[3][4] = {};
    };
    const FrameValues& Values() const { return values_; }

private:
    // A game whose client is current but not logged in kLoginWait seconds after it became current
    // (the server never answered, or was never reached) is given up through the front end.
    void WatchLogin();
    void DeclareSharedParams();
    // Moves and turns the free camera (mode 13) by the mouse and the flying keys.
    void MoveFreeCamera(float t);
    // The preset the mouse and keys edit this frame, or null: in modes 10 and 11 the camera's own
    // preset; in camera-edit mode and modes 0 to 8 the local chopper type's preset of that number.
    CameraPreset* EditedPreset();
    // Turns the preset by the mouse (not about the vertical while Q is held, not tilted while W
    // is held), changes its distance by the wheel and moves its offset by the keypad and Page Up
    // and Down. The camera's own preset keeps its up axis up, looks at most slightly down and
    // keeps its distance within [4, 30].
    void EditCameraPreset(CameraPreset& preset, bool ownPreset, Input& input, float t);
    void ReleaseSharedParams();
    // "World" = identity, "View" and "Proj" = the camera's matrices, transposed, in the shared block.
    void SetViewMatrices(const Camera& camera);

    Video* video_;
    uint16_t port_;
    NetClient net_;
    // Before the session: they outlive the dispatcher that reports to them.
    ReceiverFilterList inputList_;
    ReceiverFilterList updateList_;
    std::unique_ptr<VisScene> scene_;
    int32_t worldId_ = -1;
    int32_t viewId_ = -1;
    int32_t projId_ = -1;
    int32_t textureIds_[4] = {-1, -1, -1, -1};  // shadow, dirt, shininess, reflection
    Texture* reflection_ = nullptr;
    Texture* sharedTextures_[3] = {};
    zvClientGame game_;
    zvWorld_C* world_ = nullptr;
    zvBaseMission_C* mission_ = nullptr;
    uint8_t loggedIn_ = 0;
    uint8_t worldLoaded_ = 0;
    uint8_t hud_ = 1;
    zvEntityCamera camera_;
    uint8_t cameraEdit_ = 0;
    FrameValues values_;
    float timer_ = 0.0f;
    Matrix4 worldMatrix_{};
    Matrix4 viewMatrix_{};
    Matrix4 projMatrix_{};
};

// The one client application of the process, null while there is none.
ClientApp* TheClientApp();
