/*
 * Holds the explosion types in a static table built from kRows the first time any lookup runs. For
 * each row, BuildType lists the frame folders matching the pattern, counts their frames, anchors
 * each from its name, gathers the sounds, chooses the debris patterns and derives the duration.
 * ExplosionAnchor picks the anchor from the first matching name ending in kAnchors. The aircraft
 * kill type copies the enemy debris patterns at build time, so SetEnemyDebrisPatterns only affects
 * a table built afterwards.
 */
#include "game/explosion/ExplosionType.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/Stream.h"
#include "game/enemy/EnemyType.h"

namespace {

std::vector<ExplosionType>& Table() {
    static std::vector<ExplosionType> table;
    return table;
}

std::vector<SharedName>& EnemyDebris() {
    static std::vector<SharedName> patterns;
    return patterns;
}

struct TypeRow {
    uint32_t id;
    const char* folders;
    const char* sounds;
    const char* debris;  // null: none; empty: the enemy types' debris
    bool fixedDuration;
};

// Per row: id, frame folder pattern, sound pattern, debris pattern and whether the duration is
// fixed.
const TypeRow kRows[] = {
    {0, "Textures\\FX\\Explosion*.", "Audio\\Explosion*.WAV", "Models\\Debris_Expl*.ZVM", false},
    {1, "Textures\\FX\\Explosion*.", "Audio\\Rocket_S_Explosion*.WAV", nullptr, false},
    {2, "Textures\\FX\\Explosion*.", "Audio\\Rocket_L_Explosion*.WAV", nullptr, false},
    {3, "Textures\\FX\\Explosion*.", "Audio\\Fighter_Explosion*.WAV", "", false},
    {4, "Textures\\FX\\Building Explosion*.", "Audio\\Building_Explosion*.WAV", "Models\\Debris_Building*.ZVM", false},
    {5, "Textures\\FX\\Explosion Not Destroyed*.", "Audio\\Explosion*.WAV", "Models\\Debris_Expl*.ZVM", true},
};

struct AnchorRow {
    const char* ending;
    float x, y;
};

const AnchorRow kAnchors[] = {
    {"BUILDING EXPLOSION1", 12.0f / 256.0f, 95.0f / 256.0f},
    {"BUILDING EXPLOSION2", 23.0f / 256.0f, 125.0f / 256.0f},
    {"EXPLOSION1", 41.0f / 256.0f, 55.0f / 256.0f},
    {"EXPLOSION2", -70.0f / 256.0f, 75.0f / 256.0f},
    {"EXPLOSION3", -9.0f / 256.0f, -2.0f / 256.0f},
    {"EXPLOSION NOT DESTROYED", 20.0f / 256.0f, -46.0f / 256.0f},
};

// The folder part of a pattern, with its trailing separator ("Textures\FX\").
SharedName FolderOf(const char* pattern) {
    // Keeps the last backslash: "Textures\FX\Explosion*." gives "Textures\FX\".
    const char* slash = nullptr;
    for (const char* c = pattern; *c; ++c)
        if (*c == '\\') slash = c;
    // A pattern without a separator gives an empty folder.
    if (!slash) return SharedName("");
    return SharedName::Format("%.*s", static_cast<int>(slash - pattern + 1), pattern);
}

ExplosionType BuildType(const TypeRow& row) {
    ExplosionType type;
    type.id = row.id;
    // Only row 3 gets a debris burst.
    type.debrisBurst = row.id == 3 ? 1 : 0;

    const SharedName base = FolderOf(row.folders);
    FixedArray<SharedName> folders = ListFiles(SharedName(row.folders), true);
    for (int i = 0; i < folders.Count(); ++i) {
        const char* name = folders[i].CStr();
        // The "." and ".." entries of the listing are skipped.
        if (SharedName(name) == SharedName(".") || SharedName(name) == SharedName("..")) continue;
        ExplosionTexture texture;
        texture.folder = SharedName::Format("%s%s", base.CStr(), name);
        // The frame count is the number of .ZVT files in that folder.
        texture.frameCount = ListFiles(SharedName::Format("%s\\*.ZVT", texture.folder.CStr()), true).Count();
        ExplosionAnchor(texture.folder, &texture.anchorX, &texture.anchorY);
        type.textures.push_back(texture);
    }

    // When the listing returns false, the pattern itself is kept as the only sound.
    if (!ListFilesWithPath(type.sounds, SharedName(row.sounds), true, true)) type.sounds.push_back(SharedName(row.sounds));

    // A non-empty pattern gives one debris entry, an empty one a copy of the enemy debris
    // patterns, and null none.
    if (row.debris && row.debris[0]) {
        type.debris.push_back(SharedName(row.debris));
    } else if (row.debris) {
        type.debris = EnemyDebris();
    }

    if (row.fixedDuration) {
        type.duration = 1.0f;
    } else if (!type.textures.empty() && type.textures[0].frameCount > 0) {
        // Only the first folder sets the length: its frame count divided by
        // kExplosionFramesPerSecond.
        type.duration = static_cast<float>(type.textures[0].frameCount) / kExplosionFramesPerSecond;
    } else {
        // Nothing to take the length from: the server half lives one second, and the client
        // half, having no sprite, ends at once.
        type.duration = 1.0f;
        ConsoleHub::Warning(EngineLog(), "Explosion type %u has no frames (%s); it lasts 1 second", row.id,
                            row.folders);
    }
    return type;
}

}  // namespace

void ExplosionAnchor(const SharedName& folder, float* x, float* y) {
    // An upper-cased copy: names share their text, so the folder's own is left alone.
    std::string upper = folder.CStr();
    // Upper-cased so the endings match regardless of case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    *x = 0.0f;
    *y = 0.0f;
    // Without a matching ending the anchor stays (0, 0).
    for (const AnchorRow& anchor : kAnchors) {
        const size_t length = std::strlen(anchor.ending);
        if (upper.size() >= length && upper.compare(upper.size() - length, length, anchor.ending) == 0) {
            *x = anchor.x;
            *y = anchor.y;
            return;
        }
    }
}

void LoadExplosionTypes(EntityDispatcher*) {
    std::vector<ExplosionType>& table = Table();
    // A non-empty table means the types are already loaded; later calls return at once.
    if (!table.empty()) return;
    // The aircraft kill explosion throws the debris of the enemy types.
    LoadEnemyTypes();
    // LoadEnemyTypes runs first so that row 3 picks up the enemy debris patterns.
    for (const TypeRow& row : kRows) table.push_back(BuildType(row));
}

const ExplosionType* FindExplosionType(uint32_t id) {
    LoadExplosionTypes(nullptr);
    const std::vector<ExplosionType>& table = Table();
    for (const ExplosionType& type : table)
        if (type.id == id) return &type;
    // An unknown id gets the first row (id 0); the table is never empty here, because kRows has
    // six rows.
    return &table.front();
}

const std::vector<ExplosionType>& ExplosionTypes() {
    LoadExplosionTypes(nullptr);
    return Table();
}

void SetEnemyDebrisPatterns(std::vector<SharedName> patterns) {
    // Affects only explosion types built after this call.
    EnemyDebris() = std::move(patterns);
}

void ClearExplosionTypesForTests() {
    // The next lookup rebuilds the table from kRows.
    Table().clear();
}
