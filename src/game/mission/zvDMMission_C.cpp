/*
 * Adds the deathmatch view to the client mission: it books each kill the server reports, prints
 * who killed whom to the engine log and, while the local chopper is dead, draws a respawn prompt
 * and a scoreboard in layer 31. Rows follow the base mission's player list and show frags as the
 * score.
 */
#include "game/mission/zvDMMission_C.h"

#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "engine/zvEngine.h"
#include "game/chopper/zvChopper_C.h"
#include "render/Font.h"
#include "render/SpriteRenderer.h"

namespace {

// The same layer as the HUD.
constexpr uint32_t kScoreboardLayer = 31;
constexpr const char* kDeadText = "You're dead. Press enter to respawn";

}  // namespace

const EntityClassInfo& zvDMMission_C::Info() {
    static const EntityClassInfo info{"zvDMMission_C", kTypeDMMission};
    return info;
}

zvDMMission_C::zvDMMission_C(EntityDispatcher*) {
    RegisterHandler<&zvDMMission_C::OnDMScore>(zvDMScore);
    RegisterHandler<&zvDMMission_C::OnRender>(zvRender);
}

uint32_t zvDMMission_C::OnDMScore(DMScoreRecord* record, uint32_t size) {
    // A short record is ignored and nothing is booked.
    if (size < sizeof(DMScoreRecord)) return 1;
    const BookedKill kill = BookKill(record->killer, record->victim);
    // A kill whose victim is no player prints nothing.
    if (kill.victim == nullptr) return 1;
    const zvChopper_C* victim = ChopperOf(*kill.victim);
    // A victim whose chopper has gone prints with an empty name.
    const char* victimName = victim != nullptr ? victim->Label().CStr() : "";
    // A killer that is no player, such as a building or the world, gives the plain message.
    if (kill.killer == nullptr) {
        ConsoleHub::Printf(EngineLog(), "%s was killed", victimName);
    } else if (kill.suicide) {
        ConsoleHub::Printf(EngineLog(), "%s killed his own dumb self", victimName);
    } else {
        const zvChopper_C* killer = ChopperOf(*kill.killer);
        ConsoleHub::Printf(EngineLog(), "%s killed %s", killer != nullptr ? killer->Label().CStr() : "",
                           victimName);
    }
    return 1;
}

uint32_t zvDMMission_C::OnRender(RenderInfo* info) {
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    if (info != nullptr && sprites != nullptr) DrawScoreboard(*sprites, info->layer);
    return 1;
}

void zvDMMission_C::DrawScoreboard(SpriteRenderer& sprites, uint32_t layer) {
    const zvChopper_C* local = LocalChopper();
    Font* font = Engine().GetFont();
    // Drawn only in layer 31 and only while the local chopper sits at zero health.
    if (layer != kScoreboardLayer || local == nullptr || local->Health() != 0.0f || font == nullptr) return;
    // Centred on kDeadCentre: a text 200 units wide starts 100 to its left.
    DrawText(sprites, kDeadText, kDeadCentre - font->TextWidth(kDeadText) * 0.5f, kDeadRow);
    DrawText(sprites, "Name:", kNameColumn, kHeadRow);
    DrawText(sprites, "Score:", kScoreColumn, kHeadRow);
    DrawText(sprites, "Kills:", kKillsColumn, kHeadRow);
    DrawText(sprites, "Deaths:", kDeathsColumn, kHeadRow);
    float y = kFirstRow;
    for (const ClientPlayerEntry& player : Players()) {
        // A player whose chopper has gone keeps its row without a name.
        const zvChopper_C* chopper = ChopperOf(player);
        DrawText(sprites, chopper != nullptr ? chopper->Label() : SharedName(), kNameColumn, y);
        // The score column shows frags, not points.
        DrawText(sprites, SharedName::Format("%d", player.frags), kScoreColumn, y);
        DrawText(sprites, SharedName::Format("%d", player.kills), kKillsColumn, y);
        DrawText(sprites, SharedName::Format("%d", player.deaths), kDeathsColumn, y);
        // Rows follow the order of the player list, one step apart.
        y += kRowStep;
    }
}
