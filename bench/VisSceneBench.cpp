// Collecting what a camera sees among 10,000 entities spread over a 4096 x 4096 world: through
// the visibility scene's quadtree (depth 7, as the client builds it) against asking every entity
// in turn, the same zvVisTest that the scene sends to the entities of the nodes it keeps.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/EntityDispatcher.h"
#include "core/messages/GameMessages.h"
#include "render/Camera.h"
#include "render/VisScene.h"

namespace {

// A test entity that reports a fixed 8-unit box around its centre, both to the scene that places
// it and to the visibility test.
class Thing : public Receiver<Thing, VisEntity> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvBenchThing_C", MessageIdFromName("zvBenchThing")};
        return info;
    }
    explicit Thing(const Vec3& centre) : centre(centre) {
        RegisterHandler<&Thing::OnVisData>(zvVisData);
        RegisterHandler<&Thing::OnVisTest>(zvVisTest);
    }
    // Answers the scene's request for bounds; returning 1 marks the message handled.
    uint32_t OnVisData(VisBounds* bounds) {
        bounds->centre = centre;
        bounds->halfExtents = {4.0f, 4.0f, 4.0f};
        return 1;
    }
    uint32_t OnVisTest(VisTestInfo* info) {
        // The same box as in OnVisData, so the quadtree and the per-entity test judge the entity
        // by identical bounds.
        info->visible = info->camera->IsBoxVisible(centre, {4.0f, 4.0f, 4.0f}) ? 1 : 0;
        return 1;
    }
    Vec3 centre;
};

class Dispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 3;
};

struct World {
    World() {
        // A centre at the origin with half extents of 2048 spans the 4096 x 4096 world; depth 7
        // matches the client's scene.
        scene.Build({0.0f, 0.0f, 0.0f}, {2048.0f, 500.0f, 2048.0f}, 7);
        // The scene listens before any entity is added, so it hears of every entity placed below.
        dispatcher.AddListener(&scene);
        // A fixed seed for a linear congruential generator places the same entities on every run;
        // next() takes 16 bits of the state and scales them to 0..1.
        uint32_t x = 12345;
        auto next = [&x] {
            x = x * 1664525u + 1013904223u;
            return static_cast<float>((x >> 8) & 0xFFFF) / 65535.0f;
        };
        for (int i = 0; i < 10000; ++i) {
            // x and z fall in -2000..2000 and y in 0..200.
            things.push_back(std::make_unique<Thing>(Vec3{next() * 4000.0f - 2000.0f, next() * 200.0f, next() * 4000.0f - 2000.0f}));
            dispatcher.AddWithNewHandle(things.back().get());
        }
        // At one edge of the world looking across it, seeing 1500 units far.
        const int32_t rect[4] = {0, 0, 1024, 768};
        camera.SetViewport(rect);
        camera.SetViewDistance(1500.0f);
        camera.position = {0.0f, 100.0f, -2000.0f};
        camera.Update();
    }
    ~World() {
        // Members are destroyed in reverse order, so the entities would be freed before the
        // dispatcher; removing them first leaves it no pointer to a freed entity.
        for (auto& t : things) dispatcher.Remove(t.get());
    }
    Dispatcher dispatcher;
    VisScene scene;
    Camera camera;
    std::vector<std::unique_ptr<Thing>> things;
};

World& TheWorld() {
    // Both benchmarks share one world, built on first use and outside their timed loops.
    static World world;
    return world;
}

void BM_AskEveryEntityBaseline(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<MessageReceiver*> visible;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later iterations do not allocate.
        visible.clear();
        for (auto& t : w.things) {
            VisTestInfo info{&w.camera, 0};
            // An entity counts only when its handler reports the message handled and the test sets
            // visible.
            if (t->HandleMessage(zvVisTest, &info, sizeof(info), 0) != 0 && info.visible != 0) visible.push_back(t.get());
        }
        benchmark::DoNotOptimize(visible.data());
    }
    // The final count lets the two benchmarks be checked to find the same number of entities.
    state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_AskEveryEntityBaseline);

void BM_CollectThroughQuadtree(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        w.scene.Collect(&w.camera, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(w.scene.Visible().data());
    }
    state.counters["visible"] = static_cast<double>(w.scene.Visible().size());
}
BENCHMARK(BM_CollectThroughQuadtree);

}  // namespace
