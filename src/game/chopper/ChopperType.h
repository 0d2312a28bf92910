// Chopper types: one folder under "Choppers" per type, holding the body mesh "Body.ZVM", the
// engine sound "EngineBase.WAV" and ten camera presets "0.CAM" to "9.CAM". The types are loaded
// once per process, on the first request, into one array in the sorted order of their folders;
// a type's place in that order gives its health, thrust and ammunition numbers (the first
// folder's chopper is the heavier one). Server and client both ask for them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SharedName.h"
#include "core/messages/GameMessages.h"

class EntityDispatcher;
class MessageReceiver;
struct ChopperBody;

inline constexpr int kCameraPresetCount = 10;

struct ChopperType {
    SharedName path;  // "Choppers\<folder>"
    SharedName name;  // the folder name alone
    uint32_t id = 0;
    std::shared_ptr<const ChopperBody> body;  // shared by copies of the record
    SharedName engineSound;
    MessageReceiver* debris = nullptr;  // the client's debris spawner of the type, 0 until made
    float maxHealth = 0.0f;
    float forwardResponse = 0.0f;
    float lateralResponse = 0.0f;
    float verticalResponse = 0.0f;
    float forwardThrust = 0.0f;
    float lateralThrust = 0.0f;
    float verticalThrust = 0.0f;
    CameraPreset cameraPresets[kCameraPresetCount]{};
    int32_t rocketAmmo = 0;
    int32_t missileAmmo = 0;
};

// The id of a type path: the message-id hash with start value 0 over the upper-cased path,
// XOR its length, with no retry for small results. Independent of the path's case.
uint32_t ChopperTypeId(const SharedName& path);

// Reads the ten presets "<path>\<n>.CAM". A file shorter than 10 bytes or without the "ZV2"
// magic logs "%s is missing!" and leaves that preset at the defaults.
void LoadCameraPresets(ChopperType& type);

// Reads every type folder under the folder (normally "Choppers") in sorted order. Used by
// LoadChopperTypes; also the way tests read folders of their own.
std::vector<ChopperType> ReadChopperTypes(const SharedName& folder);

// Fills the process-wide array when it is empty (logging an error when "Choppers" holds no
// type); then, with a dispatcher, every type still without a debris spawner gets one through
// the installed debris maker, added to the dispatcher with a new handle.
void LoadChopperTypes(EntityDispatcher* dispatcher);
// The process-wide array (loaded or not).
const std::vector<ChopperType>& ChopperTypes();
// LoadChopperTypes(none), then the first type with the id, or the first type when none has it;
// null only when there is no type at all.
ChopperType* FindChopperType(uint32_t id);

// Makes a type's debris spawner (the client's debris entity); without one installed no spawner
// is made.
using ChopperDebrisMaker = MessageReceiver* (*)(const ChopperType& type);
void SetChopperDebrisMaker(ChopperDebrisMaker maker);

// Empties the process-wide array so that a test can load another "Choppers" folder. The game
// never calls it: it loads the types once.
void ClearChopperTypesForTests();
