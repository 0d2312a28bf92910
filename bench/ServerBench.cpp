// One server update with eight choppers flying over the demo world, against a baseline in the
// same run: the bare collision queries that such an update has to make (per chopper: two flight
// steps, each a sweep ray and a body box test against the world, then the ground probe and the
// target seeker), made directly on a collision space holding the same world mesh. The ratio
// shows what the game logic, the messages and the world's own contact pass add.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ServerBenchWorld.h"
#include "collision/PhysicsSpace.h"
#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CollisionMessages.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/server/ServerApp.h"
#include "game/world/zvWorld_S.h"

namespace {

constexpr int kChoppers = 8;
constexpr float kFrameTime = 1.0f / 60.0f;  // two flight steps per update

using benchworld::DemoFolder;

struct SinkNames {
    static constexpr const char* kClassName = "zvBenchSink_S";
    static constexpr const char* kMessageName = "zvBenchSink";
};
using Sink = benchworld::ContactSink<SinkNames>;

Vec3 StartPoint(int i) {
    return {-300.0f + 80.0f * static_cast<float>(i), 60.0f + 12.0f * static_cast<float>(i), -200.0f};
}

void ServerUpdateEightChoppers(benchmark::State& state) {
    DemoFolder folder;
    ClearChopperTypesForTests();
    ServerApp app(0);
    for (int i = 0; i < kChoppers; ++i) {
        ChopperRequest request{};
        app.Mission()->HandleMessage(zvRequestChopper, &request, sizeof(request), 100 + i);
        zvChopper_S* chopper = app.Mission()->Players().back().chopper;
        chopper->Respawn(StartPoint(i));
        // Forward while turning: each circles over the town.
        ChopperControls controls{2.0f + 0.5f * static_cast<float>(i), 0.0f, kButtonForward};
        chopper->HandleMessage(zvChopperInput, &controls, sizeof(controls), 100 + i);
    }
    for (int i = 0; i < 60; ++i) app.Step(kFrameTime);
    for (auto _ : state) app.Step(kFrameTime);
    int alive = 0;
    for (const PlayerEntry& player : app.Mission()->Players()) alive += player.chopper->IsDead() ? 0 : 1;
    state.counters["alive"] = alive;
    app.Mission()->RemoveAllPlayers();
    ClearChopperTypesForTests();
}
BENCHMARK(ServerUpdateEightChoppers)->Unit(benchmark::kMicrosecond);

void BaselineCollisionQueries(benchmark::State& state) {
    DemoFolder folder;
    // The world mesh in a space of its own, loaded by the game's server world.
    benchworld::BaselineWorld world;
    PhysicsSpace& space = world.Space();

    Sink sink;
    std::vector<std::unique_ptr<PhysicsGeometry>> geometries;
    struct Rig {
        PhysicsBox* body;
        PhysicsRay* sweep;
        PhysicsRay* probe;
        PhysicsSphere* seeker;
    };
    std::vector<Rig> rigs;
    auto keep = [&](auto geometry, uint32_t category, uint32_t collide) {
        auto* raw = geometry.get();
        raw->SetOwner(&sink);
        raw->SetCategoryBits(category);
        raw->SetCollideBits(collide);
        space.Add(raw);
        geometries.push_back(std::move(geometry));
        return raw;
    };
    for (int i = 0; i < kChoppers; ++i) {
        Rig rig{keep(std::make_unique<PhysicsBox>(Vec3{1.0f, 1.0f, 1.0f}), 0x802, 3),
                keep(std::make_unique<PhysicsRay>(3.0f), 4, 1), keep(std::make_unique<PhysicsRay>(1000.0f), 4, 1),
                keep(std::make_unique<PhysicsSphere>(5000.0f), 0, 32)};
        rig.sweep->Disable();
        rig.probe->Disable();
        rig.seeker->Disable();
        rigs.push_back(rig);
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += kFrameTime;
        for (int i = 0; i < kChoppers; ++i) {
            const Rig& rig = rigs[static_cast<size_t>(i)];
            Vec3 p = StartPoint(i);
            p.x += 100.0f * std::sin(t + static_cast<float>(i));
            p.z += 100.0f * std::cos(t + static_cast<float>(i));
            rig.seeker->SetPosition(p);
            rig.seeker->Collide();
            for (int step = 0; step < 2; ++step) {
                rig.sweep->Set(p, {0.0f, 0.0f, 1.0f});
                rig.sweep->Collide();
                rig.body->SetPosition(p);
                rig.body->Collide();
            }
            rig.probe->Set(p, {0.0f, -1.0f, 0.0f});
            rig.probe->Collide();
        }
    }
    benchmark::DoNotOptimize(sink.contacts);
    world.Release();
}
BENCHMARK(BaselineCollisionQueries)->Unit(benchmark::kMicrosecond);

}  // namespace
