// The engine core's hot paths, each beside its baseline (a benchmark of the same name ending in
// "_Baseline", run in the same program): message dispatch through a class's map against a plain
// virtual call doing the same work, a broadcast over a dispatcher against a loop of the same
// virtual calls over the same receivers, and formatting through the shared buffer. Broadcasts
// also report the heap allocations they make per broadcast.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/EntityDispatcher.h"
#include "core/SharedName.h"

namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

// Every heap allocation of the program is counted.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    uint32_t OnRender(float* dt) {
        renderTime += *dt;
        return 1;
    }
    uint32_t OnOther(void*) { return 1; }
    float time = 0;
    float renderTime = 0;
};

// The baseline: the same work behind plain virtual functions.
class PlainBase {
public:
    virtual ~PlainBase() = default;
    virtual uint32_t Update(float* dt) = 0;
    virtual uint32_t Render(float* dt) = 0;
};
class PlainEntity : public PlainBase {
public:
    uint32_t Update(float* dt) override {
        time += *dt;
        return 1;
    }
    uint32_t Render(float* dt) override {
        renderTime += *dt;
        return 1;
    }
    float time = 0;
    float renderTime = 0;
};

class Dispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 3;
};

// Keeps the compiler from seeing through the object's type.
template <typename T>
T* Opaque(T* p) {
    benchmark::DoNotOptimize(p);
    return p;
}

void BM_DispatchSameMessage(benchmark::State& state) {
    Entity entity;
    MessageReceiver* e = Opaque<MessageReceiver>(&entity);
    float dt = 0.01f;
    for (auto _ : state) benchmark::DoNotOptimize(e->HandleMessage(kUpdate, &dt, 4, 0));
}
BENCHMARK(BM_DispatchSameMessage);

void BM_DispatchSameMessage_Baseline(benchmark::State& state) {
    PlainEntity entity;
    PlainBase* e = Opaque<PlainBase>(&entity);
    float dt = 0.01f;
    for (auto _ : state) benchmark::DoNotOptimize(e->Update(&dt));
}
BENCHMARK(BM_DispatchSameMessage_Baseline);

// Two messages in turn through one receiver: the class's one-entry cache misses every time.
void BM_DispatchAlternating(benchmark::State& state) {
    Entity entity;
    MessageReceiver* e = Opaque<MessageReceiver>(&entity);
    float dt = 0.01f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->HandleMessage(kUpdate, &dt, 4, 0));
        benchmark::DoNotOptimize(e->HandleMessage(kRender, &dt, 4, 0));
    }
}
BENCHMARK(BM_DispatchAlternating);

void BM_DispatchAlternating_Baseline(benchmark::State& state) {
    PlainEntity entity;
    PlainBase* e = Opaque<PlainBase>(&entity);
    float dt = 0.01f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->Update(&dt));
        benchmark::DoNotOptimize(e->Render(&dt));
    }
}
BENCHMARK(BM_DispatchAlternating_Baseline);

void BM_Broadcast(benchmark::State& state) {
    Dispatcher dispatcher;
    std::vector<Entity> entities(static_cast<size_t>(state.range(0)));
    for (Entity& e : entities) dispatcher.AddWithNewHandle(&e);
    float dt = 0.01f;
    dispatcher.Broadcast(kUpdate, &dt, 4, 0);
    const int64_t before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(dispatcher.Broadcast(kUpdate, &dt, 4, 0));
    state.counters["allocs_per_broadcast"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    for (Entity& e : entities) dispatcher.Remove(&e);
}
BENCHMARK(BM_Broadcast)->Arg(100)->Arg(1000);

// The same HandleMessage calls over the same receivers, without the dispatcher.
void BM_Broadcast_Baseline(benchmark::State& state) {
    std::vector<Entity> entities(static_cast<size_t>(state.range(0)));
    std::vector<MessageReceiver*> receivers;
    for (Entity& e : entities) receivers.push_back(&e);
    float dt = 0.01f;
    for (auto _ : state) {
        uint32_t handled = 0;
        for (MessageReceiver* r : *Opaque(&receivers)) handled += r->HandleMessage(kUpdate, &dt, 4, 0);
        benchmark::DoNotOptimize(handled);
    }
}
BENCHMARK(BM_Broadcast_Baseline)->Arg(100)->Arg(1000);

void BM_Format(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SharedName::Format("%s\\%s", "Textures", "crete07.ZVT"));
}
BENCHMARK(BM_Format);
}  // namespace
