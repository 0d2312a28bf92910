// The client half of the deathmatch mission. It keeps each player's kills, frags and deaths from
// the kills the server reports (zvDMScore), logs every kill, and instead of the HUD draws a
// scoreboard of all players while this client's chopper lies dead.
#pragma once

#include <cstdint>

#include "core/messages/MissionMessages.h"
#include "game/mission/zvBaseMission_C.h"

class EntityDispatcher;
class SpriteRenderer;

class zvDMMission_C : public Receiver<zvDMMission_C, zvBaseMission_C> {
public:
    static const EntityClassInfo& Info();
    // The mission kind of a login answer that asks for this mission.
    static constexpr uint32_t kKind = 1;
    // The scoreboard's layout in screen pixels: the "dead" line centred on kDeadCentre at
    // kDeadRow; the column heads at kHeadRow; player rows from kFirstRow, kRowStep apart.
    static constexpr float kDeadCentre = 400.0f;
    static constexpr float kDeadRow = 200.0f;
    static constexpr float kHeadRow = 300.0f;
    static constexpr float kFirstRow = 325.0f;
    static constexpr float kRowStep = 25.0f;
    static constexpr float kNameColumn = 150.0f;
    static constexpr float kScoreColumn = 350.0f;
    static constexpr float kKillsColumn = 450.0f;
    static constexpr float kDeathsColumn = 550.0f;

    explicit zvDMMission_C(EntityDispatcher* dispatcher);

    uint32_t OnDMScore(DMScoreRecord* record, uint32_t size);
    // Replaces the HUD by the scoreboard.
    uint32_t OnRender(RenderInfo* info);

    // The scoreboard, drawn only in the overlay layer 31 while this client's chopper exists and
    // is dead: the respawn hint, the column heads and one row per player (name, frags as the
    // score, kills, deaths) in the engine font.
    void DrawScoreboard(SpriteRenderer& sprites, uint32_t layer);
};
