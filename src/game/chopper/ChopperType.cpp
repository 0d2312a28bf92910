/*
 * Keeps the process-wide table of chopper types, read once from the subfolders of Choppers and
 * kept until cleared. Each type gets its body mesh, engine sound path, an id hashed from its path,
 * fixed performance numbers and camera presets read from files. LoadChopperTypes can also create
 * one debris entity per type through the maker set with SetChopperDebrisMaker and add it to a
 * dispatcher. FindChopperType loads the table on demand before searching it.
 */
#include "game/chopper/ChopperType.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/MessageId.h"
#include "core/Stream.h"
#include "game/chopper/CameraPresetFile.h"
#include "game/chopper/ChopperBody.h"

namespace {

// Never destroyed: the types hold mesh objects, which must not outlive the mesh cache at exit.
std::vector<ChopperType>& TypeArray() {
    static auto* types = new std::vector<ChopperType>();
    return *types;
}

ChopperDebrisMaker& DebrisMaker() {
    // Null until SetChopperDebrisMaker is called; while null, no debris is made.
    static ChopperDebrisMaker maker = nullptr;
    return maker;
}

// The numbers of the first folder's type and of every other.
struct TypeNumbers {
    float maxHealth, forwardResponse, lateralResponse, verticalResponse;
    float forwardThrust, lateralThrust, verticalThrust;
    int32_t rocketAmmo, missileAmmo;
};
constexpr TypeNumbers kFirstType{250.0f, 1.0f, 5.0f, 5.0f, 80.0f, 500.0f, 500.0f, 80, 16};
constexpr TypeNumbers kOtherType{150.0f, 1.0f, 5.0f, 5.0f, 120.0f, 750.0f, 750.0f, 40, 8};

void ApplyNumbers(ChopperType& type, const TypeNumbers& n) {
    type.maxHealth = n.maxHealth;
    type.forwardResponse = n.forwardResponse;
    type.lateralResponse = n.lateralResponse;
    type.verticalResponse = n.verticalResponse;
    type.forwardThrust = n.forwardThrust;
    type.lateralThrust = n.lateralThrust;
    type.verticalThrust = n.verticalThrust;
    type.rocketAmmo = n.rocketAmmo;
    type.missileAmmo = n.missileAmmo;
}

void SetPresetDefaults(CameraPreset& preset) {
    preset.distance = 10.0f;
    preset.followRate = 1.0f;
    preset.viewEntity = 1;
    preset.attached = 1;
}

}  // namespace

uint32_t ChopperTypeId(const SharedName& path) {
    // Each path character is upper-cased, so paths differing only in letter case give the same id.
    // Each byte shifts the value left by 8 and XORs in the table entry picked by the byte and the
    // current top byte. The final XOR with the length separates some paths that would otherwise
    // collide.
    uint32_t crc = 0;
    const int length = path.Length();
    for (int i = 0; i < length; ++i) {
        const auto b = static_cast<uint8_t>(std::toupper(path.At(i)));
        crc = (crc << 8) ^ detail::kCrcTable[(b ^ (crc >> 24)) & 0xFF];
    }
    return crc ^ static_cast<uint32_t>(length);
}

void LoadCameraPresets(ChopperType& type) {
    for (int n = 0; n < kCameraPresetCount; ++n) {
        CameraPreset& preset = type.cameraPresets[n];
        // Reset to zero with identity rotation and mode n first. A failed parse leaves the preset
        // untouched, so a missing file keeps this zero offset, with SetPresetDefaults filling the
        // rest.
        preset = CameraPreset{};
        preset.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        preset.mode = n;
        const SharedName fileName = SharedName::Format("%s\\%d.CAM", type.path.CStr(), n);

        FileInputStream stream(fileName);
        uint8_t bytes[kCameraPresetFileSize] = {};
        // Reads at most 45 bytes. A stream that did not open, or a failed negative read, gives
        // size 0, which the parser treats as missing.
        const int size = stream.IsOpen() ? std::min(stream.Size(), static_cast<int>(sizeof(bytes))) : 0;
        const int read = size > 0 ? stream.ReadBytes(bytes, size) : 0;
        if (!ParseCameraPreset(bytes, static_cast<size_t>(std::max(read, 0)), preset)) {
            ConsoleHub::Printf(EngineLog(), "%s is missing!", fileName.CStr());
            SetPresetDefaults(preset);
        }
    }
}

std::vector<ChopperType> ReadChopperTypes(const SharedName& folder) {
    std::vector<SharedName> entries;
    ListFilesWithPath(entries, SharedName::Format("%s\\*.", folder.CStr()), true, true);
    std::vector<ChopperType> types;
    for (const SharedName& entry : entries) {
        ChopperType type;
        type.path = entry;
        // The name is the text after the last backslash of the path.
        type.name = type.path.MidToEnd(type.path.ReverseFindChar('\\') + 1);
        // The listing's entries for the folder itself and its parent.
        if (type.name == "." || type.name == "..") continue;
        type.body = LoadChopperBody(SharedName::Format("%s\\Body.ZVM", type.path.CStr()));
        type.engineSound = SharedName::Format("%s\\EngineBase.WAV", type.path.CStr());
        type.id = ChopperTypeId(type.path);
        // Only the first entry kept, after the skipped dot entries, gets the first set of numbers;
        // later ones share the other set.
        ApplyNumbers(type, types.empty() ? kFirstType : kOtherType);
        LoadCameraPresets(type);
        // Types are copied into the vector. The body is a shared pointer, so the copies share one
        // body.
        types.push_back(type);
    }
    return types;
}

void LoadChopperTypes(EntityDispatcher* dispatcher) {
    std::vector<ChopperType>& types = TypeArray();
    // Reads only while the table is empty. A folder with no types is read again on each later
    // call, and the error is logged each time.
    if (types.empty()) {
        types = ReadChopperTypes("Choppers");
        if (types.empty()) ConsoleHub::Error(EngineLog(), "No chopper type found under Choppers");
    }
    // Loading alone is done without a dispatcher or a debris maker. Debris is made on a later call
    // that has both.
    if (!dispatcher || !DebrisMaker()) return;
    for (ChopperType& type : types) {
        // Types that already have debris are skipped, so repeated calls add each debris entity to
        // the dispatcher once. A maker that returns null is tried again next call.
        if (type.debris) continue;
        type.debris = DebrisMaker()(type);
        if (type.debris) dispatcher->AddWithNewHandle(type.debris);
    }
}

const std::vector<ChopperType>& ChopperTypes() {
    return TypeArray();
}

ChopperType* FindChopperType(uint32_t id) {
    // Loads without a dispatcher, so a lookup never creates debris.
    LoadChopperTypes(nullptr);
    std::vector<ChopperType>& types = TypeArray();
    if (types.empty()) return nullptr;
    for (ChopperType& type : types) {
        if (type.id == id) return &type;
    }
    // An unknown id gets the first type. Null comes back only when no type exists.
    return &types.front();
}

void SetChopperDebrisMaker(ChopperDebrisMaker maker) {
    DebrisMaker() = maker;
}

void ClearChopperTypesForTests() {
    // The next load or lookup reads the folder again.
    TypeArray().clear();
}
