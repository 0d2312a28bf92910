// The in-game HUD of the client mission: the weapon panel with the two launchers' ammunition, the
// lives, the radar in the bottom-right corner with its rotating sweep, the small picture from the
// player's newest missile, the health and gun-heat bars, and for the score mission its score panel
// and radar markers. The client mission owns one, feeds it the local chopper's state each frame and
// asks it to draw in the last render layer. All positions are screen pixels relative to the corner
// the sprite renderer's anchor flags select.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "render/Camera.h"

class Font;
class Shader;
class SpriteRenderer;
class Texture;
class Video;

struct HudPoint {
    float x;
    float y;
};

// What the HUD shows of the local chopper in one frame.
struct HudStatus {
    uint32_t rockets = 0;   // launcher 0
    uint32_t missiles = 0;  // launcher 1
    int32_t lives = 0;
    float health = 0.0f;    // 0 to 1
    float gunHeat = 0.0f;   // 0 to 1
    bool missileView = false;  // a missile of the player flies: its picture is shown
};

class Hud {
public:
    static constexpr int32_t kMissileViewSize = 128;
    // Seconds between two pictures of the missile view.
    static constexpr float kMissileViewInterval = 0.1f;
    // World lengths from the radar's centre to its edge.
    static constexpr float kRadarScale = 0.0002f;

    // Loads the textures, shaders and fonts and makes the missile view's target; with no video
    // the HUD holds nothing and draws nothing.
    explicit Hud(Video* video);
    ~Hud();
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // The radar's centre on a screen of the size, for a radar frame of w × h texels.
    static HudPoint RadarCentre(float screenWidth, float screenHeight, float radarWidth, float radarHeight);
    // The flat heading of the camera's forward axis; a camera looking straight up or down takes its
    // up axis (flattened) instead, so no zero vector is ever normalised.
    static Vec3 RadarHeading(const Quaternion& cameraOrientation);
    // Maps a world point onto the radar, the camera's heading pointing up; points farther than
    // range (in three dimensions) are pulled in to that distance.
    static HudPoint RadarPoint(const Vec3& point, float range, const Vec3& cameraPosition,
                               const Quaternion& cameraOrientation, float screenWidth, float screenHeight,
                               float radarWidth, float radarHeight);
    // The same on this HUD's screen and radar frame.
    HudPoint RadarPoint(const Vec3& point, float range, const Camera& camera) const;

    // Turns the sweep (2 radians a second, clockwise on the screen).
    void Advance(float dt);
    float SweepAngle() const { return sweepAngle_; }

    // Draws the HUD; overlay runs between the radar frame and its sweep (the mission's markers).
    void Draw(SpriteRenderer& sprites, const HudStatus& status, const std::function<void()>& overlay);

    // The score mission's panel in the top-right corner: best score, points, level and quota.
    void DrawScorePanel(SpriteRenderer& sprites, int32_t best, int32_t points, int32_t level, int32_t quota);
    // How far from the right edge the quota text ends: 80 pixels, or further left when the level
    // text beside it (ending 10 from the edge) is too wide to leave a gap.
    static float QuotaRightMargin(float levelTextWidth);
    // The score mission's radar markers: the start point (kept inside the radar) and each enemy.
    void DrawScoreMarkers(SpriteRenderer& sprites, const Camera& camera, const Vec3& startPoint,
                          const std::vector<Vec3>& enemies);
    // Loads the score mission's marker textures (the base mission does without them).
    void LoadScoreTextures();

    // Counts the missile view's timer down by the frame time; true when a new picture is due, which
    // sets the timer to the interval again.
    bool MissileViewDue(float frameTime);
    // Draws the scene into the missile view: render(camera) draws the layers through the missile
    // camera placed at the missile's pose.
    void RenderMissileView(const Vec3& missilePosition, const Quaternion& missileOrientation,
                           const std::function<void(Camera*)>& render);
    Camera& MissileCamera() { return missileCamera_; }

    Texture* RadarTexture() const { return textures_[kRadar]; }
    Font* SmallFont() const { return fonts_[2]; }
    Font* MediumFont() const { return fonts_[1]; }
    Font* LargeFont() const { return fonts_[0]; }

private:
    enum TextureIndex {
        kRadar,
        kRadarSearch,
        kCam,
        kScore,
        kWeapons,
        kEnergyHeat,
        kHealth,
        kGunHeat,
        kLife,
        kMapMask,
        kTarget,
        kEnemy,
        kTextureCount
    };

    float RadarWidth() const;
    float RadarHeight() const;
    void DrawBar(SpriteRenderer& sprites, Texture* texture, float fraction, float x);

    Video* video_ = nullptr;
    Texture* textures_[kTextureCount] = {};
    Shader* bwShader_ = nullptr;
    Shader* maskShader_ = nullptr;
    Shader* mapShader_ = nullptr;
    Font* fonts_[3] = {};  // large, medium, small
    Texture* missileView_ = nullptr;
    Camera missileCamera_;
    float sweepAngle_ = 0.0f;
    float missileViewTimer_ = 0.0f;
};
