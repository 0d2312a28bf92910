// The client half of the score mission, the single-player game. It keeps the players' points from
// the kills the server reports, learns the level, quota and start point from the server's level
// records, lists the enemy aircraft for the radar, and draws what belongs to the mission: the
// arrow over the start point until the player gets near it, the level texts for ten seconds after
// a level begins, the score panel with the best score, the "shot down" text and the radar markers.
// When the server ends the game it hands this run's high-score entry on, once. The console
// command "NEXTMISSION" asks the server for the next level.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/messages/MissionMessages.h"
#include "engine/MLP.h"
#include "game/mission/zvBaseMission_C.h"

class EntityDispatcher;
class MeshObject;

class zvScoreMission_C : public Receiver<zvScoreMission_C, zvBaseMission_C> {
public:
    static const EntityClassInfo& Info();
    // The mission kind of a login answer that asks for this mission.
    static constexpr uint32_t kKind = 2;
    // The level texts stay this many seconds after a level record arrives.
    static constexpr float kLevelTextTime = 10.0f;
    // The arrow goes once the camera is nearer the start point than this.
    static constexpr float kArrowClearDistance = 1000.0f;
    // Language keys: the three level texts of mission n are kLevelTextKey + 10 n + 0, 1, 2.
    static constexpr int32_t kLevelTextKey = 20000;
    static constexpr int32_t kDownWithLivesKey = 1010;
    static constexpr int32_t kGameOverKey = 1011;

    explicit zvScoreMission_C(EntityDispatcher* dispatcher);
    ~zvScoreMission_C() override;
    zvScoreMission_C(const zvScoreMission_C&) = delete;
    zvScoreMission_C& operator=(const zvScoreMission_C&) = delete;

    uint32_t OnScoreScore(ScoreScoreRecord* record, uint32_t size);
    uint32_t OnScoreNextMission(ScoreNextMissionRecord* record, uint32_t size);
    uint32_t OnNextMissionCheat(void* data, uint32_t size);
    uint32_t OnLeaveGame(void* data, uint32_t size);
    uint32_t OnUpdate(float* dt);
    uint32_t OnRender(RenderInfo* info);
    uint32_t OnEnemyFighterCreated(uint32_t* handle);
    uint32_t OnEnemyFighterDestroyed(uint32_t* handle);

    // A language text with one number put in: the first "%d" becomes the value and "%%" a single
    // percent sign; any other '%' is kept as it stands. The texts come from files, so they are
    // never used as a format.
    static SharedName FillNumber(const SharedName& pattern, int32_t value);

    int32_t Level() const { return level_; }
    int32_t Quota() const { return quota_; }
    int32_t MissionNumber() const { return missionNumber_; }
    const Vec3& StartPoint() const { return startPoint_; }
    bool ArrowShown() const { return arrowShown_ != 0; }
    float TextTime() const { return textTime_; }
    const std::vector<uint32_t>& Enemies() const { return enemies_; }
    // True once this run's high-score entry was handed on.
    bool EntryHandedOn() const { return entryHandedOn_; }

protected:
    void DrawMissionOverlay(SpriteRenderer& sprites) override;

private:
    // The console command that asks the server for the next level through this mission.
    class NextMissionCommand : public ConsoleCommand {
    public:
        explicit NextMissionCommand(zvScoreMission_C* mission) : ConsoleCommand("NEXTMISSION"), mission_(mission) {}
        void Execute(const SharedName& arguments) override;

    private:
        zvScoreMission_C* mission_;
    };

    // The level texts, the score panel and the "shot down" text in layer 31.
    void DrawMissionTexts(SpriteRenderer& sprites);

    int32_t quota_ = 0;
    int32_t level_ = 0;
    Vec3 startPoint_{0.0f, 0.0f, 0.0f};
    int32_t missionNumber_ = 0;
    MeshObject* arrow_ = nullptr;
    uint8_t arrowShown_ = 1;
    float textTime_ = 0.0f;
    std::vector<uint32_t> enemies_;
    bool entryHandedOn_ = false;
    NextMissionCommand command_;
    MLP* commandOwner_ = nullptr;  // the application whose command map holds the command
};
