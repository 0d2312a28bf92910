// The client mission base: the entity under handle 2 of the client dispatcher that joins the game
// (asks the server mission for a chopper of the chosen type), creates the client choppers the
// server announces, points the client's camera at this client's own chopper and asks for a
// respawn when the dead player presses Enter. Requests go to the server mission through the
// network under the same handle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/GameMessages.h"
#include "game/hud/HighScoreEntry.h"

class ClientApp;
class Hud;
class SharedName;
class SpriteRenderer;
class EntityDispatcher;
class zvChopper_C;
class zvEntityCamera;

struct ClientPlayerEntry {
    zvChopper_C* chopper = nullptr;
    uint32_t handle = 0;  // the chopper's; the pointer counts only while the handle still names it
    int32_t points = 0;
    int32_t frags = 0;
    int32_t kills = 0;
    int32_t deaths = 0;
};

// The chopper type the player chose; the single-player menu sets it (0 asks for the first type).
uint32_t& ChosenChopperTypeId();

inline constexpr char kDefaultPlayerName[] = "Varnel";

class zvBaseMission_C : public Receiver<zvBaseMission_C> {
public:
    static const EntityClassInfo& Info();

    zvBaseMission_C();
    ~zvBaseMission_C() override;

    // Called once the mission sits in the dispatcher: asks the server for this player's chopper.
    void Join(EntityDispatcher* dispatcher);

    uint32_t OnRequestChopper(ChopperRequest* request, uint32_t size);
    uint32_t OnCreateChopper(CreateChopperRecord* record, uint32_t size);
    uint32_t OnMissionRespawn(void* data, uint32_t size);
    uint32_t OnLeaveGame(void* data, uint32_t size);
    uint32_t OnGodCheat(void* data, uint32_t size);
    uint32_t OnUserInput(float* dt);
    uint32_t OnUpdate(float* dt);
    uint32_t OnRender(RenderInfo* info);

    void SetOwnerApp(ClientApp* app) { app_ = app; }
    void SetCamera(zvEntityCamera* camera) { camera_ = camera; }
    // This client's chopper while it is still in the dispatcher, else null.
    zvChopper_C* LocalChopper() const;
    const std::vector<ClientPlayerEntry>& Players() const { return players_; }
    float PlayTime() const { return playTime_; }
    // The HUD, null when there is no video device.
    Hud* GetHud() const { return hud_.get(); }
    // The points of this player's entry (the first whose chopper is the local one), 0 without one.
    int32_t LocalPoints() const;
    // Builds the entry of the run just ended at the level and hands it to the high-score table;
    // only the first call of a run does, later ones (a repeated end message) are ignored.
    bool HandOffHighScore(int32_t level);

protected:
    // Draws the mission's own radar markers between the radar frame and its sweep; none here.
    virtual void DrawMissionOverlay(SpriteRenderer& sprites);

    ClientApp* OwnerApp() const { return app_; }
    zvEntityCamera* EntityCamera() const { return camera_; }
    std::vector<ClientPlayerEntry>& PlayerList() { return players_; }
    // This player's entry (the one of the local chopper while it exists), else null.
    const ClientPlayerEntry* LocalEntry() const;
    // The entry whose chopper has the handle, null for 0 and for handles no player has.
    ClientPlayerEntry* FindPlayer(uint32_t handle);
    // The entry's chopper while its handle still names it, else null.
    const zvChopper_C* ChopperOf(const ClientPlayerEntry& entry) const;

    // What a reported kill did to the players: the killer's entry (null when no player), the
    // victim's entry (null when no player) and whether it was a suicide.
    struct BookedKill {
        ClientPlayerEntry* killer;
        ClientPlayerEntry* victim;
        bool suicide;
    };
    // The kill bookkeeping both client missions share: a player killing another gains a kill and
    // a frag, a suicide loses a frag, and the victim gains a death. A victim that is no player
    // changes nothing.
    BookedKill BookKill(uint32_t killerHandle, uint32_t victimHandle);

    // Draws the text with the engine font, white with a drop shadow, its top-left corner at (x, y).
    static void DrawText(SpriteRenderer& sprites, const SharedName& text, float x, float y);

private:
    // The HUD in layer 31, while the application's HUD switch is on and the local chopper exists.
    void DrawHud(const RenderInfo& info);
    // Follows the player's newest missile and redraws its picture ten times a second.
    void UpdateMissileView(float frameTime);

    // Sends the message to the server mission under this mission's handle.
    void SendToServer(MessageId id, const void* data, uint32_t size);

    ClientApp* app_ = nullptr;
    zvEntityCamera* camera_ = nullptr;
    zvChopper_C* localChopper_ = nullptr;
    uint32_t localHandle_ = 0;
    std::vector<ClientPlayerEntry> players_;
    float playTime_ = 0.0f;
    std::unique_ptr<Hud> hud_;
    HighScoreHandOff highScore_;
};
