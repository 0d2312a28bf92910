// What the client half of an explosion shows of its type: one animation per frame folder of the
// type (frames through the video device, anchored by the folder's name) and one debris emitter
// per debris pattern. They are made on first use for the current client game, the emitters
// joining its dispatcher (which owns them) with the frame's shared parameters as parent.
#pragma once

#include <memory>
#include <vector>

class EntityDispatcher;
class FileAnimatedTexture;
class Video;
class zvDebris;
struct ExplosionType;

struct ExplosionTypeAssets {
    ExplosionTypeAssets();
    ~ExplosionTypeAssets();
    ExplosionTypeAssets(ExplosionTypeAssets&&) noexcept;
    ExplosionTypeAssets& operator=(ExplosionTypeAssets&&) noexcept;

    std::vector<std::unique_ptr<FileAnimatedTexture>> textures;  // in the type's folder order
    std::vector<zvDebris*> debris;                               // in the type's pattern order
};

// The type's assets for this video device and dispatcher; a different device or dispatcher (a
// new client game) starts over.
const ExplosionTypeAssets& ClientExplosionAssets(const ExplosionType& type, Video* video, EntityDispatcher* dispatcher);
// Drops the animations (before the video device goes); the emitters stay with their dispatcher.
void ForgetClientExplosionAssets();
