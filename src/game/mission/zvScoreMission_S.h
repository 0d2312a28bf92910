// The server half of the score mission, the single-player game: enemy aircraft are spawned
// around the players in waves, kills add points, and when the players' total reaches the
// level's quota (2000, then 5200) the next level starts at the next start point; after the last
// level every client is told to leave the game, once. Start points come from the world's
// "MISSION_<n>" helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/messages/GameMessages.h"
#include "game/mission/zvBaseMission_S.h"

class zvScoreMission_S : public Receiver<zvScoreMission_S, zvBaseMission_S> {
public:
    static const EntityClassInfo& Info();
    static constexpr int32_t kLastLevel = 2;
    // Helper numbers above this are taken for mistakes and ignored.
    static constexpr int kMaxStartPoints = 64;

    zvScoreMission_S();

    void Start() override;
    Vec3 RespawnPoint() const override { return startPoint_; }

    uint32_t OnScoreScore(void* data, uint32_t size, uint32_t extra);
    uint32_t OnScoreNextMission(void* data, uint32_t size, uint32_t extra);
    uint32_t OnNextMissionCheat(void* data, uint32_t size, uint32_t extra);
    uint32_t OnExportEntity(uint32_t* clientId);
    uint32_t OnUpdate(float* dt);
    uint32_t OnUnitKilled(KillRecord* kill);

    // The quota of a level: 200 x trunc(10 x level^1.4).
    static int32_t QuotaOf(int32_t level);
    void NextLevel();
    // Fills the start points from helpers named "MISSION_<n>" (slot n - 1).
    void ReadStartPoints(const std::vector<std::pair<SharedName, Vec3>>& helpers);

    int32_t Level() const { return level_; }
    int32_t Quota() const { return quota_; }
    const Vec3& StartPoint() const { return startPoint_; }
    const std::vector<Vec3>& StartPoints() const { return startPoints_; }
    float SpawnTimer() const { return spawnTimer_; }
    void SetSpawnTimer(float seconds) { spawnTimer_ = seconds; }
    float WavePhase() const { return wavePhase_; }
    void SetWavePhase(float phase) { wavePhase_ = phase; }
    bool Active() const { return active_ != 0; }
    bool Ended() const { return ended_ != 0; }

private:
    void SendLevel();
    void SpawnEnemy();

    int32_t quota_ = 0;
    int32_t level_ = 0;
    Vec3 startPoint_{0.0f, 0.0f, 0.0f};
    float wavePhase_ = 0.0f;
    float spawnTimer_ = 5.0f;
    std::vector<Vec3> startPoints_;
    uint8_t active_ = 1;
    uint8_t ended_ = 0;
};
