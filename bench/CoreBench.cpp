// The engine core's hot paths: message dispatch through a class's map (the cached common case and
// a scan), broadcasts over a dispatcher, and formatting through the shared buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/EntityDispatcher.h"
#include "core/SharedName.h"

namespace {
constexpr MessageId kUpdate = MessageIdFromName("zvUpdate");
constexpr MessageId kRender = MessageIdFromName("zvRender");
constexpr MessageId kOther = MessageIdFromName("zvOther");

class Entity : public Receiver<Entity> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvBenchEntity_S", MessageIdFromName("zvBenchEntity")};
        return info;
    }
    Entity() {
        RegisterHandler<&Entity::OnOther>(kOther);
        RegisterHandler<&Entity::OnRender>(kRender);
        RegisterHandler<&Entity::OnUpdate>(kUpdate);
    }
    uint32_t OnUpdate(float* dt) {
        time += *dt;
        return 1;
    }
    uint32_t OnRender(void*) { return 1; }
    uint32_t OnOther(void*) { return 1; }
    float time = 0;
};

class Dispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 3;
};

void BM_DispatchSameMessage(benchmark::State& state) {
    Entity e;
    float dt = 0.01f;
    for (auto _ : state) benchmark::DoNotOptimize(e.HandleMessage(kUpdate, &dt, 4, 0));
}
BENCHMARK(BM_DispatchSameMessage);

void BM_DispatchAlternating(benchmark::State& state) {
    Entity e;
    float dt = 0.01f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.HandleMessage(kUpdate, &dt, 4, 0));
        benchmark::DoNotOptimize(e.HandleMessage(kRender, &dt, 4, 0));
    }
}
BENCHMARK(BM_DispatchAlternating);

void BM_Broadcast(benchmark::State& state) {
    Dispatcher dispatcher;
    std::vector<Entity> entities(static_cast<size_t>(state.range(0)));
    for (Entity& e : entities) dispatcher.AddWithNewHandle(&e);
    float dt = 0.01f;
    for (auto _ : state) benchmark::DoNotOptimize(dispatcher.Broadcast(kUpdate, &dt, 4, 0));
    for (Entity& e : entities) dispatcher.Remove(&e);
}
BENCHMARK(BM_Broadcast)->Arg(100)->Arg(1000);

void BM_Format(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SharedName::Format("%s\\%s", "Textures", "crete07.ZVT"));
}
BENCHMARK(BM_Format);
}  // namespace
