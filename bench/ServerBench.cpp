// One server update with eight choppers flying over the demo world, against a baseline in the
// same run: the bare collision queries that such an update has to make (per chopper: two flight
// steps, each a sweep ray and a body box test against the world, then the ground probe and the
// target seeker), made directly on a collision space holding the same world mesh. The ratio
// shows what the game logic, the messages and the world's own contact pass add.
//
// Then the server under peers over real connections on 127.0.0.1, against the same number of
// players each sending one control record per update and reading everything as the game's client
// does: 32 such players that read slowly, so that the server's queue for each sits near its share
// of the send budget; 32 logged-in players that read everything and write controls for their own
// choppers as fast as their sockets take them; and 32 connections that never log in and write
// god-mode requests. Each iteration is one update; the counters give the longest update, the
// updates a server that paces itself at 60 a second manages, and how many of them fell in its
// slowest second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSockets.h"
#include "ServerBenchWorld.h"
#include "TestSupport.h"
#include "collision/PhysicsSpace.h"
#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CollisionMessages.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/server/ServerApp.h"
#include "game/session/SessionHandles.h"
#include "game/world/zvWorld_S.h"
#include "platform/net/Sockets.h"

namespace {

constexpr int kChoppers = 8;
constexpr float kFrameTime = 1.0f / 60.0f;  // two flight steps per update

using benchsockets::FrameBytes;
using benchsockets::SendAll;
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

constexpr size_t kPeers = 32;
// Frames that only fill a queue: no receiver has the handle, and the peers drop everything.
constexpr uint32_t kNobody = 0x7FFFFFF0u;
constexpr MessageId zvBenchFiller = MessageIdFromName("zvBenchFiller");

enum class Peers {
    kHonestPlayers,      // one control record per update each
    kSlowReaders,        // the same, reading only what keeps their queues near their shares
    kFloodingPlayers,    // controls for their own choppers, without pause
    kFloodingStrangers,  // god-mode requests without a login, without pause
};

// Before each update a slow reader reads what brings the server's queue for it back to its share
// less this: what the server sends a player in an update is a few kilobytes, but the sockets'
// own buffers pass on what the peer read in pieces of tens of kilobytes, so the queue swings
// around that mark and must not reach the share, or the player would be closed.
constexpr size_t kSlowReaderMargin = 64u << 10;

// What a peer reads before an update to bring the server's queue for it back below the mark.
void ReadDownTo(const NetServer& net, uint32_t clientId, plat::SocketHandle socket, size_t mark) {
    const size_t pending = net.PendingBytes(clientId);
    if (pending > mark) benchsockets::ReadUpTo(socket, pending - mark);
}

// The fewest updates in a whole second of a paced run, given each update's paced length.
int FewestUpdatesInASecond(const std::vector<double>& paced) {
    int fewest = -1;
    int inSecond = 0;
    double clock = 0.0;
    double secondEnds = 1.0;
    for (double length : paced) {
        clock += length;
        for (; clock > secondEnds; secondEnds += 1.0) {
            fewest = fewest < 0 ? inSecond : std::min(fewest, inSecond);
            inSecond = 0;
        }
        ++inSecond;
    }
    return fewest;
}

// A peer on a blocking socket: one thread reads and drops everything the server sends, another
// (for a flooding peer) writes its burst again and again. Both end when the socket is shut down.
// A slow reader has neither: its socket does not block, and the update loop reads from it.
struct Peer {
    plat::SocketHandle socket = plat::kInvalidSocket;
    uint32_t chopper = 0;
    std::thread reader;
    std::thread writer;
};

void ServerUpdateUnderPeers(benchmark::State& state, Peers kind) {
    DemoFolder folder;
    ClearChopperTypesForTests();
    ServerApp app(0);
    std::vector<Peer> peers(kPeers);
    const bool players = kind != Peers::kFloodingStrangers;
    for (Peer& peer : peers) {
        peer.socket = plat::OpenSocket(plat::kSocketStream);
        plat::Connect(peer.socket, plat::HostToNetLong(0x7F000001u), plat::HostToNetShort(app.ListenPort()));
        // As the game's client does: each frame leaves at once.
        plat::SetNoDelay(peer.socket, true);
        LoginRequest login{1};
        if (players) SendAll(peer.socket, FrameBytes(0, zvLoginMessage_C, &login, sizeof(login)));
        if (kind == Peers::kSlowReaders) {
            plat::SetNonBlocking(peer.socket, true);
            continue;
        }
        peer.reader = std::thread([socket = peer.socket] {
            static thread_local uint8_t chunk[65536];
            while (plat::Receive(socket, chunk, sizeof(chunk)) > 0) {
            }
        });
    }
    // Connections are accepted in the order they were made.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 1000 && ids.size() < kPeers; ++i) {
        app.Step(kFrameTime);
        ids = app.Net().ClientIds();
        if (players && app.Game().ClientProxies().size() < kPeers) ids.clear();
    }
    for (size_t i = 0; players && i < ids.size(); ++i) {
        ChopperRequest request{};
        app.Mission()->HandleMessage(zvRequestChopper, &request, sizeof(request), ids[i]);
        peers[i].chopper = app.Mission()->Players().back().chopper->Handle();
    }
    // Before the updates measured, the slow readers' queues are filled to their mark again and
    // again, until the sockets' own buffers (which the system enlarges while data flows) are full.
    const size_t share = std::min(NetServer::kQueuedBytesBudget / kPeers, SendQueue::kMaxBytes);
    const size_t mark = share - kSlowReaderMargin;
    const std::vector<uint8_t> filler(1024, 0);
    for (int warmUp = 0; kind == Peers::kSlowReaders && warmUp < 300; ++warmUp) {
        for (size_t i = 0; i < ids.size(); ++i) {
            ReadDownTo(app.Net(), ids[i], peers[i].socket, mark);
            while (app.Net().PendingBytes(ids[i]) + filler.size() + kPacketHeaderSize <= mark)
                app.Net().Send(kNobody, zvBenchFiller, filler.data(), static_cast<uint32_t>(filler.size()), ids[i]);
        }
        app.Step(kFrameTime);
    }
    auto controlsFor = [](const Peer& peer, int n) {
        ChopperControls controls{0.5f * static_cast<float>(n % 5), 0.0f, kButtonForward};
        return FrameBytes(peer.chopper, zvChopperInput, &controls, sizeof(controls));
    };
    if (kind == Peers::kFloodingPlayers || kind == Peers::kFloodingStrangers) {
        for (Peer& peer : peers) {
            std::vector<uint8_t> burst;
            for (int n = 0; n < 1000; ++n) {
                DummyPayload god{1};
                std::vector<uint8_t> frame = players
                                                 ? controlsFor(peer, n)
                                                 : FrameBytes(kMissionHandle, zvGodCheat, &god, sizeof(god));
                burst.insert(burst.end(), frame.begin(), frame.end());
            }
            peer.writer = std::thread([socket = peer.socket, burst = std::move(burst)] {
                while (SendAll(socket, burst)) {
                }
            });
        }
    }

    double longest = 0.0;
    std::vector<double> paced;
    double queued = 0.0;
    double cpu = 0.0;
    int n = 0;
    for (auto _ : state) {
        if (kind == Peers::kHonestPlayers || kind == Peers::kSlowReaders) {
            for (const Peer& peer : peers) SendAll(peer.socket, controlsFor(peer, n));
        }
        if (kind == Peers::kSlowReaders) {
            for (size_t i = 0; i < ids.size(); ++i) {
                ReadDownTo(app.Net(), ids[i], peers[i].socket, mark);
                queued += static_cast<double>(app.Net().PendingBytes(ids[i])) / static_cast<double>(share);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = zvtest::ThreadCpuSeconds();
        app.Step(kFrameTime);
        cpu += zvtest::ThreadCpuSeconds() - cpuStart;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        paced.push_back(std::max(seconds, static_cast<double>(kFrameTime)));
        ++n;
    }
    double pacedTotal = 0.0;
    for (double length : paced) pacedTotal += length;
    state.counters["longest_ms"] = longest * 1000.0;
    state.counters["updates_per_s_at_60"] = pacedTotal > 0.0 ? n / pacedTotal : 0.0;
    state.counters["slowest_second_updates"] = FewestUpdatesInASecond(paced);
    state.counters["connections_left"] = static_cast<double>(app.Net().ClientIds().size());
    state.counters["update_cpu_ms"] = n > 0 ? cpu * 1000.0 / n : 0.0;
    if (kind == Peers::kSlowReaders && n > 0) state.counters["queued_of_share"] = queued / (n * kPeers);

    for (Peer& peer : peers) plat::Shutdown(peer.socket, plat::kShutdownBoth);
    for (Peer& peer : peers) {
        if (peer.writer.joinable()) peer.writer.join();
        if (peer.reader.joinable()) peer.reader.join();
        plat::CloseSocket(peer.socket);
    }
    app.Mission()->RemoveAllPlayers();
    ClearChopperTypesForTests();
}

// Ten seconds of a server paced at 60 updates a second.
BENCHMARK_CAPTURE(ServerUpdateUnderPeers, HonestPlayers, Peers::kHonestPlayers)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ServerUpdateUnderPeers, SlowReaders, Peers::kSlowReaders)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ServerUpdateUnderPeers, FloodingPlayers, Peers::kFloodingPlayers)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ServerUpdateUnderPeers, FloodingStrangers, Peers::kFloodingStrangers)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

}  // namespace
