// The game's console commands of the client application: the camera-preset editor ("CAMEDIT",
// the setters "CAMSETLERP", "CAMSETVIEWENTITY", "CAMSETATTACHED" and "SAVECAM", which writes the
// ten presets of the local player's chopper type back to its .CAM files) and "ENTITYDUMP", the
// census of the client dispatcher. They are process-wide objects that find the one client
// application when they run; the client application registers them in its constructor. The
// server application's "ENTITYDUMP" is its own (game/server/ServerApp.h).
#pragma once

#include <cstdint>

#include "core/SharedName.h"

class ClientApp;
struct CameraPreset;
struct ChopperType;

// What the camera commands edit: the chopper type of the local player's chopper in the current
// client mission (null while there is no mission or no player chopper) and the entity camera's
// current mode, whose number selects the preset.
struct CameraEditTarget {
    ChopperType* type = nullptr;
    int32_t mode = -1;
};
// Reports the target of a client application; installed by the code that owns the client mission
// and the entity camera. Without one the camera commands find no target and do nothing.
using CameraEditSource = CameraEditTarget (*)(ClientApp& app);
void SetCameraEditSource(CameraEditSource source);
// The preset whose number is the camera's mode (0 to 9) in the chopper type the source reports
// for the application; null while there is no such type or the mode is not a preset number.
CameraPreset* ChopperTypePreset(ClientApp& app);

// Registers the client's commands in its command map, in the order "ENTITYDUMP", "CAMEDIT",
// "CAMSETLERP", "CAMSETVIEWENTITY", "CAMSETATTACHED", "SAVECAM".
void RegisterClientCommands(ClientApp& app);

// The follow rate "CAMSETLERP" reads (bad text reads as 0); false for a negative or not finite
// value, which would stall or break the camera and is refused.
bool ReadFollowRate(const SharedName& arguments, float* rate);
// 1 when the argument read as an integer is not 0, else 0 (bad text reads as 0). Read without
// overflow: a large number is still not 0.
uint8_t ReadFlag(const SharedName& arguments);

// Writes the ten presets of the type to "<path>\<n>.CAM", n = 0 to 9. Each file is written whole
// under a temporary name and then put in place, so a failed write never leaves a cut preset; a
// file that cannot be written, or a name that is not a file's, is logged and skipped, and the others
// are still written.
void SaveCameraPresets(const ChopperType& type);
