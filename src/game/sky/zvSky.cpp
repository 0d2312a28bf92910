#include "game/sky/zvSky.h"

#include <algorithm>
#include <vector>

#include "core/ResourceFactory.h"
#include "core/Stream.h"
#include "render/Camera.h"
#include "render/FrameParamBlock.h"
#include "render/MeshObject.h"
#include "render/Video.h"

namespace {
constexpr const char* kSkyModel = "Models\\Sky.ZVM";

// The first `limit` bytes of a file; empty when it cannot be opened.
std::vector<uint8_t> ReadHead(const SharedName& fileName, size_t limit) {
    FileInputStream stream(fileName);
    if (!stream.IsOpen() || stream.Size() <= 0) return {};
    std::vector<uint8_t> bytes(std::min(static_cast<size_t>(stream.Size()), limit));
    const int read = stream.ReadBytes(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max(read, 0)));
    return bytes;
}

// Takes the first search folder equal to `folder` out of the factory again.
void RemoveFirstFolder(ResourceFactory& factory, const SharedName& folder) {
    std::vector<SharedName> folders = factory.Folders();
    auto it = std::find(folders.begin(), folders.end(), folder);
    if (it == folders.end()) return;
    folders.erase(it);
    factory.ClearFolders();
    for (const SharedName& f : folders) factory.AddFolder(f);
}
}  // namespace

const EntityClassInfo& zvSky::Info() {
    static EntityClassInfo info{"zvSky", MessageIdFromName("zvSky")};
    return info;
}

zvSky::zvSky(const SharedName& folder) : folder_(folder) {
    for (SkyLight& light : lights_) light = DefaultSkyLight();
    RegisterHandler<&zvSky::OnRender>(zvRender);

    // Folders are searched from the last added, so the sky's own textures win while it loads.
    TextureFactory().AddFolder(folder_);
    mesh_ = std::make_unique<MeshObject>(SharedName(kSkyModel));
    RemoveFirstFolder(TextureFactory(), folder_);
    mesh_->SetParent(&FrameParamBlock());

    const std::vector<uint8_t> flare =
        ReadHead(SharedName::Format("%s\\Flare.MCS", folder_.CStr()), kSkyFlareFileSize);
    if (!ParseSkyFlare(flare.data(), flare.size(), flare_)) {
        flare_ = {0.0f, 0.0f, -1.0f};
        flareRead_ = 0;
        return;
    }
    flareRead_ = 1;
    const std::vector<uint8_t> lighting =
        ReadHead(SharedName::Format("%s\\Lighting.MCS", folder_.CStr()), kSkyLightingFileSize);
    ParseSkyLighting(lighting.data(), lighting.size(), lights_);
}

zvSky::~zvSky() = default;

uint32_t zvSky::OnRender(RenderInfo* info) {
    Matrix4 world = Matrix4::Identity();
    world.m[3][0] = info->camera->position.x;
    world.m[3][1] = info->camera->position.y;
    world.m[3][2] = info->camera->position.z;
    // The dome is drawn at the far plane (a depth range of [1, 1]) after the solid scene, with a
    // depth test: it fills only the pixels that nothing else covered, instead of every pixel of
    // the picture before the ground and buildings shade most of them again.
    Video* video = mesh_->GetMesh() != nullptr ? mesh_->GetMesh()->video : nullptr;
    const bool drawn = video != nullptr && (mesh_->passMask & (1u << (info->layer & 31))) != 0;
    if (drawn) video->SetViewport(nullptr, video->ViewportRect(), 1.0f, 1.0f);
    mesh_->Render(&world, info->layer);
    if (drawn) video->SetViewport(nullptr, video->ViewportRect(), 0.0f, 1.0f);
    return 1;
}
