/*
 * Server score mission. Start sets level 1, reads the start points from the world's helpers and
 * announces the level. Each update checks the players' summed points against the quota, advances
 * the wave phase and spawn timer, and arms spawning once a living chopper comes within
 * kArrivalDistance of the start point. NextLevel raises the level or, past the last one, sends
 * zvLeaveGame a single time. Level and score records are sent to the mission itself, and its
 * handlers pass them to the server network dispatcher.
 */
#include "game/mission/zvScoreMission_S.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/MissionMessages.h"
#include "game/chopper/zvChopper_S.h"
#include "game/enemy/EnemyType.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/server/ServerApp.h"
#include "game/world/zvWorld_S.h"
#include "net/ServerNetDispatcher.h"
#include "platform/os/Rand.h"

namespace {
constexpr float kTwoPi = 6.2831853f;
constexpr float kWaveRate = 0.033333335f;  // one wave every 30 seconds
constexpr float kArrivalDistance = 1000.0f;
constexpr float kSpawnDistance = 2500.0f;
constexpr int kSpawnKinds = 24;  // 20 fighters, 1 bomber, 3 blimps in 24
const char kHelperPrefix[] = "MISSION_";
}  // namespace

const EntityClassInfo& zvScoreMission_S::Info() {
    static const EntityClassInfo info{"zvScoreMission_S", kTypeScoreMission};
    return info;
}

zvScoreMission_S::zvScoreMission_S() {
    RegisterHandler<&zvScoreMission_S::OnScoreScore>(zvScoreScore);
    RegisterHandler<&zvScoreMission_S::OnScoreNextMission>(zvScoreNextMission);
    RegisterHandler<&zvScoreMission_S::OnNextMissionCheat>(zvNextMissionCheat);
    RegisterHandler<&zvScoreMission_S::OnExportEntity>(zvExportEntity);
    RegisterHandler<&zvScoreMission_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvScoreMission_S::OnUnitKilled>(zvUnitKilled);
    SetKind(kKindScore);
    LoadEnemyTypes();
}

// Level 1: 1^1.4 = 1, times 10 is 10, times 200 is 2000. Level 2: 2^1.4 ≈ 2.639, times 10
// truncates to 26, times 200 is 5200.
int32_t zvScoreMission_S::QuotaOf(int32_t level) {
    return 200 * static_cast<int32_t>(10.0 * std::pow(static_cast<double>(level), 1.4));
}

void zvScoreMission_S::ReadStartPoints(const std::vector<std::pair<SharedName, Vec3>>& helpers) {
    startPoints_.clear();
    const SharedName prefix(kHelperPrefix);
    const int prefixLength = static_cast<int>(std::strlen(kHelperPrefix));
    for (const auto& [name, position] : helpers) {
        if (!name.StartsWith(prefix)) continue;
        const int n = name.ToInt(prefixLength);
        // A number of 0 is skipped without a warning; other numbers outside 1..kMaxStartPoints are
        // warned about.
        if (n < 1 || n > kMaxStartPoints) {
            if (n != 0) ConsoleHub::Warning(EngineLog(), "Mission helper %s ignored: no start point %d", name.CStr(), n);
            continue;
        }
        // Slots grow to the highest number seen. With only MISSION_1 and MISSION_3, slot 2 stays
        // at the origin; a repeated number keeps the last helper.
        if (startPoints_.size() < static_cast<size_t>(n)) startPoints_.resize(static_cast<size_t>(n), Vec3{0.0f, 0.0f, 0.0f});
        startPoints_[static_cast<size_t>(n - 1)] = position;
    }
    // At least one start point always exists afterwards, so the modulo in Start and SendLevel has
    // a non-zero divisor.
    if (startPoints_.empty()) startPoints_.push_back({0.0f, 0.0f, 0.0f});
}

void zvScoreMission_S::Start() {
    level_ = 1;
    quota_ = QuotaOf(level_);
    std::vector<std::pair<SharedName, Vec3>> helpers;
    if (OwnerApp() && OwnerApp()->World()) {
        for (const MissionHelper& helper : OwnerApp()->World()->MissionHelpers())
            helpers.emplace_back(helper.name, helper.position);
    }
    ReadStartPoints(helpers);
    // Start points are used in turn: with 3 points, level 4 goes back to point 1.
    startPoint_ = startPoints_[static_cast<size_t>(level_ - 1) % startPoints_.size()];
    SendLevel();
}

void zvScoreMission_S::SendLevel() {
    // The 1-based start point index; level 2 with a single start point gives 1.
    const int32_t number = static_cast<int32_t>(static_cast<size_t>(level_ - 1) % startPoints_.size()) + 1;
    ScoreNextMissionRecord record{level_, quota_, number, startPoint_.x, startPoint_.y, startPoint_.z};
    HandleMessage(zvScoreNextMission, &record, sizeof(record), 0);
}

uint32_t zvScoreMission_S::OnScoreScore(void* data, uint32_t size, uint32_t extra) {
    if (auto* network = dynamic_cast<ServerNetDispatcher*>(Owner())) network->Send(Handle(), zvScoreScore, data, size, extra);
    return 1;
}

uint32_t zvScoreMission_S::OnScoreNextMission(void* data, uint32_t size, uint32_t extra) {
    ServerNetDispatcher::SendFrom(*this, zvScoreNextMission, data, size, extra);
    return 1;
}

uint32_t zvScoreMission_S::OnNextMissionCheat(void*, uint32_t, uint32_t) {
    NextLevel();
    return 1;
}

uint32_t zvScoreMission_S::OnExportEntity(uint32_t*) {
    // Each export sends the current level again; before Start has filled the start points, nothing
    // is sent.
    if (!startPoints_.empty()) SendLevel();
    return 1;
}

// The last level's end is told once: later quota checks and cheats change nothing.
void zvScoreMission_S::NextLevel() {
    if (ended_) return;
    if (level_ >= kLastLevel) {
        ended_ = 1;
        DummyPayload leave{0};
        HandleMessage(zvLeaveGame, &leave, sizeof(leave), 0);
        return;
    }
    ++level_;
    quota_ = QuotaOf(level_);
    // Supplies a start point if Start never ran, keeping the modulo below from dividing by zero.
    if (startPoints_.empty()) startPoints_.push_back({0.0f, 0.0f, 0.0f});
    startPoint_ = startPoints_[static_cast<size_t>(level_ - 1) % startPoints_.size()];
    SendLevel();
    // Spawning stays off until a living chopper reaches the new start point.
    active_ = 0;
}

uint32_t zvScoreMission_S::OnUnitKilled(KillRecord* kill) {
    BookKill(*kill);
    // The two middle fields are zero; the kill's score travels as the record's points.
    ScoreScoreRecord score{kill->killer, kill->victim, 0, 0, kill->score};
    HandleMessage(zvScoreScore, &score, sizeof(score), 0);
    return 1;
}

uint32_t zvScoreMission_S::OnUpdate(float* dtPointer) {
    const float dt = *dtPointer;
    int64_t total = 0;
    for (const PlayerEntry& player : Players()) total += player.points;
    // A quota of 0, the value before Start, never advances the level; at most one level is
    // advanced per update.
    if (total >= quota_ && quota_ > 0) NextLevel();

    const bool anyPlayer = !Players().empty();
    if (anyPlayer) {
        // The phase grows by 2π/30 per second, one sine cycle every 30 s. The timer runs at 1x
        // while the sine is at or below 0 and up to 4x at its peak.
        wavePhase_ += kTwoPi * dt * kWaveRate;
        spawnTimer_ -= (std::max(std::sin(wavePhase_), 0.0f) * 3.0f + 1.0f) * dt;
    }
    if (!active_) {
        for (const PlayerEntry& player : Players()) {
            const Vec3 d = Vec3::Sub(player.chopper->Position(), startPoint_);
            if (!player.chopper->IsDead() && std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < kArrivalDistance) {
                active_ = 1;
                break;
            }
        }
    }
    if (spawnTimer_ < 0.0f && active_ && anyPlayer && !ended_) SpawnEnemy();
    return 1;
}

void zvScoreMission_S::SpawnEnemy() {
    const std::vector<PlayerEntry>& players = Players();
    // Picks a random player as the target; this is reached only with a non-empty player list.
    const PlayerEntry& player = players[static_cast<size_t>(plat::Rand()) % players.size()];
    const Vec3 p = player.chopper->Position();
    const float angle = RandomFloat(0.0f, kTwoPi);
    const float height = RandomFloat(50.0f, 250.0f);
    // (0, h, 2500) turned about the world y axis by the angle.
    const Vec3 offset{kSpawnDistance * std::sin(angle), height, kSpawnDistance * std::cos(angle)};
    // The height is measured from the start point's y, not the player's, while x and z follow the
    // player.
    const Vec3 at{p.x + offset.x, startPoint_.y + offset.y, p.z + offset.z};

    // r runs from 0 to 23: 0 to 19 gives fighters, 20 a bomber, 21 to 23 a blimp.
    const int r = plat::Rand() % kSpawnKinds;
    const std::vector<const EnemyType*>& kind = r < 20 ? FighterTypes() : (r == 20 ? BomberTypes() : BlimpTypes());
    // Level 1 waits 10 s, level 2 waits 10 - 1 = 9 s, never less than 1.5 s. The timer is set
    // before the empty-kind check, so a skipped spawn still waits.
    spawnTimer_ = std::max(10.0f - static_cast<float>(level_ / 2), 1.5f);
    if (kind.empty()) {
        ConsoleHub::Warning(EngineLog(), "No enemy type of the drawn kind: the spawn is skipped");
        return;
    }
    const EnemyType* type = kind[static_cast<size_t>(plat::Rand()) % kind.size()];
    if (EntityDispatcher* dispatcher = Owner())
        dispatcher->AddWithNewHandle(new zvEnemyFighter_S(&at, player.chopper->Handle(), type->id));
}
