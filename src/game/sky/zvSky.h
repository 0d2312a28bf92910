// The client's sky: a dome mesh ("Models\Sky.ZVM") drawn around the camera, and the three lights
// of the world read from the sky folder's "Lighting.MCS". The client world creates one for the
// folder "Skies\1"; the client application reads the lights each frame for the shaders' lighting
// parameters and draws the sky into the reflection cube map. The sky answers no zvVisData, so the
// visibility scene draws it in every pass.
#pragma once

#include <cstdint>
#include <memory>

#include "core/MessageReceiver.h"
#include "core/SharedName.h"
#include "core/messages/GameMessages.h"
#include "game/sky/SkyFile.h"
#include "render/VisScene.h"

class MeshObject;

class zvSky : public Receiver<zvSky, VisEntity> {
public:
    static const EntityClassInfo& Info();

    // Loads the dome with the folder searched first for its textures, then "Flare.MCS" and, only
    // when that was read, "Lighting.MCS". Missing or invalid files leave the defaults, silently.
    explicit zvSky(const SharedName& folder);
    ~zvSky() override;

    // Draws the dome's parts of the layer centred on the camera's position.
    uint32_t OnRender(RenderInfo* info);

    const SkyLight* Lights() const { return lights_; }
    const SharedName& Folder() const { return folder_; }
    bool HasFlare() const { return flareRead_ != 0; }
    const Vec3& Flare() const { return flare_; }
    MeshObject* Mesh() const { return mesh_.get(); }

private:
    std::unique_ptr<MeshObject> mesh_;
    SharedName folder_;
    uint8_t flareRead_ = 0;
    Vec3 flare_{0.0f, 0.0f, -1.0f};
    SkyLight lights_[3];
};
