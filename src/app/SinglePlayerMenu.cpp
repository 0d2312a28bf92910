/*
 * Runs the single-player pilot choice screen frame by frame. HandleInput reads Esc, the confirm
 * key, the cursor against the byte mask and clicks, and sets choice_ and confirmed_. Update swings
 * or eases pose_, advances the fade and draws the background and the two portraits into a private
 * render target; Render puts that target on screen with the cursor and the black veil. OnActivate
 * loads the textures and, for the first user only, makes the target and mask; OnCovered frees them
 * once the user count reaches zero. At full black StartGame picks the chopper type and fades to a
 * fresh load screen.
 */
#include "app/SinglePlayerMenu.h"

#include <algorithm>
#include <cmath>

#include "app/LoadScreen.h"
#include "app/MainMenu.h"
#include "app/MenuMask.h"
#include "app/Menus.h"
#include "engine/GuiDraw.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "game/chopper/ChopperType.h"
#include "game/mission/zvBaseMission_C.h"
#include "input/Input.h"
#include "input/KeyBinding.h"
#include "render/DepthSurface.h"
#include "render/SpriteRenderer.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

constexpr KeyCode kKeyEscape = 0x01;

// t is clamped so that a long frame lands on to rather than overshooting it: from 0, to -1 and t =
// 0.25 give -0.25, while t = 3 gives -1.
float LerpClamped(float from, float to, float t) {
    return from + (to - from) * std::clamp(t, 0.0f, 1.0f);
}

// A black veil with the alpha over the whole screen (or the whole used image of a target).
void FillBlack(float alpha) {
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    Video* video = Engine().GetVideo();
    if (sprites == nullptr || video == nullptr) return;
    const RectF whole{0.0f, 0.0f, static_cast<float>(video->BackBufferWidth()),
                      static_cast<float>(video->BackBufferHeight())};
    sprites->FillRect(whole, ColorRGBA{0.0f, 0.0f, 0.0f, alpha}, SpriteRenderer::AlphaShader());
}

// The picture at the top-left corner at its own size, added to what is below it.
void DrawPortrait(Texture* picture, float alpha) {
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    if (sprites == nullptr || picture == nullptr) return;
    float source[4];
    GuiWholeSource(picture, source);
    // Drawn at 0,0 with the add shader, so the portrait's alpha (the pose's size) sets how
    // strongly it brightens what is below it.
    sprites->DrawImage(picture, RectF{source[0], source[1], source[2], source[3]}, 0.0f, 0.0f,
                       ColorRGBA{1.0f, 1.0f, 1.0f, alpha}, SpriteRenderer::AddShader());
}

// Nulling the pointer lets ReleaseTextures run again from OnActivate, OnDeactivate and the
// destructor without deleting a texture twice.
void Release(Texture*& texture) {
    delete texture;
    texture = nullptr;
}

// True while the engine still refers to the MLP (current, previous or stacked).
bool EngineHolds(const MLP* mlp) {
    // Checked before loadScreen_ is deleted, so the engine is never left pointing at a deleted
    // screen.
    const zvEngine& engine = Engine();
    if (engine.CurrentMLP() == mlp || engine.PreviousMLP() == mlp) return true;
    const std::vector<MLP*>& stack = engine.MLPStack();
    return std::find(stack.begin(), stack.end(), mlp) != stack.end();
}

}  // namespace

// A reference into the stored settings values, so Select's write is the value kept there.
int32_t& LastPilotChoice() {
    return SettingsStoredValues().lastPilotChoice;
}

SinglePlayerMenu::SinglePlayerMenu(uint16_t gamePort) : gamePort_(gamePort) {
    name = "SP";
}

SinglePlayerMenu::~SinglePlayerMenu() {
    mask_.clear();
    ReleaseTextures();
    delete depthSurface_;
    delete renderTarget_;
    if (loadScreen_ != nullptr && !EngineHolds(loadScreen_)) delete loadScreen_;
}

void SinglePlayerMenu::ReleaseTextures() {
    Release(background_);
    Release(cursor_);
    Release(pictureA_);
    Release(pictureB_);
}

void SinglePlayerMenu::OnActivate() {
    SetResumeEnabled(false);
    Video* video = Engine().GetVideo();
    if (video != nullptr) {
        // Textures from an earlier activation are released first, so activating again does not
        // leak them.
        ReleaseTextures();
        background_ = video->GetTexture("SP.ZVT");
        cursor_ = video->GetTexture("Mouse.ZVT");
        pictureA_ = video->GetTexture("sidechick1b.zvt");
        pictureB_ = video->GetTexture("sidechick2b.zvt");
    }
    // Only the first user makes the private target and loads the mask; later activations share
    // them until OnCovered brings users_ back to zero.
    if (users_ == 0) {
        GuiCreatePrivateTarget(&renderTarget_, &depthSurface_);
        LoadMenuMask(&mask_, &maskWidth_, SharedName("Menu\\SPMask.TGA"));
    }
    users_ += 1;
    choice_ = kChoiceNone;
    pose_ = 0.0f;
    time_ = 0.0f;
    soundCooldown_ = 0.0f;
    confirmed_ = 0;
    fadeOut_ = 0.0f;
}

void SinglePlayerMenu::OnDeactivate() {
    ReleaseTextures();
}

void SinglePlayerMenu::OnCovered() {
    users_ -= 1;
    if (users_ > 0) return;
    // Resets a count that an extra OnCovered drove below zero.
    users_ = 0;
    GuiReleasePrivateTarget(&renderTarget_, &depthSurface_);
    mask_.clear();
    maskWidth_ = 0;
}

void SinglePlayerMenu::PlayThrottled(const char* soundName) {
    // soundCooldown_ falls by the frame time in Update, so a sound is allowed again once
    // kSoundInterval has passed.
    if (soundCooldown_ > 0.0f) return;
    PlayMenuSound(soundName);
    soundCooldown_ = kSoundInterval;
}

void SinglePlayerMenu::Select(bool b) {
    choice_ = b ? kChoiceB : kChoiceA;
    LastPilotChoice() = b ? 1 : 0;
    PlayThrottled("MenuMove.WAV");
    // Setting confirmed_ starts the fade to black in Update; StartGame runs when the fade reaches
    // 1.
    confirmed_ = 1;
}

void SinglePlayerMenu::HandleInput() {
    Input* input = GuiInput();
    if (input == nullptr) return;
    if (input->WasPressed(kKeyEscape)) {
        if (confirmed_ == 0) {
            if (MLP* menu = GetMainMenu()) Engine().FadeToMLP(menu, true);
        } else {
            // The confirmation is withdrawn and the fade to black reverses.
            PlayThrottled("MenuMove.WAV");
            confirmed_ = 0;
        }
    }
    if (confirmed_ != 0) return;
    // A hovered choice is confirmed with the confirm key: kChoiceA gives Select(false), any other
    // choice gives Select(true).
    if (choice_ != kChoiceNone && IsConfirmPressed()) Select(choice_ != kChoiceA);

    const int32_t* cursor = input->GetCursorPosition();
    int32_t hovered = kChoiceNone;
    const bool onMask = PilotAt(cursor[0], cursor[1], &hovered);
    const int32_t clicked =
        click_.Follow(*input, onMask && hovered != kChoiceNone ? hovered : MenuClick::kNothing);
    const float* movement = input->GetMouseMovement();
    const bool moved = movement[0] != 0.0f || movement[1] != 0.0f || movement[2] != 0.0f;
    // A still mouse with no button held and no click changes nothing, so a choice made with the
    // keys is not undone by a cursor resting elsewhere.
    if (!moved && !input->MouseButtonDown(0) && clicked == MenuClick::kNothing) return;
    // A cursor beside the mask, above it or below it leaves the choice as it is.
    if (!onMask) return;
    if (hovered == kChoiceNone && choice_ != kChoiceNone) {
        // The idle swing goes on from the present pose without a jump.
        time_ = std::asin(std::clamp(pose_, -1.0f, 1.0f)) * 0.2f;
    }
    if (clicked != MenuClick::kNothing) {
        choice_ = hovered;
        Select(hovered != kChoiceA);
    }
    // Moving onto the neutral area sets kChoiceNone, which makes Update return to the idle swing.
    if (choice_ != hovered) {
        PlayThrottled("MenuMove.WAV");
        choice_ = hovered;
    }
}

bool SinglePlayerMenu::PilotAt(int32_t x, int32_t y, int32_t* pilot) const {
    // A column past the mask's width must not wrap into the next row.
    if (maskWidth_ <= 0 || x < 0 || x >= maskWidth_ || y < 0) return false;
    // The mask is row-major with maskWidth_ bytes per row; a row below the last is caught by the
    // size check that follows.
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(maskWidth_) + static_cast<size_t>(x);
    if (index >= mask_.size()) return false;
    *pilot = mask_[index] == kMaskA ? kChoiceA : mask_[index] == kMaskB ? kChoiceB : kChoiceNone;
    return true;
}

void SinglePlayerMenu::Update() {
    const float dt = Engine().FrameTime();
    // progress fades the whole menu image in over one second (it is the target's alpha in Render).
    progress = std::min(progress + dt, 1.0f);
    time_ += dt;
    soundCooldown_ -= dt;
    if (choice_ == kChoiceNone) {
        pose_ = std::sin(5.0f * time_);
    } else {
        // With a choice the pose eases toward -1 for pilot A and +1 for pilot B; a negative pose
        // shows A, a positive one B.
        pose_ = LerpClamped(pose_, choice_ == kChoiceA ? -1.0f : 1.0f, 5.0f * dt);
    }
    if (confirmed_ == 0) {
        // After a withdrawn confirmation the veil eases back to 0; a confirmed choice darkens
        // linearly to full black in one second.
        fadeOut_ = LerpClamped(fadeOut_, 0.0f, 2.0f * dt);
    } else {
        fadeOut_ = std::min(fadeOut_ + dt, 1.0f);
        if (fadeOut_ >= 1.0f) {
            StartGame();
            // Returning here skips drawing the menu on the frame the load screen is faded to.
            return;
        }
    }
    if (!GuiBeginPrivateTarget(renderTarget_, depthSurface_)) return;
    DrawContents();
    GuiEndPrivateTarget();
}

void SinglePlayerMenu::StartGame() {
    LoadChopperTypes(nullptr);
    const std::vector<ChopperType>& types = ChopperTypes();
    // Pilot A flies the second type; a data set with a single type gives both pilots the first.
    size_t type = choice_ == kChoiceA ? 1 : 0;
    if (type >= types.size()) type = 0;
    // An empty type list gives the id 0.
    ChosenChopperTypeId() = types.empty() ? 0 : types[type].id;
    SetResumeEnabled(true);
    // The screen of the game before is off the engine's stack by now (the menus covered it).
    if (loadScreen_ != nullptr && !EngineHolds(loadScreen_)) delete loadScreen_;
    loadScreen_ = new LoadScreen(gamePort_);
    Engine().FadeToMLP(loadScreen_, true);
}

void SinglePlayerMenu::DrawContents() {
    GuiDrawImageFullScreen(background_, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f});
    // At pose 0 both portraits are drawn, each with alpha 0.
    if (-pose_ >= 0.0f) DrawPortrait(pictureA_, -pose_);
    if (pose_ >= 0.0f) DrawPortrait(pictureB_, pose_);
}

void SinglePlayerMenu::Render() {
    GuiDrawImageFullScreen(renderTarget_, ColorRGBA{1.0f, 1.0f, 1.0f, progress});
    Input* input = GuiInput();
    if (cursor_ != nullptr && input != nullptr) {
        float source[4];
        GuiWholeSource(cursor_, source);
        const int32_t* at = input->GetCursorPosition();
        GuiDrawImage(cursor_, source, GuiPoint{at[0], at[1]}, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f});
    }
    // The veil is drawn last, so it also darkens the cursor.
    if (fadeOut_ > 0.0f) FillBlack(fadeOut_);
}
