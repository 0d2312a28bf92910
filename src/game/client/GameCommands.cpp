/*
 * Defines the client's console commands and the camera-preset helpers they share. Each command
 * looks up the one client application when it runs and does nothing without one. The camera
 * setters reach their preset through ChopperTypePreset, which asks the installed edit source for a
 * chopper type and a mode. SAVECAM writes each preset through a temporary file that is renamed
 * into place.
 */
#include "game/client/GameCommands.h"

#include <cmath>
#include <cstdlib>

#include "core/Log.h"
#include "core/Stream.h"
#include "engine/MLP.h"
#include "game/chopper/CameraPresetFile.h"
#include "game/chopper/ChopperType.h"
#include "game/client/ClientApp.h"
#include "platform/os/Files.h"

namespace {

// Null until SetCameraEditSource runs; without a source every camera command finds no target.
CameraEditSource& EditSource() {
    static CameraEditSource source = nullptr;
    return source;
}

// The preset the setters change, in the one client application.
CameraPreset* CurrentPreset() {
    ClientApp* app = TheClientApp();
    return app != nullptr ? ChopperTypePreset(*app) : nullptr;
}

class ClientEntityDumpCommand : public ConsoleCommand {
public:
    ClientEntityDumpCommand() : ConsoleCommand("ENTITYDUMP") {}
    void Execute(const SharedName&) override {
        if (ClientApp* app = TheClientApp()) app->Game().Dispatcher().Dump();
    }
};

class CamEditCommand : public ConsoleCommand {
public:
    CamEditCommand() : ConsoleCommand("CAMEDIT") {}
    void Execute(const SharedName&) override {
        // Each run flips the edit flag; the argument text is ignored.
        if (ClientApp* app = TheClientApp()) app->SetCameraEdit(!app->CameraEdit());
    }
};

class CamSetLerpCommand : public ConsoleCommand {
public:
    CamSetLerpCommand() : ConsoleCommand("CAMSETLERP") {}
    void Execute(const SharedName& arguments) override {
        CameraPreset* preset = CurrentPreset();
        // The preset changes only when ReadFollowRate accepts the text, so "-1" leaves the current
        // follow rate as it was.
        float rate = 0.0f;
        if (preset != nullptr && ReadFollowRate(arguments, &rate)) preset->followRate = rate;
    }
};

class CamSetViewEntityCommand : public ConsoleCommand {
public:
    CamSetViewEntityCommand() : ConsoleCommand("CAMSETVIEWENTITY") {}
    void Execute(const SharedName& arguments) override {
        // Any non-zero integer turns the flag on: "-5" stores 1, while "0" or "abc" stores 0.
        if (CameraPreset* preset = CurrentPreset()) preset->viewEntity = ReadFlag(arguments);
    }
};

class CamSetAttachedCommand : public ConsoleCommand {
public:
    CamSetAttachedCommand() : ConsoleCommand("CAMSETATTACHED") {}
    void Execute(const SharedName& arguments) override {
        if (CameraPreset* preset = CurrentPreset()) preset->attached = ReadFlag(arguments);
    }
};

class SaveCamCommand : public ConsoleCommand {
public:
    SaveCamCommand() : ConsoleCommand("SAVECAM") {}
    void Execute(const SharedName&) override {
        ClientApp* app = TheClientApp();
        if (app == nullptr || EditSource() == nullptr) return;
        // Only the type is used, not the mode, so all ten presets are saved even while the mode is
        // -1 or outside 0 to 9.
        CameraEditTarget target = EditSource()(*app);
        if (target.type != nullptr) SaveCameraPresets(*target.type);
    }
};

// The commands live as long as the process; the client application registers them.
struct ClientCommands {
    ClientEntityDumpCommand entityDump;
    CamEditCommand camEdit;
    CamSetLerpCommand camSetLerp;
    CamSetViewEntityCommand camSetViewEntity;
    CamSetAttachedCommand camSetAttached;
    SaveCamCommand saveCam;
};

ClientCommands& Commands() {
    // One function-local static, made on first registration, so the pointers given to the command
    // map stay valid for the process.
    static ClientCommands commands;
    return commands;
}

}  // namespace

void SetCameraEditSource(CameraEditSource source) { EditSource() = source; }

CameraPreset* ChopperTypePreset(ClientApp& app) {
    if (EditSource() == nullptr) return nullptr;
    CameraEditTarget target = EditSource()(app);
    // The mode must index cameraPresets: mode 3 gives cameraPresets[3], while -1 (the target's
    // default) or kCameraPresetCount gives null.
    if (target.type == nullptr || target.mode < 0 || target.mode >= kCameraPresetCount) return nullptr;
    return &target.type->cameraPresets[target.mode];
}

void RegisterClientCommands(ClientApp& app) {
    ClientCommands& c = Commands();
    app.RegisterCommand(&c.entityDump);
    app.RegisterCommand(&c.camEdit);
    app.RegisterCommand(&c.camSetLerp);
    app.RegisterCommand(&c.camSetViewEntity);
    app.RegisterCommand(&c.camSetAttached);
    app.RegisterCommand(&c.saveCam);
}

bool ReadFollowRate(const SharedName& arguments, float* rate) {
    float value = arguments.ToFloat();
    // NaN and infinity fail isfinite and are refused; 0 is accepted. On refusal *rate is not
    // touched.
    if (!std::isfinite(value) || value < 0.0f) return false;
    *rate = value;
    return true;
}

uint8_t ReadFlag(const SharedName& arguments) {
    // strtoll saturates where atoi would wrap a large number to 0.
    long long value = std::strtoll(arguments.CStr(), nullptr, 10);
    return value != 0 ? 1 : 0;
}

void SaveCameraPresets(const ChopperType& type) {
    for (int i = 0; i < kCameraPresetCount; ++i) {
        // For preset 3 the names are "<path>\3.CAM" and "<path>\3.CAM.PART".
        SharedName fileName = SharedName::Format("%s\\%d.CAM", type.path.CStr(), i);
        SharedName partName = SharedName::Format("%s.PART", fileName.CStr());
        uint8_t bytes[kCameraPresetFileSize];
        FormatCameraPreset(type.cameraPresets[i], bytes);
        // Whoever put a folder, a FIFO or a device there keeps it.
        const plat::PathKind kind = plat::GetPathKind(fileName.CStr());
        // Only kOther is refused; any other kind goes on to the write, which replaces an existing
        // file.
        if (kind == plat::PathKind::kOther) {
            ConsoleHub::Error(EngineLog(), "SAVECAM: %s %s; it is left alone", fileName.CStr(),
                              plat::NameFault(kind));
            continue;
        }
        FileOutputStream out(partName);
        bool saved = false;
        if (out.IsOpen()) {
            out.WriteBytes(bytes, static_cast<int>(sizeof bytes));
            const plat::FilePath part = plat::FilePath::FromGame(partName.CStr());
            // The rename runs only after a successful close, so the .CAM file is replaced only by
            // a complete .PART file; on failure the .PART file is removed and the old .CAM stays.
            saved = out.Close() && plat::RenameFile(part, plat::FilePath::FromGame(fileName.CStr()));
            if (!saved) plat::RemoveFile(part);
        }
        if (!saved) ConsoleHub::Error(EngineLog(), "SAVECAM: cannot write %s; it is left as it was", fileName.CStr());
    }
}
