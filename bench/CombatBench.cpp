// One server update with 100 enemy aircraft and 200 rockets over the demo world (goal: under
// 1 ms), against a baseline in the same run: the bare collision tests such an update makes (one
// box test per aircraft and one sphere test per rocket after moving it), made directly on a
// collision space holding the same world mesh. The ratio shows what the flight, steering,
// messages and state records add to the collision work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ServerBenchWorld.h"
#include "collision/PhysicsSpace.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CollisionMessages.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/enemy/EnemyType.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/explosion/ExplosionType.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/mission/zvScoreMission_S.h"
#include "game/server/ServerApp.h"
#include "game/weapons/zvRocketLauncher_S.h"
#include "game/weapons/zvRocket_S.h"
#include "game/world/zvWorld_S.h"

namespace {

constexpr int kEnemies = 100;
constexpr int kRockets = 200;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kForever = 1e9f;

// The demo world's folder with the three enemy kinds as well, the type tables emptied.
class DemoFolder : public benchworld::DemoFolder {
public:
    DemoFolder() {
        std::filesystem::create_directories(Path() / "Enemies");
        for (const char* name : {"Fighter.ZVM", "Bomber.ZVM", "Blimp.ZVM"}) std::ofstream(Path() / "Enemies" / name) << "x";
        ClearChopperTypesForTests();
        ClearEnemyTypesForTests();
        ClearExplosionTypesForTests();
    }
};

struct SinkNames {
    static constexpr const char* kClassName = "zvCombatBenchSink_S";
    static constexpr const char* kMessageName = "zvCombatBenchSink";
};
using Sink = benchworld::ContactSink<SinkNames>;

Vec3 EnemyStart(int i) {
    const float a = 6.2831853f * static_cast<float>(i) / kEnemies;
    return {2000.0f * std::sin(a), 500.0f + 3.0f * static_cast<float>(i), 2000.0f * std::cos(a)};
}

Vec3 RocketStart(int i) {
    return {-1500.0f + 15.0f * static_cast<float>(i), 400.0f + static_cast<float>(i % 7) * 40.0f, -1500.0f};
}

void ServerUpdateEnemiesAndRockets(benchmark::State& state) {
    DemoFolder folder;
    ServerApp app(0);
    ChopperRequest request{};
    app.Mission()->HandleMessage(zvRequestChopper, &request, sizeof(request), 100);
    zvChopper_S* chopper = app.Mission()->Players().back().chopper;
    chopper->Respawn({0.0f, 600.0f, 0.0f});
    EntityDispatcher& dispatcher = app.Game().Dispatcher();
    // The mission spawns nothing more while the benchmark runs.
    if (auto* mission = dynamic_cast<zvScoreMission_S*>(app.Mission())) mission->SetSpawnTimer(kForever);

    // The aircraft hunt the player without firing, so the entity count stays the same.
    const std::vector<const EnemyType*>& fighters = FighterTypes();
    for (int i = 0; i < kEnemies; ++i) {
        const Vec3 at = EnemyStart(i);
        auto* enemy = new zvEnemyFighter_S(&at, chopper->Handle(), fighters[0]->id);
        enemy->SetWeaponKind(kEnemyWeaponNone);
        dispatcher.AddWithNewHandle(enemy);
    }
    // Small rockets over the town, half of them seeking the player (whose chopper they never
    // hit: it is their carrier), so the steering runs too.
    zvRocketLauncher_S launcher(chopper->Handle(), 0, 0);
    const Quaternion level{0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < kRockets; ++i) {
        const Vec3 at = RocketStart(i);
        const uint32_t target = i % 2 == 0 ? chopper->Handle() : 0;
        zvRocket_S* rocket = CreateRocket(&at, &level, 100.0f, target, chopper->Handle(), kForever, 0);
        dispatcher.AddWithNewHandle(rocket);
    }
    for (auto _ : state) app.Step(kFrameTime);
    int enemies = 0, rockets = 0;
    for (MessageReceiver* receiver : dispatcher.Receivers()) {
        enemies += dynamic_cast<zvEnemyFighter_S*>(receiver) ? 1 : 0;
        rockets += dynamic_cast<zvRocket_S*>(receiver) ? 1 : 0;
    }
    state.counters["enemies"] = enemies;
    state.counters["rockets"] = rockets;
    app.Mission()->RemoveAllPlayers();
}
BENCHMARK(ServerUpdateEnemiesAndRockets)->Unit(benchmark::kMicrosecond);

void BaselineCollisionTests(benchmark::State& state) {
    DemoFolder folder;
    benchworld::BaselineWorld world;
    PhysicsSpace& space = world.Space();

    Sink sink;
    std::vector<std::unique_ptr<PhysicsGeometry>> geometries;
    for (int i = 0; i < kEnemies; ++i) {
        auto box = std::make_unique<PhysicsBox>(Vec3{0.5f, 0.5f, 0.5f});
        box->SetOwner(&sink);
        box->SetCategoryBits(34);
        box->SetCollideBits(3);
        space.Add(box.get());
        geometries.push_back(std::move(box));
    }
    for (int i = 0; i < kRockets; ++i) {
        auto sphere = std::make_unique<PhysicsSphere>(5.0f);
        sphere->SetOwner(&sink);
        sphere->SetCategoryBits(8);
        sphere->SetCollideBits(3);
        space.Add(sphere.get());
        sphere->Disable();
        geometries.push_back(std::move(sphere));
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += kFrameTime;
        for (int i = 0; i < kEnemies + kRockets; ++i) {
            Vec3 p = i < kEnemies ? EnemyStart(i) : RocketStart(i - kEnemies);
            p.x += 200.0f * t;
            PhysicsGeometry* geometry = geometries[static_cast<size_t>(i)].get();
            geometry->SetPosition(p);
            geometry->Collide();
        }
    }
    benchmark::DoNotOptimize(sink.contacts);
    for (auto& geometry : geometries) space.Remove(geometry.get());
    world.Release();
}
BENCHMARK(BaselineCollisionTests)->Unit(benchmark::kMicrosecond);

}  // namespace
