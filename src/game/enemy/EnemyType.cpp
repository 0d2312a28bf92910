/*
 * Builds the enemy type table once per process from the "Enemies" model listing. For each file it
 * loads the mesh, collects its gun points, hashes the upper-cased name into an id and sets stats
 * by the name's prefix. It then sorts pointers into fighter, bomber and blimp lists and hands one
 * debris pattern per type to the explosion code. Every accessor calls LoadEnemyTypes first, so the
 * first call anywhere does the loading. The table and the enemy missile kind are allocated and
 * never freed.
 */
#include "game/enemy/EnemyType.h"

#include <cctype>
#include <string>

#include "core/Log.h"
#include "core/MessageId.h"
#include "core/Stream.h"
#include "game/explosion/ExplosionType.h"
#include "game/weapons/RocketKind.h"
#include "render/FrameParamBlock.h"
#include "render/MeshObject.h"

namespace {

struct EnemyTables {
    bool loaded = false;
    std::vector<EnemyType> types;
    std::vector<const EnemyType*> fighters, bombers, blimps;
};

// Never destroyed, like the chopper types: the meshes it holds must not be released at exit after
// the mesh cache and the parameter registry are gone.
EnemyTables& Tables() {
    static auto* tables = new EnemyTables();
    return *tables;
}

std::string Upper(const char* text) {
    std::string upper = text;
    // Each char is passed as unsigned char, so bytes above 127 are never given to toupper as
    // negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void RegisterEnemyMissileOnce() {
    // Kept for the process and never destroyed (its mesh object must not outlive the mesh cache).
    static std::shared_ptr<RocketKind>* missile = nullptr;
    // This runs even when the tables are already loaded, so the missile kind is registered at most
    // once, even after ClearEnemyTypesForTests.
    if (missile) return;
    missile = new std::shared_ptr<RocketKind>(MakeEnemyMissileKind());
    RegisterRocketKind(*missile);
}

}  // namespace

uint32_t EnemyTypeId(const SharedName& fileName) {
    const std::string upper = Upper(fileName.CStr());
    uint32_t crc = 0;
    // Each byte shifts the running value left by 8 and xors in a table entry chosen by the byte
    // and the value's top byte; the length is xored in at the end.
    for (unsigned char b : upper) crc = (crc << 8) ^ detail::kCrcTable[(b ^ (crc >> 24)) & 0xFF];
    return crc ^ static_cast<uint32_t>(upper.size());
}

void LoadEnemyTypes() {
    EnemyTables& tables = Tables();
    RegisterEnemyMissileOnce();
    if (tables.loaded) return;
    // The flag is set before the loading starts, so a nested call made while loading returns at
    // once.
    tables.loaded = true;

    FixedArray<SharedName> files = ListFiles(SharedName("Enemies\\*.ZVM"), true);
    // The array is sized once up front; the category lists below hold pointers into it, which stay
    // valid only until it is cleared or resized.
    tables.types.resize(static_cast<size_t>(files.Count()));
    std::vector<SharedName> debris;
    for (int i = 0; i < files.Count(); ++i) {
        EnemyType& type = tables.types[static_cast<size_t>(i)];
        type.index = static_cast<uint32_t>(i);
        type.fileName = files[i];
        type.id = EnemyTypeId(files[i]);
        type.model = std::make_shared<MeshObject>(SharedName::Format("Enemies\\%s", files[i].CStr()));
        type.model->SetParent(&FrameParamBlock());
        type.halfExtents = type.model->box.halfExtents;
        for (const MeshPoint& point : type.model->points)
            if (point.name.StartsWith(SharedName("gun"))) type.gunPoints.push_back(point.position);

        const std::string upper = Upper(files[i].CStr());
        // rfind with position 0 can only match at the start, so this tests for a prefix:
        // "FIGHTER_2.ZVM" starts with "FIGHTER".
        auto starts = [&](const char* word) { return upper.rfind(word, 0) == 0; };
        if (starts("FIGHTER")) {
            type.engineSound = SharedName("Audio\\Enemy_Fighter.WAV");
            type.maxHealth = 100.0f, type.speed = 200.0f, type.turnRate = 1.0f, type.repickTime = 10.0f;
            type.points = 150.0f;
            type.weaponKinds = {kEnemyWeaponGun, kEnemyWeaponMissiles};
        } else if (starts("BOMBER")) {
            type.engineSound = SharedName("Audio\\Enemy_Bomber.WAV");
            type.maxHealth = 1250.0f, type.speed = 75.0f, type.turnRate = 0.3f, type.repickTime = 15.0f;
            type.points = 500.0f;
            type.weaponKinds = {kEnemyWeaponBombs};
        } else if (starts("BLIMP")) {
            type.engineSound = SharedName("Audio\\Enemy_Blimp.WAV");
            type.maxHealth = 50.0f, type.speed = 25.0f, type.turnRate = 0.1f, type.repickTime = 20.0f;
            type.points = 0.0f;
            type.dropsPickup = 1;
        } else {
            // An unknown name still becomes a type with zero stats and no weapons, and it still
            // gets a debris pattern, but it joins no category list.
            ConsoleHub::Printf(EngineLog(), "Unknown enemy type %s", files[i].CStr());
        }
        // The kill explosion's debris: "Models\<name without extension>_Debris*.ZVM".
        std::string stem = files[i].CStr();
        // The original case is kept, and only the last extension is removed: "Fighter_2.ZVM" gives
        // "Models\Fighter_2_Debris*.ZVM".
        const size_t dot = stem.rfind('.');
        if (dot != std::string::npos) stem.resize(dot);
        debris.push_back(SharedName::Format("Models\\%s_Debris*.ZVM", stem.c_str()));
    }
    for (const EnemyType& type : tables.types) {
        const std::string upper = Upper(type.fileName.CStr());
        if (upper.rfind("FIGHTER", 0) == 0) tables.fighters.push_back(&type);
        else if (upper.rfind("BOMBER", 0) == 0) tables.bombers.push_back(&type);
        else if (upper.rfind("BLIMP", 0) == 0) tables.blimps.push_back(&type);
    }
    // The patterns are in the same order as the types, one per type.
    SetEnemyDebrisPatterns(std::move(debris));
}

const EnemyType* FindEnemyType(uint32_t id) {
    LoadEnemyTypes();
    const std::vector<EnemyType>& types = Tables().types;
    for (const EnemyType& type : types)
        if (type.id == id) return &type;
    // An id with no match falls back to the first type.
    return types.empty() ? nullptr : &types.front();
}

const std::vector<EnemyType>& EnemyTypes() {
    LoadEnemyTypes();
    return Tables().types;
}
const std::vector<const EnemyType*>& FighterTypes() {
    LoadEnemyTypes();
    return Tables().fighters;
}
const std::vector<const EnemyType*>& BomberTypes() {
    LoadEnemyTypes();
    return Tables().bombers;
}
const std::vector<const EnemyType*>& BlimpTypes() {
    LoadEnemyTypes();
    return Tables().blimps;
}

void ClearEnemyTypesForTests() {
    EnemyTables& tables = Tables();
    // Clearing the flag makes the next accessor load again; the missile registration stays in
    // place.
    tables.loaded = false;
    tables.types.clear();
    tables.fighters.clear();
    tables.bombers.clear();
    tables.blimps.clear();
}
