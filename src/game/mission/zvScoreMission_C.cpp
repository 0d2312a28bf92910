/*
 * Client score mission. The constructor's handlers feed its state from server records:
 * zvScoreScore adds points, and zvScoreNextMission sets the level, quota, mission number and start
 * point and restarts the text timer and the arrow. OnUpdate counts the text timer down and clears
 * the arrow once the camera nears the start point. OnRender draws the arrow in every layer it is
 * called for, and the texts and score panel only in layer 31. DrawMissionOverlay marks the enemy
 * aircraft listed from the creation and destruction messages. NEXTMISSION goes through the
 * mission's own zvNextMissionCheat handler, which sends it to the server.
 */
#include "game/mission/zvScoreMission_C.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/EntityDispatcher.h"
#include "core/Language.h"
#include "core/messages/EntityTypes.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/zvChopper_C.h"
#include "game/client/ClientApp.h"
#include "game/enemy/EnemyType.h"
#include "game/hud/Hud.h"
#include "net/ClientNetDispatcher.h"
#include "render/Font.h"
#include "render/FrameParamBlock.h"
#include "render/MeshObject.h"
#include "render/SpriteRenderer.h"
#include "render/Video.h"

namespace {

constexpr uint32_t kHudLayer = 31;
// Rows of the three level texts and of the "shot down" text, and the centre of the latter.
constexpr float kLevelTextRows[3] = {200.0f, 220.0f, 240.0f};
constexpr float kDownTextRow = 200.0f;
constexpr float kDownTextCentre = 400.0f;

// Straight-line distance; used only to compare the camera with kArrowClearDistance.
float Distance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const SharedName& Text(int32_t key) {
    return Engine().GetLanguage().GetText(key);
}

}  // namespace

const EntityClassInfo& zvScoreMission_C::Info() {
    static const EntityClassInfo info{"zvScoreMission_C", kTypeScoreMission};
    return info;
}

zvScoreMission_C::zvScoreMission_C(EntityDispatcher*) : command_(this) {
    RegisterHandler<&zvScoreMission_C::OnScoreScore>(zvScoreScore);
    RegisterHandler<&zvScoreMission_C::OnScoreNextMission>(zvScoreNextMission);
    RegisterHandler<&zvScoreMission_C::OnNextMissionCheat>(zvNextMissionCheat);
    RegisterHandler<&zvScoreMission_C::OnLeaveGame>(zvLeaveGame);
    RegisterHandler<&zvScoreMission_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvScoreMission_C::OnRender>(zvRender);
    RegisterHandler<&zvScoreMission_C::OnEnemyFighterCreated>(zvEnemyFighterCreated);
    RegisterHandler<&zvScoreMission_C::OnEnemyFighterDestroyed>(zvEnemyFighterDestroyed);
    // The command map keeps the first command under a name: only a command it took is ours to
    // take out again.
    if (ClientApp* app = TheClientApp()) {
        app->RegisterCommand(&command_);
        const auto found = app->Commands().find(command_.name);
        // commandOwner_ stays null when another command already held the name, so the destructor
        // leaves that other command registered.
        if (found != app->Commands().end() && found->second == &command_) commandOwner_ = app;
    }
    LoadEnemyTypes();
    // The mission owns the arrow mesh and deletes it in the destructor.
    arrow_ = new MeshObject(SharedName("Arrow.ZVM"));
    arrow_->SetParent(&FrameParamBlock());
    if (Hud* hud = GetHud()) hud->LoadScoreTextures();
}

zvScoreMission_C::~zvScoreMission_C() {
    // Unregisters only while the map still points at this command, so a command registered later
    // under the same name is left alone.
    if (commandOwner_ != nullptr) {
        const auto found = commandOwner_->Commands().find(command_.name);
        if (found != commandOwner_->Commands().end() && found->second == &command_)
            commandOwner_->UnregisterCommand(&command_);
    }
    delete arrow_;
}

// The arguments are ignored; a zero payload goes through the mission's own handler, which forwards
// it when the owner is a client network dispatcher.
void zvScoreMission_C::NextMissionCommand::Execute(const SharedName&) {
    DummyPayload cheat{0};
    mission_->HandleMessage(zvNextMissionCheat, &cheat, sizeof(cheat), 0);
}

uint32_t zvScoreMission_C::OnScoreScore(ScoreScoreRecord* record, uint32_t size) {
    // A record shorter than the struct is ignored, so no field is read past the data that arrived.
    if (size < sizeof(ScoreScoreRecord)) return 1;
    const BookedKill kill = BookKill(record->killer, record->victim);
    // Points go to the killer whoever the victim was (an enemy aircraft is no player).
    if (kill.killer != nullptr) kill.killer->points += kill.suicide ? -record->points : record->points;
    return 1;
}

uint32_t zvScoreMission_C::OnScoreNextMission(ScoreNextMissionRecord* record, uint32_t size) {
    if (size < sizeof(ScoreNextMissionRecord)) return 1;
    quota_ = record->quota;
    level_ = record->level;
    missionNumber_ = record->missionNumber;
    startPoint_ = {record->startX, record->startY, record->startZ};
    // The level texts show again for kLevelTextTime seconds, and the arrow returns until the
    // camera nears the new start point.
    textTime_ = kLevelTextTime;
    arrowShown_ = 1;
    return 1;
}

uint32_t zvScoreMission_C::OnNextMissionCheat(void* data, uint32_t size) {
    // Only a client network dispatcher as owner sends the cheat; under any other owner it is
    // dropped.
    if (auto* network = dynamic_cast<ClientNetDispatcher*>(Owner())) network->Send(Handle(), zvNextMissionCheat, data, size);
    return 1;
}

uint32_t zvScoreMission_C::OnEnemyFighterCreated(uint32_t* handle) {
    // Handles are appended without a duplicate check, and each destruction removes one occurrence.
    enemies_.push_back(*handle);
    return 1;
}

uint32_t zvScoreMission_C::OnEnemyFighterDestroyed(uint32_t* handle) {
    const auto found = std::find(enemies_.begin(), enemies_.end(), *handle);
    if (found != enemies_.end()) enemies_.erase(found);
    return 1;
}

uint32_t zvScoreMission_C::OnUpdate(float* dt) {
    zvBaseMission_C::OnUpdate(dt);
    // The timer keeps falling below zero; the texts are drawn only while it is positive.
    textTime_ -= *dt;
    const zvEntityCamera* camera = EntityCamera();
    // Once cleared, the arrow comes back only with the next level record.
    if (arrowShown_ && camera != nullptr && Distance(camera->position, startPoint_) < kArrowClearDistance) arrowShown_ = 0;
    return 1;
}

uint32_t zvScoreMission_C::OnRender(RenderInfo* info) {
    zvBaseMission_C::OnRender(info);
    if (info == nullptr) return 1;
    // The arrow is drawn at the start point with no rotation, the translation going in row 3 of
    // the matrix.
    if (arrowShown_ && arrow_ != nullptr) {
        Matrix4 world = Matrix4::Identity();
        world.m[3][0] = startPoint_.x;
        world.m[3][1] = startPoint_.y;
        world.m[3][2] = startPoint_.z;
        arrow_->Render(&world, info->layer);
    }
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    const ClientApp* app = OwnerApp();
    // The texts need layer 31, a sprite renderer, a local chopper, and either a shown HUD or no
    // owning application.
    if (info->layer == kHudLayer && sprites != nullptr && (app == nullptr || app->HudShown()) && LocalChopper() != nullptr)
        DrawMissionTexts(*sprites);
    return 1;
}

void zvScoreMission_C::DrawMissionTexts(SpriteRenderer& sprites) {
    Font* font = Engine().GetFont();
    zvChopper_C* local = LocalChopper();
    if (textTime_ > 0.0f && font != nullptr) {
        const float screenWidth = static_cast<float>(sprites.GetVideo()->BackBufferWidth());
        // Mission number 2 gives keys 20020, 20021 and 20022: the level line, a fixed line and the
        // quota line. Each line is centred on the back-buffer width.
        const int32_t key = kLevelTextKey + 10 * missionNumber_;
        const SharedName lines[3] = {FillNumber(Text(key), level_), Text(key + 1), FillNumber(Text(key + 2), quota_)};
        for (int i = 0; i < 3; ++i)
            DrawText(sprites, lines[i], (screenWidth - font->TextWidth(lines[i].CStr())) * 0.5f, kLevelTextRows[i]);
    }

    if (const ClientPlayerEntry* entry = LocalEntry()) {
        // The stored best score is raised to the current points every time the panel is reached,
        // so it never falls.
        int32_t& best = SettingsStoredValues().bestScore;
        best = std::max(best, entry->points);
        if (Hud* hud = GetHud()) hud->DrawScorePanel(sprites, best, entry->points, level_, quota_);
    }

    // Health of exactly zero marks the chopper as down. The text chosen depends on the lives left
    // and is centred on kDownTextCentre.
    if (local != nullptr && local->Health() == 0.0f && font != nullptr) {
        const SharedName& down = Text(local->Lives() != 0 ? kDownWithLivesKey : kGameOverKey);
        DrawText(sprites, down, kDownTextCentre - font->TextWidth(down.CStr()) * 0.5f, kDownTextRow);
    }
}

void zvScoreMission_C::DrawMissionOverlay(SpriteRenderer& sprites) {
    Hud* hud = GetHud();
    const zvEntityCamera* camera = EntityCamera();
    EntityDispatcher* dispatcher = Owner();
    // Without a HUD, camera or dispatcher, no markers are drawn.
    if (hud == nullptr || camera == nullptr || dispatcher == nullptr) return;
    std::vector<Vec3> positions;
    positions.reserve(enemies_.size());
    for (uint32_t handle : enemies_) {
        MessageReceiver* enemy = dispatcher->FindByHandle(handle);
        Vec3 position{0.0f, 0.0f, 0.0f};
        // Enemies that are gone or do not answer zvGetPosition are left out rather than marked at
        // the origin.
        if (enemy != nullptr && enemy->HandleMessage(zvGetPosition, &position, sizeof(position), 0)) positions.push_back(position);
    }
    hud->DrawScoreMarkers(sprites, *camera, startPoint_, positions);
}

uint32_t zvScoreMission_C::OnLeaveGame(void*, uint32_t) {
    // A run ends with one entry, and only with a player to make it of.
    if (entryHandedOn_ || LocalEntry() == nullptr) return 1;
    // The flag takes HandOffHighScore's result, so a handoff that returns false can be tried again
    // on a later zvLeaveGame.
    entryHandedOn_ = HandOffHighScore(level_);
    return 1;
}

// With "Level %d, 100%%" and 3, this gives "Level 3, 100%". A second "%d" and a lone trailing '%'
// are copied as written, because only the terminator follows them.
SharedName zvScoreMission_C::FillNumber(const SharedName& pattern, int32_t value) {
    const std::string number = std::to_string(value);
    std::string out;
    const char* text = pattern.CStr();
    bool filled = false;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] == '%' && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (text[i] == '%' && text[i + 1] == 'd' && !filled) {
            out += number;
            filled = true;
            ++i;
        } else {
            out += text[i];
        }
    }
    return SharedName(out.c_str());
}
