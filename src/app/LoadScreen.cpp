/*
 * Shows the loading picture and, once progress reaches 1, brings the game up one step per frame:
 * the server on one frame, the client on the next, then each one's activation. The screen then
 * fades to black and hands over to the server and client. A server that cannot listen abandons the
 * game instead, and from then on Update does nothing more.
 */
#include "app/LoadScreen.h"

#include <algorithm>
#include <cstdio>

#include "app/MainMenu.h"
#include "engine/zvEngine.h"
#include "game/client/ClientApp.h"
#include "game/server/ServerApp.h"
#include "render/SpriteRenderer.h"
#include "render/Video.h"

LoadScreen::LoadScreen(uint16_t port) : Screen(SharedName("LoadScreen"), SharedName("Loading.ZVT")), port_(port) {
    SetCursorVisible(false);
}

void LoadScreen::StartServer() {
    if (ServerApp* server = TheServerApp()) {
        server->Restart();
        return;
    }
    auto* server = new ServerApp(port_);
    // A non-zero listen port means the server started, and it is kept.
    if (server->ListenPort() != 0) return;
    // Without its server the game could never start. The server goes, so that the next game
    // tries to listen again, and the player is back in the main menu.
    delete server;
    abandoned_ = true;
    char reason[96];
    std::snprintf(reason, sizeof reason, "The game could not start: its server cannot listen on port %u",
                  static_cast<unsigned>(port_));
    AbandonGame(reason);
}

void LoadScreen::Update() {
    Screen::Update();
    // Nothing happens until loading is complete; after the handover or an abandon, nothing more
    // happens.
    if (progress < 1.0f || handedOver_ || abandoned_) return;
    frameCount_ += 1;
    switch (frameCount_) {
        case kServerFrame:
            StartServer();
            return;
        case kClientFrame:
            if (ClientApp* client = TheClientApp()) {
                client->Restart();
            } else {
                // The server made on the frame before tells where it listens (0 when it could not).
                ServerApp* server = TheServerApp();
                new ClientApp(Engine().GetVideo(), server != nullptr ? server->ListenPort() : port_);
            }
            return;
        case kActivateServerFrame:
            if (ServerApp* server = TheServerApp()) server->OnActivate();
            return;
        case kActivateClientFrame:
            if (ClientApp* client = TheClientApp()) client->OnActivate();
            return;
        default:
            break;
    }
    if (frameCount_ < kServerFrame) return;
    // Grows by 0.5 per second, so the screen is fully black after two seconds.
    fadeOut_ = std::min(fadeOut_ + 0.5f * Engine().FrameTime(), 1.0f);
    if (fadeOut_ < 1.0f) return;
    ServerApp* server = TheServerApp();
    ClientApp* client = TheClientApp();
    // The handover waits until both the server and the client exist.
    if (server == nullptr || client == nullptr) return;
    handedOver_ = true;
    Engine().FadeToMLP(server, false);
    // The server is handed over first, then the client, both without activation.
    Engine().FadeToMLP(client, false);
}

void LoadScreen::DrawBackground() {
    Screen::DrawBackground();
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    Video* video = Engine().GetVideo();
    if (fadeOut_ <= 0.0f || sprites == nullptr || video == nullptr) return;
    const RectF whole{0.0f, 0.0f, static_cast<float>(video->BackBufferWidth()),
                      static_cast<float>(video->BackBufferHeight())};
    // A black rectangle over the whole back buffer whose alpha is the fade amount.
    sprites->FillRect(whole, ColorRGBA{0.0f, 0.0f, 0.0f, fadeOut_}, SpriteRenderer::AlphaShader());
}
