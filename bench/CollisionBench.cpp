// The collision space's hot paths: one sphere tested against a space of many geometries (most
// far away, a few touching), and a bullet's ray tested against a terrain-sized triangle mesh.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "collision/PhysicsSpace.h"
#include "collision/PhysicsTriMesh.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"

namespace {

// A receiver that only counts the contacts sent to it; its handler returns 1 for each.
class Counter : public Receiver<Counter> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvBenchCounter_S", MessageIdFromName("zvBenchCounter")};
        return info;
    }
    Counter() { RegisterHandler<&Counter::OnContact>(zvContact); }
    uint32_t OnContact(ContactData*) {
        ++contacts;
        return 1;
    }
    int contacts = 0;
};

// A flat grid of n x n quads, one unit each, centred on the origin.
void FillGrid(PhysicsTriMesh& mesh, int n) {
    // Builds (n + 1) squared vertices, so for n = 256 x and z run from -128 to 128.
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) mesh.Vertices().push_back({x - n / 2.0f, 0, z - n / 2.0f});
    }
    for (uint32_t z = 0; z < static_cast<uint32_t>(n); ++z) {
        for (uint32_t x = 0; x < static_cast<uint32_t>(n); ++x) {
            // i is the quad's lower-left vertex; i + n + 1 is the vertex above it in the next row.
            const uint32_t i = z * (n + 1) + x;
            mesh.Triangles().push_back({{i, i + n + 1, i + 1}, 0});
            mesh.Triangles().push_back({{i + 1, i + n + 1, i + n + 2}, 0});
        }
    }
    // Called after every vertex and triangle is pushed.
    mesh.Build();
}

void SphereAgainstCrowdedSpace(benchmark::State& state) {
    PhysicsSpace space;
    Counter owner;
    std::vector<std::unique_ptr<PhysicsSphere>> others;
    // Spheres in rows of 20, 3 units apart; 400 of them make 20 rows.
    for (int i = 0; i < state.range(0); ++i) {
        auto s = std::make_unique<PhysicsSphere>(1.0f);
        // Category 2 with collide 8 here, against the probe's category 8 with collide 2, so the
        // two sides test against each other.
        s->SetCategoryBits(2);
        s->SetCollideBits(8);
        s->SetPosition({static_cast<float>(i % 20) * 3.0f, 0, static_cast<float>(i / 20) * 3.0f});
        space.Add(s.get());
        others.push_back(std::move(s));
    }
    PhysicsSphere probe(2.0f);
    probe.SetOwner(&owner);
    probe.SetCategoryBits(8);
    probe.SetCollideBits(2);
    space.Add(&probe);
    for (auto _ : state) {
        probe.SetPosition({3.0f, 0, 3.0f});
        probe.Collide();
    }
    benchmark::DoNotOptimize(owner.contacts);
}
BENCHMARK(SphereAgainstCrowdedSpace)->Arg(50)->Arg(400);

void RayAgainstTerrainMesh(benchmark::State& state) {
    PhysicsSpace space;
    Counter owner;
    PhysicsTriMesh mesh;
    mesh.SetCategoryBits(1);
    FillGrid(mesh, 256);
    space.Add(&mesh);
    PhysicsRay ray(30.0f);
    ray.SetOwner(&owner);
    ray.SetCategoryBits(8);
    ray.SetCollideBits(1);
    space.Add(&ray);
    float x = -100.0f;
    for (auto _ : state) {
        ray.Set({x, 10.0f, 17.3f}, {0.1f, -1.0f, 0.0f});
        ray.Collide();
        // x sweeps -100 to 100 in steps of 0.7 and wraps, staying inside the grid's ±128; the
        // downward ray from y = 10 with length 30 reaches the y = 0 plane.
        x = x > 100.0f ? -100.0f : x + 0.7f;
    }
    benchmark::DoNotOptimize(owner.contacts);
}
BENCHMARK(RayAgainstTerrainMesh);

}  // namespace
