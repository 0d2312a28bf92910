/*
 * Caches, per explosion type id, the animations and debris emitters that the client shows for that
 * type. Build loads one animation per frame folder through the video device and makes one debris
 * emitter per pattern, adding each to the dispatcher. ClientExplosionAssets builds an entry only
 * the first time a type is asked for, and drops the whole cache when the video device or
 * dispatcher differs from the last call. Returned references stay valid until the cache is
 * cleared, since std::map nodes do not move on later inserts.
 */
#include "game/explosion/ClientExplosionAssets.h"

#include <map>

#include "core/EntityDispatcher.h"
#include "game/effects/zvDebris.h"
#include "game/explosion/ExplosionType.h"
#include "render/AnimatedTexture.h"
#include "render/FrameParamBlock.h"

namespace {

// 5 × 9.81, passed as the emitter's third constructor argument.
constexpr float kDebrisGravity = -49.05f;

struct AssetCache {
    Video* video = nullptr;
    EntityDispatcher* dispatcher = nullptr;
    std::map<uint32_t, ExplosionTypeAssets> types;
};

AssetCache& Cache() {
    static AssetCache cache;
    return cache;
}

ExplosionTypeAssets Build(const ExplosionType& type, Video* video, EntityDispatcher* dispatcher) {
    ExplosionTypeAssets assets;
    // Frames come through the video device: without one there is nothing to show.
    for (const ExplosionTexture& folder : type.textures) {
        // With no video device no animations are made at all, but the debris emitters still are.
        if (video == nullptr) break;
        auto animation =
            std::make_unique<FileAnimatedTexture>(video, SharedName::Format("%s\\*.ZVT", folder.folder.CStr()));
        // A folder without frames is skipped, so textures can hold fewer entries than the type has
        // folders.
        if (animation->FrameCount() == 0) continue;
        animation->anchorX = folder.anchorX;
        animation->anchorY = folder.anchorY;
        assets.textures.push_back(std::move(animation));
    }
    for (const SharedName& pattern : type.debris) {
        auto* emitter = new zvDebris(pattern, 0.0f, kDebrisGravity, 0.0f);
        emitter->SetParamParent(&FrameParamBlock());
        // Emitters are added only when a dispatcher is given.
        if (dispatcher != nullptr) dispatcher->AddWithNewHandle(emitter);
        assets.debris.push_back(emitter);
    }
    return assets;
}

}  // namespace

ExplosionTypeAssets::ExplosionTypeAssets() = default;
ExplosionTypeAssets::~ExplosionTypeAssets() = default;
ExplosionTypeAssets::ExplosionTypeAssets(ExplosionTypeAssets&&) noexcept = default;
ExplosionTypeAssets& ExplosionTypeAssets::operator=(ExplosionTypeAssets&&) noexcept = default;

const ExplosionTypeAssets& ClientExplosionAssets(const ExplosionType& type, Video* video, EntityDispatcher* dispatcher) {
    AssetCache& cache = Cache();
    // A change in either pointer clears every cached type before the new pair is stored.
    if (cache.video != video || cache.dispatcher != dispatcher) {
        ForgetClientExplosionAssets();
        cache.video = video;
        cache.dispatcher = dispatcher;
    }
    auto found = cache.types.find(type.id);
    // Build runs only on a cache miss; later calls for the same id return the same entry.
    if (found == cache.types.end()) found = cache.types.emplace(type.id, Build(type, video, dispatcher)).first;
    return found->second;
}

void ForgetClientExplosionAssets() {
    AssetCache& cache = Cache();
    // Clearing destroys the animations; the emitter pointers are dropped but the emitters
    // themselves are not deleted.
    cache.types.clear();
    cache.video = nullptr;
    cache.dispatcher = nullptr;
}
