// The server half of an explosion: it holds the explosion for its type's duration and tells the
// clients about it; the clients' halves show and sound it and end by their own clock. An
// explosion tied to an entity keeps its position as an offset in that entity's frame. Objects
// are pooled: removal puts them back, creation takes the last one.
#pragma once

#include <cstdint>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"

struct ExplosionType;

class zvExplosion_S : public Receiver<zvExplosion_S> {
public:
    static const EntityClassInfo& Info();

    zvExplosion_S();

    uint32_t OnDestroyEntity(void* data, uint32_t size, uint32_t extra);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnExportEntity(uint32_t* clientId);
    uint32_t OnUpdate(float* dt);

    const Vec3& Position() const { return position_; }
    uint32_t Follow() const { return follow_; }
    uint32_t Source() const { return source_; }
    float TimeLeft() const { return timeLeft_; }
    const ExplosionType* Type() const { return type_; }
    uint32_t DebrisIndex() const { return debrisIndex_; }

    // Takes a pooled explosion (or makes one) and sets it up; the caller adds it to the server
    // dispatcher with a new handle.
    static zvExplosion_S* Acquire(const Vec3& position, uint32_t follow, uint32_t source, uint32_t typeId,
                                  uint32_t debrisIndex);
    static int PooledCount();

private:
    Vec3 position_{0.0f, 0.0f, 0.0f};
    uint32_t follow_ = 0;
    uint32_t source_ = 0;
    float timeLeft_ = 0.0f;
    const ExplosionType* type_ = nullptr;
    uint32_t debrisIndex_ = 0;
};
