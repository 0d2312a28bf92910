/*
 * Runs the client half of a game: the mission joins by requesting a chopper of the chosen type and
 * routes that request, respawn requests and the god cheat through its own handlers to the server
 * mission. It builds a client chopper for each creation record the server relays, marks the one
 * owned by this client as local, points the camera at it and keeps one player entry per chopper.
 * Each frame it adds the play time, advances the HUD and the missile view, and draws the HUD in
 * layer 31. A local chopper is trusted only while the dispatcher still maps its handle to the same
 * object, and subclasses use the shared kill bookkeeping and text helper.
 */
#include "game/mission/zvBaseMission_C.h"

#include <cstring>

#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "engine/zvEngine.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/client/ClientApp.h"
#include "game/hud/Hud.h"
#include "input/Input.h"
#include "input/KeyBinding.h"
#include "net/ClientNetDispatcher.h"
#include "render/Font.h"
#include "render/SpriteRenderer.h"
#include "render/Video.h"

namespace {

constexpr uint32_t kHudLayer = 31;
// The missile view draws the scene layers, none of the overlays.
constexpr uint32_t kMissileViewLayers = 30;

// "GOD": hands the cheat to the mission of the running game, which asks the server to make this
// client's chopper invulnerable (or mortal again).
class GodCommand : public ConsoleCommand {
public:
    GodCommand() : ConsoleCommand(SharedName("GOD")) {}
    void Execute(const SharedName&) override {
        ClientApp* app = TheClientApp();
        zvBaseMission_C* mission = app != nullptr ? app->Mission() : nullptr;
        if (mission == nullptr) return;
        DummyPayload cheat{0};
        mission->HandleMessage(zvGodCheat, &cheat, sizeof(cheat), 0);
    }
};

// One command for the whole run: the client application's map may keep pointing at it after any
// one mission has gone.
GodCommand& TheGodCommand() {
    static GodCommand* command = new GodCommand;
    return *command;
}

}  // namespace

uint32_t& ChosenChopperTypeId() {
    static uint32_t id = 0;
    return id;
}

const EntityClassInfo& zvBaseMission_C::Info() {
    static const EntityClassInfo info{"zvBaseMission_C", kTypeBaseMission};
    return info;
}

zvBaseMission_C::zvBaseMission_C() {
    RegisterHandler<&zvBaseMission_C::OnRequestChopper>(zvRequestChopper);
    RegisterHandler<&zvBaseMission_C::OnCreateChopper>(zvCreateChopper);
    RegisterHandler<&zvBaseMission_C::OnMissionRespawn>(zvMissionRespawn);
    RegisterHandler<&zvBaseMission_C::OnLeaveGame>(zvLeaveGame);
    RegisterHandler<&zvBaseMission_C::OnGodCheat>(zvGodCheat);
    RegisterHandler<&zvBaseMission_C::OnUserInput>(zvUserInput);
    RegisterHandler<&zvBaseMission_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvBaseMission_C::OnRender>(zvRender);
    // Every mission constructed registers the same command object, so the application is handed
    // the one pointer each time.
    if (ClientApp* app = TheClientApp()) app->RegisterCommand(&TheGodCommand());
    Video* video = Engine().GetVideo();
    // Without a created video device hud_ stays null; OnUpdate and DrawHud then skip all HUD work.
    if (video != nullptr && video->IsDeviceCreated()) hud_ = std::make_unique<Hud>(video);
}

zvBaseMission_C::~zvBaseMission_C() = default;

void zvBaseMission_C::Join(EntityDispatcher* dispatcher) {
    LoadChopperTypes(dispatcher);
    ChopperRequest request{};
    // Copies the name with its terminating zero ("Varnel" is seven bytes); the rest of the
    // value-initialised request stays zero.
    std::memcpy(request.name, kDefaultPlayerName, sizeof(kDefaultPlayerName));
    request.typeId = ChosenChopperTypeId();
    // Sent through this mission's own handler, which forwards it to the server, rather than
    // straight to the network.
    HandleMessage(zvRequestChopper, &request, sizeof(request), 0);
}

void zvBaseMission_C::SendToServer(MessageId id, const void* data, uint32_t size) {
    // Without a network dispatcher as owner the message is dropped.
    if (auto* network = dynamic_cast<ClientNetDispatcher*>(Owner())) network->Send(Handle(), id, data, size);
}

uint32_t zvBaseMission_C::OnRequestChopper(ChopperRequest* request, uint32_t size) {
    SendToServer(zvRequestChopper, request, size);
    return 1;
}

uint32_t zvBaseMission_C::OnMissionRespawn(void* data, uint32_t size) {
    SendToServer(zvMissionRespawn, data, size);
    return 1;
}

uint32_t zvBaseMission_C::OnGodCheat(void* data, uint32_t size) {
    SendToServer(zvGodCheat, data, size);
    return 1;
}

uint32_t zvBaseMission_C::OnCreateChopper(CreateChopperRecord* record, uint32_t size) {
    EntityDispatcher* dispatcher = Owner();
    // A short payload is ignored before any field of the record is read.
    if (size < sizeof(CreateChopperRecord) || dispatcher == nullptr) return 1;
    ChopperType* type = FindChopperType(record->request.typeId);
    if (type == nullptr) {
        ConsoleHub::Error(EngineLog(), "No chopper type for the chopper %u", record->handle);
        return 1;
    }
    // The session refuses fixed and taken handles for entities; a chopper record is held to the same.
    if (record->handle < 3 || record->handle >= 0x80000000u || dispatcher->FindByHandle(record->handle) != nullptr) {
        ConsoleHub::Warning(EngineLog(), "Chopper record with handle %u refused", record->handle);
        return 1;
    }
    auto* chopper = new zvChopper_C(type);
    MessageReceiver* session = dispatcher->FindByHandle(record->ownerClient);
    // Local when the record's owner handle names this dispatcher's client game entity.
    const bool local = session != nullptr && session->GetTypeId() == kTypeClientGame;
    chopper->SetLocal(local);
    // The chopper is added under the server's handle before the camera is pointed at that handle.
    dispatcher->Add(chopper, record->handle);
    if (local && camera_ != nullptr) camera_->SetViewEntity(record->handle);
    ChopperRequest request = record->request;
    // The chopper gets copies of the request and state, so the record itself stays unchanged.
    chopper->HandleMessage(zvStickyChopperData, &request, sizeof(request), 0);
    ChopperState state = record->state;
    chopper->HandleMessage(zvChopperData, &state, sizeof(state), 0);
    if (local) {
        localChopper_ = chopper;
        localHandle_ = record->handle;
    }
    // Each chopper, local or not, gets an entry with all counters at zero.
    players_.push_back({chopper, record->handle, 0, 0, 0, 0});
    return 1;
}

uint32_t zvBaseMission_C::OnLeaveGame(void*, uint32_t) {
    return 1;
}

zvChopper_C* zvBaseMission_C::LocalChopper() const {
    // The server destroys choppers without telling the mission: a pointer whose handle no longer
    // names it is gone.
    EntityDispatcher* dispatcher = Owner();
    if (localChopper_ == nullptr || dispatcher == nullptr) return nullptr;
    return dispatcher->FindByHandle(localHandle_) == localChopper_ ? localChopper_ : nullptr;
}

uint32_t zvBaseMission_C::OnUserInput(float*) {
    zvChopper_C* local = LocalChopper();
    // Only a local chopper at exactly zero health may ask for a respawn.
    if (local == nullptr || local->Health() != 0.0f) return 1;
    Input* input = ActiveInput();
    if (input != nullptr && (input->WasPressed(kKeyEnter) || input->WasPressed(kKeyPadEnter))) {
        DummyPayload respawn{0};
        // The server decides: it respawns the chopper while lives remain, else it ends this
        // client's game.
        HandleMessage(zvMissionRespawn, &respawn, sizeof(respawn), 0);
    }
    return 1;
}

uint32_t zvBaseMission_C::OnUpdate(float* dt) {
    // Counts every update, dead time included; HandOffHighScore stores it as the run's time.
    playTime_ += *dt;
    if (hud_ != nullptr) {
        hud_->Advance(*dt);
        // UpdateMissileView uses hud_ without a check, so it runs only inside this test.
        UpdateMissileView(*dt);
    }
    return 1;
}

void zvBaseMission_C::UpdateMissileView(float frameTime) {
    zvChopper_C* local = LocalChopper();
    EntityDispatcher* dispatcher = Owner();
    if (local == nullptr || dispatcher == nullptr || app_ == nullptr) return;
    // Null when the newest missile is no longer in the dispatcher.
    MessageReceiver* missile = dispatcher->FindByHandle(local->NewestMissile());
    OrientationInfo pose{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    // A missile that does not answer the orientation message ends the view for this frame.
    if (missile == nullptr || !missile->HandleMessage(zvOrientation, &pose, sizeof(pose), 0)) return;
    // The pose is fetched every frame, but the picture is redrawn only when the HUD says it is
    // due.
    if (!hud_->MissileViewDue(frameTime)) return;
    hud_->RenderMissileView(pose.position, pose.orientation,
                            [this](Camera* camera) { app_->RenderView(camera, 0, kMissileViewLayers); });
}

uint32_t zvBaseMission_C::OnRender(RenderInfo* info) {
    // The HUD is drawn in its own layer only; every other layer passes by.
    if (info != nullptr && info->layer == kHudLayer) DrawHud(*info);
    return 1;
}

void zvBaseMission_C::DrawHud(const RenderInfo&) {
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    zvChopper_C* local = LocalChopper();
    // With no application set, the HUD switch is taken as on.
    if (hud_ == nullptr || sprites == nullptr || local == nullptr || (app_ != nullptr && !app_->HudShown())) return;
    HudStatus status;
    const std::vector<MessageReceiver*>& launchers = local->Launchers();
    uint32_t* counts[2] = {&status.rockets, &status.missiles};
    // The first launcher fills the rocket count, the second the missile count; missing or null
    // launchers leave those counts at their HudStatus values.
    for (size_t i = 0; i < 2 && i < launchers.size(); ++i) {
        if (launchers[i] != nullptr) launchers[i]->HandleMessage(zvWeaponGetAmmo, counts[i], sizeof(uint32_t), 0);
    }
    status.lives = local->Lives();
    status.health = local->Health();
    status.gunHeat = local->GunHeat();
    // The missile picture is shown only while the newest missile still exists.
    status.missileView = Owner() != nullptr && Owner()->FindByHandle(local->NewestMissile()) != nullptr;
    // The HUD calls the overlay lambda while it draws, so subclasses draw into the radar.
    hud_->Draw(*sprites, status, [this, sprites] { DrawMissionOverlay(*sprites); });
}

void zvBaseMission_C::DrawMissionOverlay(SpriteRenderer&) {}

const ClientPlayerEntry* zvBaseMission_C::LocalEntry() const {
    zvChopper_C* local = LocalChopper();
    for (const ClientPlayerEntry& entry : players_) {
        // Pointer and handle must both match, so an entry left by an earlier chopper at the same
        // address does not count.
        if (local != nullptr && entry.chopper == local && entry.handle == localHandle_) return &entry;
    }
    return nullptr;
}

ClientPlayerEntry* zvBaseMission_C::FindPlayer(uint32_t handle) {
    // Chopper handles from creation records are never 0, so 0 names no player.
    if (handle == 0) return nullptr;
    for (ClientPlayerEntry& entry : players_) {
        if (entry.handle == handle) return &entry;
    }
    return nullptr;
}

const zvChopper_C* zvBaseMission_C::ChopperOf(const ClientPlayerEntry& entry) const {
    EntityDispatcher* dispatcher = Owner();
    if (entry.chopper == nullptr || dispatcher == nullptr) return nullptr;
    return dispatcher->FindByHandle(entry.handle) == entry.chopper ? entry.chopper : nullptr;
}

// Example: killer 5 and victim 7 are players: 5 gains a kill and a frag, 7 a death. Killer 5 and
// victim 5: 5 loses a frag and gains a death. An unknown killer with a known victim only adds the
// death. Points are not touched here.
zvBaseMission_C::BookedKill zvBaseMission_C::BookKill(uint32_t killerHandle, uint32_t victimHandle) {
    ClientPlayerEntry* killer = FindPlayer(killerHandle);
    ClientPlayerEntry* victim = FindPlayer(victimHandle);
    const bool suicide = killer != nullptr && killer == victim;
    if (victim != nullptr) {
        if (suicide) {
            victim->frags -= 1;
        } else if (killer != nullptr) {
            killer->kills += 1;
            killer->frags += 1;
        }
        victim->deaths += 1;
    }
    return {killer, victim, suicide};
}

void zvBaseMission_C::DrawText(SpriteRenderer& sprites, const SharedName& text, float x, float y) {
    constexpr uint8_t kTopLeft = kAlignTop | kAlignLeft;
    Font* font = Engine().GetFont();
    // Without an engine font nothing is drawn.
    if (font != nullptr)
        sprites.DrawTextAligned(text.CStr(), font, kTopLeft, x, y, kTopLeft, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f},
                                SpriteRenderer::AlphaShader(), true);
}

int32_t zvBaseMission_C::LocalPoints() const {
    const ClientPlayerEntry* entry = LocalEntry();
    return entry != nullptr ? entry->points : 0;
}

bool zvBaseMission_C::HandOffHighScore(int32_t level) {
    zvChopper_C* local = LocalChopper();
    // The chopper name is empty when there is no local chopper or it has no type.
    const SharedName chopper = local != nullptr && local->Type() != nullptr ? local->Type()->name : SharedName();
    return highScore_.Submit(MakeHighScoreEntry(chopper, level, playTime_, LocalPoints()));
}
