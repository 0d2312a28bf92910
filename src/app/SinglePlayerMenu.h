// The single-player menu: the player picks one of two pilots, each tied to a chopper type, by
// moving the mouse over the pilot's area of the screen mask and clicking, or by hovering and
// pressing a confirm key. Confirming fades the screen to black; at full black the chosen type is
// noted for the chopper request, the main menu's resume item is switched on and a new load
// screen takes over. Esc returns to the main menu, or withdraws a confirmation while it fades.
#pragma once

#include <cstdint>
#include <vector>

#include "app/MenuClick.h"
#include "engine/MLP.h"

class DepthSurface;
class LoadScreen;
class Texture;

class SinglePlayerMenu : public MLP {
public:
    // Choices: pilot A (mask byte 255, the second chopper type), none, pilot B (mask byte 128,
    // the first chopper type).
    static constexpr int32_t kChoiceA = -1;
    static constexpr int32_t kChoiceNone = 0;
    static constexpr int32_t kChoiceB = 1;
    static constexpr uint8_t kMaskA = 255;
    static constexpr uint8_t kMaskB = 128;
    // Menu sounds asked for within this many seconds of the last one are dropped.
    static constexpr float kSoundInterval = 0.1f;

    // gamePort: where the load screen's server listens when it makes one (1413 in the game).
    explicit SinglePlayerMenu(uint16_t gamePort);
    ~SinglePlayerMenu() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnCovered() override;
    void DrawContents();

    // Confirms pilot B when b is set, else pilot A.
    void Select(bool b);
    // Plays the menu sound unless one played less than kSoundInterval ago.
    void PlayThrottled(const char* soundName);

    int32_t Choice() const { return choice_; }
    float Pose() const { return pose_; }
    bool Confirmed() const { return confirmed_ != 0; }
    float FadeOut() const { return fadeOut_; }
    int32_t Users() const { return users_; }
    const std::vector<uint8_t>& Mask() const { return mask_; }
    int32_t MaskWidth() const { return maskWidth_; }
    // The load screen of the last game started here (null before the first).
    LoadScreen* LastLoadScreen() const { return loadScreen_; }

private:
    // At full black: the chosen type, resume on, and a new load screen faded to.
    void StartGame();
    void ReleaseTextures();
    // The pilot whose mask area holds the screen pixel (kChoiceNone for a neutral pixel); false
    // when the pixel lies outside the mask.
    bool PilotAt(int32_t x, int32_t y, int32_t* pilot) const;

    Texture* background_ = nullptr;
    Texture* cursor_ = nullptr;
    Texture* pictureA_ = nullptr;
    Texture* pictureB_ = nullptr;
    std::vector<uint8_t> mask_;
    int32_t maskWidth_ = 0;
    int32_t users_ = 0;
    Texture* renderTarget_ = nullptr;
    DepthSurface* depthSurface_ = nullptr;
    int32_t choice_ = kChoiceNone;
    float pose_ = 0.0f;
    float time_ = 0.0f;
    uint8_t confirmed_ = 0;
    float fadeOut_ = 0.0f;
    float soundCooldown_ = 0.0f;
    uint16_t gamePort_;
    LoadScreen* loadScreen_ = nullptr;
    MenuClick click_;
};

// The pilot last confirmed: 1 for pilot B, 0 for pilot A (kept in the settings file).
int32_t& LastPilotChoice();
