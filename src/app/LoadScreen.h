// The load screen: the one road into a game. Once it is fully shown it counts its frames and
// does one heavy step per frame: the server application (made for the first game, restarted for
// later ones), then the client application the same way, then the activation of each (the
// client's switches to the game's settings), and last a two-second fade to black, after which
// the server application and then the client application are faded to, so the client is current
// with the server stacked directly below it. A new load screen is made for every game. A server
// that cannot listen ends the game on the spot and the main menu comes back.
#pragma once

#include <cstdint>

#include "engine/Screen.h"

class LoadScreen : public Screen {
public:
    // The frames of the schedule, counted from the first one at full fade.
    static constexpr int32_t kServerFrame = 5;
    static constexpr int32_t kClientFrame = 6;
    static constexpr int32_t kActivateServerFrame = 7;
    static constexpr int32_t kActivateClientFrame = 8;

    // port: where a newly made server listens (1413 in the game; tests pass 0 for a free one).
    explicit LoadScreen(uint16_t port);

    void HandleInput() override {}
    void Update() override;
    void DrawBackground() override;

    int32_t FrameCount() const { return frameCount_; }
    float FadeOut() const { return fadeOut_; }
    // Set once both applications have been handed to the engine.
    bool HandedOver() const { return handedOver_; }
    // Set when the game could not start (its server could not listen).
    bool Abandoned() const { return abandoned_; }

private:
    // Makes the server application, or restarts the one there is. A new server that cannot
    // listen ends this game: the player goes back to the main menu with the reason logged.
    void StartServer();

    int32_t frameCount_ = 0;
    float fadeOut_ = 0.0f;
    uint16_t port_;
    bool handedOver_ = false;
    bool abandoned_ = false;
};
