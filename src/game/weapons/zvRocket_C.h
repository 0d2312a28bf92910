// The client half of a rocket: made from the server's creation record, it repeats the server's
// flight computation every frame (so it needs no further state from the server), draws its
// kind's model, plays its kind's flight loop fading in over the first second and the launch
// sound once. It goes when the server's zvDestroyEntity arrives. Objects are pooled.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "game/effects/GameSound.h"
#include "render/VisScene.h"

struct RocketKind;

class zvRocket_C : public Receiver<zvRocket_C, VisEntity> {
public:
    static const EntityClassInfo& Info();
    // Distances of the flight loop and the launch sound.
    static constexpr float kSoundMinDistance = 50.0f;
    static constexpr float kSoundMaxDistance = 250.0f;

    // A pooled rocket (or a new one) without a kind, for the client entity factory.
    static zvRocket_C* Create();
    static int PooledCount();

    zvRocket_C();
    ~zvRocket_C() override;

    uint32_t OnDestroyEntity(void* data, uint32_t size);
    uint32_t OnSceneDel(void* data);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnCreateEntity(void* record);
    uint32_t OnOrientation(OrientationInfo* info);
    uint32_t OnUpdate(float* dt);
    uint32_t OnVisData(VisBounds* bounds);
    uint32_t OnVisTest(VisTestInfo* info);
    uint32_t OnRender(RenderInfo* info);

    const Vec3& Position() const { return position_; }
    const Quaternion& Orientation() const { return orientation_; }
    float Speed() const { return speed_; }
    uint32_t Target() const { return target_; }
    float Fade() const { return fade_; }
    const RocketKind* Kind() const { return kind_.get(); }
    const GameLoopSound& LoopSound() const { return loop_; }

private:
    Vec3 HalfExtents() const;

    Vec3 position_{0.0f, 0.0f, 0.0f};
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    float speed_ = 0.0f;
    uint32_t target_ = 0;
    GameLoopSound loop_;
    float fade_ = 0.0f;
    std::shared_ptr<RocketKind> kind_;
};
