/*
 * The constructor sets the global instance, fills the damage table, loads explosion types and
 * installs the server weapon and pickup makers. It then attaches the transport, listens, creates
 * the mission and loads the world the mission names. Step runs once per frame. Restart swaps the
 * mission while keeping the world and the connections. The destructor tears down in reverse and
 * uninstalls the makers.
 */
#include "game/server/ServerApp.h"

#include <vector>

#include "core/Log.h"
#include "core/messages/GameMessages.h"
#include "game/explosion/ExplosionType.h"
#include "game/mission/zvScoreMission_S.h"
#include "game/rules/DamageRules.h"
#include "game/session/SessionHandles.h"
#include "game/session/zvClientGame_S.h"
#include "game/pickup/zvPickup_S.h"
#include "game/weapons/zvBomb_S.h"
#include "game/weapons/zvChainGun_S.h"
#include "game/weapons/zvRocketLauncher_S.h"
#include "game/world/zvWorld_S.h"
#include "engine/zvEngine.h"

namespace {
ServerApp* theServerApp = nullptr;
ServerMissionMaker missionMaker = nullptr;
}

ServerApp* TheServerApp() {
    return theServerApp;
}

zvBaseMission_S* CreateServerMission() {
    // With no maker installed, each game gets a score mission.
    return missionMaker != nullptr ? missionMaker() : new zvScoreMission_S();
}

void SetServerMissionMaker(ServerMissionMaker maker) {
    missionMaker = maker;
}

void ServerEntityDumpCommand::Execute(const SharedName&) {
    dispatcher_->Dump();
}

// The tables and makers are set before the world loads or the mission starts. The world is loaded
// from the file name the mission was given in StartMission, so StartMission must run first.
ServerApp::ServerApp(uint16_t port) : dumpCommand_(&game_.Dispatcher()) {
    theServerApp = this;
    name = "ServerApp";
    RegisterCommand(&dumpCommand_);
    FillDamageTable();
    LoadExplosionTypes(nullptr);
    InstallServerRocketLaunchers();
    InstallServerChainGuns();
    InstallServerBombs();
    InstallServerPickups();
    game_.SetHost(this);
    ServerNetDispatcher& dispatcher = game_.Dispatcher();
    dispatcher.Attach(&net_);
    // The empty address text listens on 127.0.0.1 only.
    if (!net_.Start("", port, false))
        ConsoleHub::Error(EngineLog(), "The game server cannot listen on port %u", static_cast<unsigned>(port));
    // Only receivers that handle zvUpdate enter updateList_, and Step broadcasts to that list.
    updateList_.AddMessageId(zvUpdate);
    dispatcher.AddListener(&updateList_);

    StartMission();
    world_ = new zvWorld_S();
    dispatcher.AddWithNewHandle(world_);
    world_->Load(mission_->WorldFileName(), &game_);
    mission_->Start();
    flags |= kUpdateWhileCovered;
}

// Connections close first, then players are removed while the mission still exists. After that
// come pending deletions, then the world and the mission.
ServerApp::~ServerApp() {
    net_.CloseAll();
    ServerNetDispatcher& dispatcher = game_.Dispatcher();
    if (mission_) mission_->RemoveAllPlayers();
    dispatcher.DeletePending();
    delete world_;
    world_ = nullptr;
    delete mission_;
    mission_ = nullptr;
    // What the world and the game left in the dispatcher (buildings, weapons, explosions) goes
    // with it; the session's proxies are the session's own.
    std::vector<MessageReceiver*> left = dispatcher.Receivers();
    // Walks a copy taken before any deletion. The all-clients proxy and every client proxy are
    // skipped.
    for (MessageReceiver* receiver : left) {
        bool proxy = receiver == game_.AllClientsProxy();
        for (zvClientGame_S* clientProxy : game_.ClientProxies()) proxy = proxy || receiver == clientProxy;
        if (!proxy) delete receiver;
    }
    dispatcher.DeletePending();
    // The makers are removed only after every entity that might use them is gone.
    RemoveServerRocketLaunchers();
    RemoveServerChainGuns();
    RemoveServerBombs();
    RemoveServerPickups();
    // Clears the global only if it still points here.
    if (theServerApp == this) theServerApp = nullptr;
}

void ServerApp::StartMission() {
    mission_ = CreateServerMission();
    mission_->SetOwnerApp(this);
    mission_->SetWorldFileName(kGameWorldFile);
    game_.Dispatcher().Add(mission_, kMissionHandle);
}

void ServerApp::Update() {
    Step(Engine().FrameTime());
}

void ServerApp::Step(float frameTime) {
    ServerNetDispatcher& dispatcher = game_.Dispatcher();
    // Receivers destroyed during the last frame are freed before the transport delivers new
    // frames.
    dispatcher.DeletePending();
    net_.Update(frameTime);
    game_.FlushLogs();
    mission_->FlushLogs();
    float dt = frameTime;
    updateList_.Broadcast(zvUpdate, &dt, sizeof(dt), 0);
}

void ServerApp::Restart() {
    ServerNetDispatcher& dispatcher = game_.Dispatcher();
    DummyPayload endGame{0};
    // Entities hear zvEndGameMessage first; a pickup, for example, calls Destroy. The
    // DeletePending below then frees them before the old mission is deleted.
    dispatcher.Broadcast(zvEndGameMessage, &endGame, sizeof(endGame), 0);
    // The old game's choppers leave with it.
    mission_->RemoveAllPlayers();
    dispatcher.DeletePending();
    delete mission_;
    StartMission();
    mission_->Start();
}

SessionMission* ServerApp::CurrentMission() {
    return mission_;
}

uint32_t ServerApp::FirstBuildingHandle() const {
    // Returns 0 while there is no world.
    return world_ ? world_->FirstBuildingHandle() : 0;
}
