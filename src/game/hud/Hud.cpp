/*
 * Draws the HUD as aligned sprites and text, from textures, shaders and fonts loaded in the
 * constructor and deleted in the destructor. Radar positions come from the static RadarCentre,
 * RadarHeading and RadarPoint, which the draw calls reuse with this HUD's screen and radar size.
 * Advance, MissileViewDue and RenderMissileView hold the per-frame state: the sweep angle, and the
 * missile picture's timer and render target. The score mission's textures are loaded separately,
 * and every draw skips a texture or font that is null.
 */
#include "game/hud/Hud.h"

#include <algorithm>
#include <cmath>

#include "core/SharedName.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/SpriteRenderer.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

constexpr uint8_t kTopLeft = kAlignTop | kAlignLeft;
constexpr uint8_t kBottomLeft = kAlignBottom | kAlignLeft;
constexpr uint8_t kTopRight = kAlignTop | kAlignRight;
constexpr uint8_t kBottomRight = kAlignBottom | kAlignRight;
constexpr uint8_t kCentred = kAlignVCenter | kAlignHCenter;

constexpr ColorRGBA kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ColorRGBA kMissileTint{0.0f, 0.752941f, 0.0f, 1.0f};
constexpr float kSweepSpeed = 2.0f;
// The start point's marker stays just inside the radar's edge.
constexpr float kStartMarkerRange = 4950.0f;
// Large enough that enemies are pulled in only beyond ten million units.
constexpr float kEnemyMarkerRange = 1e7f;
// Space kept between the level text and the quota when the level text is wider than usual.
constexpr float kScoreTextGap = 10.0f;

// The order must match TextureIndex; the constructor loads the names before kTarget, and
// LoadScoreTextures loads the last two.
const char* const kTextureNames[] = {"HUD_Radar.ZVT",  "HUD_RadarSearch.ZVT", "HUD_Cam.ZVT",    "HUD_Score.ZVT",
                                     "HUD_Weapons.ZVT", "HUD_EnergyHeat.ZVT", "HUD_Health.ZVT", "HUD_GunHeat.ZVT",
                                     "HUD_Life.ZVT",    "MapMask.ZVT",        "HUD_Target.ZVT", "HUD_Enemy.ZVT"};

RectF WholeImage(const Texture* texture) {
    return {0.0f, 0.0f, texture->GetImageWidth(), texture->GetImageHeight()};
}

float Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

Hud::Hud(Video* video) : video_(video) {
    if (video_ == nullptr) return;
    for (int i = 0; i < kTarget; ++i) textures_[i] = video_->GetTexture(kTextureNames[i]);
    bwShader_ = video_->CreateShader("zvSprite_BW_Alpha.ZVS");
    maskShader_ = video_->CreateShader("zvSprite_MapMask.ZVS");
    mapShader_ = video_->CreateShader("zvSprite_Map.ZVS");
    AddFontFile("Fonts\\HUDFont.TTF");
    const int32_t sizes[3] = {40, 25, 20};
    // The sizes 40, 25 and 20 fill fonts_ as large, medium and small, the order the font getters
    // read.
    for (int i = 0; i < 3; ++i) fonts_[i] = Font::Create(video_, kFontAllSets, "Mekanik LET Plain:", sizes[i], false, 0.0f);
    const auto side = static_cast<uint32_t>(kMissileViewSize);
    // A square render target of kMissileViewSize (128) texels a side, matching the missile
    // camera's viewport.
    missileView_ = video_->CreateTexture(TextureDesc{kPixelA8R8G8B8, kTexture2D, side, side, side, side, 1, 0, 1, 0});
    missileCamera_.SetViewDistance(1000.0f);
    const int32_t viewport[4] = {0, 0, kMissileViewSize, kMissileViewSize};
    missileCamera_.SetViewport(viewport);
}

Hud::~Hud() {
    // Everything the constructor obtained, including the textures from GetTexture, is deleted
    // here; copying is disabled so nothing is deleted twice.
    for (Font*& font : fonts_) delete font;
    delete missileView_;
    delete mapShader_;
    delete maskShader_;
    delete bwShader_;
    for (Texture*& texture : textures_) delete texture;
}

void Hud::LoadScoreTextures() {
    if (video_ == nullptr) return;
    for (int i = kTarget; i <= kEnemy; ++i) {
        if (textures_[i] == nullptr) textures_[i] = video_->GetTexture(kTextureNames[i]);
    }
}

float Hud::RadarWidth() const {
    return textures_[kRadar] != nullptr ? textures_[kRadar]->GetImageWidth() : 0.0f;
}

float Hud::RadarHeight() const {
    return textures_[kRadar] != nullptr ? textures_[kRadar]->GetImageHeight() : 0.0f;
}

HudPoint Hud::RadarCentre(float screenWidth, float screenHeight, float radarWidth, float radarHeight) {
    // The radar sits 4 pixels from the bottom-right corner, with its half size truncated: a
    // 201-texel radar on a 1024 × 768 screen centres at 920, 664.
    return {screenWidth - std::trunc(radarWidth * 0.5f) - 4.0f, screenHeight - std::trunc(radarHeight * 0.5f) - 4.0f};
}

Vec3 Hud::RadarHeading(const Quaternion& cameraOrientation) {
    const Matrix4 axes = Matrix4::FromQuaternion(cameraOrientation);
    // Forward first; straight up or down it has no flat part, and then the up axis points where
    // the camera heads.
    for (int row : {2, 1}) {
        // Only the x and z parts are kept, so a pitched camera still gives a level heading.
        Vec3 flat{axes.m[row][0], 0.0f, axes.m[row][2]};
        if (Length(flat) > 1e-6f) {
            flat.Normalise();
            return flat;
        }
    }
    // Reached only when both axes have a flat length of at most 1e-6.
    return {0.0f, 0.0f, 1.0f};
}

HudPoint Hud::RadarPoint(const Vec3& point, float range, const Vec3& cameraPosition,
                         const Quaternion& cameraOrientation, float screenWidth, float screenHeight,
                         float radarWidth, float radarHeight) {
    const HudPoint centre = RadarCentre(screenWidth, screenHeight, radarWidth, radarHeight);
    const Vec3 heading = RadarHeading(cameraOrientation);
    Matrix4 basis = Matrix4::Identity();
    basis.SetBasisFromDirectionWorldUp(heading);
    const Vec3 right{basis.m[0][0], basis.m[0][1], basis.m[0][2]};

    Vec3 d = Vec3::Sub(point, cameraPosition);
    const float distance = Length(d);
    // The factor comes from the three-dimensional distance but scales only x and z; height never
    // reaches the radar.
    if (distance > range) {
        d.x *= range / distance;
        d.z *= range / distance;
    }
    // A point 5000 units away reaches the radar's edge: on a 200-texel radar, dx 5000 gives a =
    // 100 × 5000 × 0.0002 = 100 pixels, so the start marker's 4950 lands at 99.
    const float a = radarWidth * 0.5f * d.x * kRadarScale;
    const float b = radarHeight * 0.5f * (-d.z * kRadarScale);
    // The offsets a and b are laid along the right and heading axes' x and z parts, turning the
    // map with the camera.
    return {centre.x + a * right.x + b * heading.x, centre.y + a * right.z + b * heading.z};
}

HudPoint Hud::RadarPoint(const Vec3& point, float range, const Camera& camera) const {
    // Without video the screen size is 0, and the radar size is 0 too when its texture is missing.
    const float width = video_ != nullptr ? static_cast<float>(video_->BackBufferWidth()) : 0.0f;
    const float height = video_ != nullptr ? static_cast<float>(video_->BackBufferHeight()) : 0.0f;
    return RadarPoint(point, range, camera.position, camera.orientation, width, height, RadarWidth(), RadarHeight());
}

void Hud::Advance(float dt) {
    // The angle only decreases and is never wrapped; cos and sin take it as it is.
    sweepAngle_ -= kSweepSpeed * dt;
}

void Hud::DrawBar(SpriteRenderer& sprites, Texture* texture, float fraction, float x) {
    if (texture == nullptr) return;
    // Only the left fraction of the image is taken as the source: at 0.5, its left half, placed 4
    // pixels above the bottom edge.
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    const RectF source{0.0f, 0.0f, texture->GetImageWidth() * fraction, texture->GetImageHeight()};
    sprites.DrawImageAligned(texture, source, kBottomLeft, x, -4.0f, kBottomLeft, kWhite, SpriteRenderer::AlphaShader());
}

void Hud::Draw(SpriteRenderer& sprites, const HudStatus& status, const std::function<void()>& overlay) {
    if (video_ == nullptr) return;
    Shader* alpha = SpriteRenderer::AlphaShader();
    const float w = RadarWidth();
    const float h = RadarHeight();
    auto image = [&](TextureIndex index, uint8_t align, float x, float y, uint8_t anchors, Shader* shader) {
        Texture* texture = textures_[index];
        if (texture != nullptr) sprites.DrawImageAligned(texture, WholeImage(texture), align, x, y, anchors, kWhite, shader);
    };

    image(kWeapons, kTopLeft, 4.0f, 4.0f, kTopLeft, alpha);
    Font* small = SmallFont();
    if (small != nullptr) {
        const uint32_t counts[2] = {status.rockets, status.missiles};
        const float rows[2] = {27.0f, 88.0f};
        for (int i = 0; i < 2; ++i) {
            // An empty launcher shows a red 0.
            const SharedName text = counts[i] == 0 ? SharedName("^10") : SharedName::Format("%u", counts[i]);
            sprites.DrawTextAligned(text.CStr(), small, kTopLeft, 56.0f, rows[i], kTopLeft, kWhite, alpha, true);
        }
        const SharedName lives = SharedName::Format("%d x", status.lives);
        sprites.DrawTextAligned(lives.CStr(), small, kTopLeft, 4.0f, 120.0f, kTopLeft, kWhite, alpha, true);
        // The life icon follows the lives text, 12 pixels past its measured width.
        image(kLife, kTopLeft, small->TextWidth(lives.CStr()) + 12.0f, 125.0f, kTopLeft, alpha);
    }

    image(kMapMask, kCentred, -w * 0.5f - 4.0f, -h * 0.5f - 4.0f, kBottomRight, maskShader_);
    image(kRadar, kBottomRight, -4.0f, -4.0f, kBottomRight, alpha);
    if (overlay) overlay();
    if (Texture* sweep = textures_[kRadarSearch]) {
        // A rotation by the sweep angle, placed at the radar's centre measured from the
        // bottom-right corner.
        const float c = std::cos(sweepAngle_);
        const float s = std::sin(sweepAngle_);
        const float matrix[4] = {c, -s, s, c};
        sprites.DrawImageTransformed(sweep, WholeImage(sweep), kTopLeft, -4.0f - w * 0.5f, -4.0f - h * 0.5f, matrix,
                                     kBottomRight, kWhite, alpha);
    }
    if (status.missileView && missileView_ != nullptr) {
        const float side = static_cast<float>(kMissileViewSize);
        // The missile picture sits left of the radar with a 4-pixel gap, tinted green through the
        // black-and-white shader, and the camera frame is drawn over it.
        sprites.DrawImageAligned(missileView_, RectF{0.0f, 0.0f, side, side}, kBottomRight, -8.0f - w, -4.0f,
                                 kBottomRight, kMissileTint, bwShader_);
        image(kCam, kBottomRight, -8.0f - w, -4.0f, kBottomRight, alpha);
    }

    image(kEnergyHeat, kBottomLeft, 4.0f, -4.0f, kBottomLeft, alpha);
    DrawBar(sprites, textures_[kHealth], status.health, 4.0f);
    DrawBar(sprites, textures_[kGunHeat], status.gunHeat, 64.0f);
}

void Hud::DrawScorePanel(SpriteRenderer& sprites, int32_t best, int32_t points, int32_t level, int32_t quota) {
    if (video_ == nullptr) return;
    Shader* alpha = SpriteRenderer::AlphaShader();
    if (Texture* panel = textures_[kScore]) {
        sprites.DrawImageAligned(panel, WholeImage(panel), kTopRight, -4.0f, 4.0f, kTopRight, kWhite, alpha);
    }
    // Each text ends 10 pixels from the right edge, the quota further left beside the level.
    auto text = [&](const SharedName& value, Font* font, float rightMargin, float y) {
        if (font == nullptr) return 0.0f;
        const float width = font->TextWidth(value.CStr());
        // Placed at minus the margin minus the width, so the text's right end lies margin pixels
        // from the right edge; the width is returned for placing the quota, and is 0 when the font
        // is missing.
        sprites.DrawTextAligned(value.CStr(), font, kTopLeft, -rightMargin - width, y, kTopRight, kWhite, alpha, true);
        return width;
    };
    text(SharedName::Format("%d", best), SmallFont(), 10.0f, 4.0f);
    text(SharedName::Format("%d", points), LargeFont(), 10.0f, 26.0f);
    const float levelWidth = text(SharedName::Format("Level %d", level), MediumFont(), 10.0f, 79.0f);
    text(SharedName::Format("%d", quota), MediumFont(), QuotaRightMargin(levelWidth), 79.0f);
}

float Hud::QuotaRightMargin(float levelTextWidth) {
    // A level text 50 wide gives max(80, 10 + 50 + 10) = 80; one 90 wide pushes the quota to 110.
    return std::max(80.0f, 10.0f + levelTextWidth + kScoreTextGap);
}

void Hud::DrawScoreMarkers(SpriteRenderer& sprites, const Camera& camera, const Vec3& startPoint,
                           const std::vector<Vec3>& enemies) {
    auto marker = [&](Texture* texture, const HudPoint& at) {
        // The marker textures stay null until LoadScoreTextures runs, and until then nothing is
        // drawn.
        if (texture != nullptr)
            sprites.DrawImageAligned(texture, WholeImage(texture), kCentred, at.x, at.y, kTopLeft, kWhite, mapShader_);
    };
    marker(textures_[kTarget], RadarPoint(startPoint, kStartMarkerRange, camera));
    for (const Vec3& enemy : enemies) marker(textures_[kEnemy], RadarPoint(enemy, kEnemyMarkerRange, camera));
}

bool Hud::MissileViewDue(float frameTime) {
    missileViewTimer_ -= frameTime;
    // The timer starts at 0, so the first positive frame time gives a picture at once. It is reset
    // to the full interval rather than carried over: with 16 ms frames, the seventh frame after a
    // picture is due (0.1 - 0.112 < 0), every 112 ms.
    if (missileViewTimer_ >= 0.0f) return false;
    missileViewTimer_ = kMissileViewInterval;
    return true;
}

void Hud::RenderMissileView(const Vec3& missilePosition, const Quaternion& missileOrientation,
                            const std::function<void(Camera*)>& render) {
    if (video_ == nullptr || missileView_ == nullptr) return;
    // Camera mode 12: the camera sits in the missile and looks where it flies.
    missileCamera_.position = missilePosition;
    missileCamera_.orientation = missileOrientation;
    // Updated after the pose is set, so render sees the missile's view.
    missileCamera_.Update();
    // Drawing goes into the missile view texture, and the null target afterwards restores the
    // default target for the main scene.
    video_->SetRenderTarget(missileView_);
    video_->BeginScene();
    const float rect[4] = {0.0f, 0.0f, static_cast<float>(kMissileViewSize), static_cast<float>(kMissileViewSize)};
    video_->SetViewport(nullptr, rect, 0.0f, 1.0f);
    if (render) render(&missileCamera_);
    video_->EndScene();
    video_->SetRenderTarget(nullptr);
}
