#include "app/LoadScreen.h"

#include <algorithm>

#include "engine/zvEngine.h"
#include "game/client/ClientApp.h"
#include "game/server/ServerApp.h"
#include "render/SpriteRenderer.h"
#include "render/Video.h"

LoadScreen::LoadScreen(uint16_t port) : Screen(SharedName("LoadScreen"), SharedName("Loading.ZVT")), port_(port) {
    SetCursorVisible(false);
}

void LoadScreen::Update() {
    Screen::Update();
    if (progress < 1.0f || handedOver_) return;
    frameCount_ += 1;
    switch (frameCount_) {
        case kServerFrame:
            if (ServerApp* server = TheServerApp()) {
                server->Restart();
            } else {
                new ServerApp(port_);
            }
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
    fadeOut_ = std::min(fadeOut_ + 0.5f * Engine().FrameTime(), 1.0f);
    if (fadeOut_ < 1.0f) return;
    ServerApp* server = TheServerApp();
    ClientApp* client = TheClientApp();
    if (server == nullptr || client == nullptr) return;
    handedOver_ = true;
    Engine().FadeToMLP(server, false);
    Engine().FadeToMLP(client, false);
}

void LoadScreen::DrawBackground() {
    Screen::DrawBackground();
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    Video* video = Engine().GetVideo();
    if (fadeOut_ <= 0.0f || sprites == nullptr || video == nullptr) return;
    const RectF whole{0.0f, 0.0f, static_cast<float>(video->BackBufferWidth()),
                      static_cast<float>(video->BackBufferHeight())};
    sprites->FillRect(whole, ColorRGBA{0.0f, 0.0f, 0.0f, fadeOut_}, SpriteRenderer::AlphaShader());
}
