// How long a new player waits for the answer to its login while other peers churn connections on
// the server application (over real sockets on 127.0.0.1, the server paced at 60 updates a
// second as in the game), against the baseline of a quiet server in the same run:
// - LoginUnderChurn: two peers connect, log in, ask for a chopper and reset the connection, again and
//   again, and two fill the server's places with connections that each send 40 frames the server
//   refuses and never log in;
// - LoginUnderChurnAlone: only the two peers that log in and reset;
// - LoginBehindABurst: 4,000 such filling connections are made at once before the first login
//   (fewer where the system's listen queue or the process's descriptors do not allow as many)
//   and held open.
// A probe logs in ten times, one after the other; each login is timed from the connect to the
// arrival of the server's answer and given up after five seconds. A player that logged in before
// the attack began, with a chopper whose state the server sends every update, reads all along.
// The counters give the median and the longest wait of the probe, the logins not answered in
// time, the updates the server made, the longest of them, the fewest in a whole second of the
// run, and the player's longest wait between two arrivals from the server.
// LoginUnderChurnAlone over the baseline is then the cost of the churning logins; the ratio of
// LoginUnderChurn the cost of both together.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSockets.h"
#include "ServerBenchWorld.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/GameMessages.h"
#include "game/chopper/ChopperType.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/server/ServerApp.h"
#include "game/session/SessionHandles.h"
#include "net/NetFrame.h"
#include "net/WaitingConnections.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kUpdate = std::chrono::microseconds(16667);
constexpr auto kLoginLimit = std::chrono::seconds(5);
constexpr int kProbes = 10;
constexpr size_t kBurst = 4000;

using benchsockets::FrameOf;

// A socket connected to the server without waiting past the deadline; -1 when it did not connect.
int ConnectBy(uint16_t port, Clock::time_point deadline) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(0x7F000001u);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0 && errno != EINPROGRESS) {
        close(s);
        return -1;
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd wait{s, POLLOUT, 0};
        if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
        int error = 0;
        socklen_t length = sizeof(error);
        getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) break;
        return s;
    }
    close(s);
    return -1;
}

// Reads the server's frames until the login answer; false when the deadline or the connection's
// end came first.
bool AwaitLoginAnswer(int s, Clock::time_point deadline) {
    std::vector<uint8_t> stream;
    uint8_t chunk[65536];
    size_t at = 0;
    for (;;) {
        while (stream.size() - at >= kPacketHeaderSize) {
            PacketHeader header;
            std::memcpy(&header, stream.data() + at, sizeof(header));
            if (header.id == zvLoginMessage_S) return true;
            if (header.length < kPacketHeaderSize || stream.size() - at < header.length) break;
            at += header.length;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd wait{s, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t got = recv(s, chunk, sizeof(chunk), 0);
        if (got <= 0) return false;
        stream.insert(stream.end(), chunk, chunk + got);
    }
}

void Reset(int s) {
    linger abort{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    close(s);
}

// Connects, logs in, asks for a chopper and resets, until told to stop.
void Churner(uint16_t port, const std::atomic<bool>& stop) {
    const std::vector<uint8_t> login = FrameOf(kServerSessionTarget, zvLoginMessage_C, LoginRequest{1});
    ChopperRequest request{};
    std::strcpy(request.name, "Churn");
    const std::vector<uint8_t> chopper = FrameOf(kMissionHandle, zvRequestChopper, request);
    std::vector<uint8_t> both = login;
    both.insert(both.end(), chopper.begin(), chopper.end());
    while (!stop) {
        int s = ConnectBy(port, Clock::now() + std::chrono::seconds(1));
        if (s < 0) continue;
        benchsockets::SendAll(s, both);
        Reset(s);
    }
}

// 40 frames the server refuses from a connection without a login (a cheat).
std::vector<uint8_t> RefusedFrames() {
    std::vector<uint8_t> refused;
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> frame = FrameOf(kMissionHandle, zvGodCheat, DummyPayload{1});
        refused.insert(refused.end(), frame.begin(), frame.end());
    }
    return refused;
}

// Opens connections that send 40 frames the server refuses and never log in, keeping the newest
// 64 open, until told to stop.
void Filler(uint16_t port, const std::atomic<bool>& stop) {
    const std::vector<uint8_t> refused = RefusedFrames();
    std::deque<int> open;
    while (!stop) {
        int s = ConnectBy(port, Clock::now() + std::chrono::seconds(1));
        if (s < 0) continue;
        send(s, refused.data(), refused.size(), MSG_NOSIGNAL);
        open.push_back(s);
        if (open.size() > 64) {
            close(open.front());
            open.pop_front();
        }
    }
    for (int s : open) close(s);
}

// Makes `count` connections that each send 40 refused frames, all at once, and holds them open.
std::vector<int> Burst(uint16_t port, size_t count) {
    const std::vector<uint8_t> refused = RefusedFrames();
    std::vector<int> open;
    for (size_t i = 0; i < count; ++i) {
        int s = ConnectBy(port, Clock::now() + std::chrono::seconds(1));
        if (s < 0) continue;
        send(s, refused.data(), refused.size(), MSG_NOSIGNAL);
        open.push_back(s);
    }
    return open;
}

// A player that logs in and asks for a chopper before the attack begins, then reads everything
// the server sends (the chopper's state comes every update) and keeps the longest time between
// two arrivals while it is told to measure.
class Player {
public:
    Player(uint16_t port, const std::atomic<bool>& stop, const std::atomic<bool>& measure)
        : stop_(stop), measure_(measure) {
        socket_ = ConnectBy(port, Clock::now() + kLoginLimit);
        const std::vector<uint8_t> login = FrameOf(kServerSessionTarget, zvLoginMessage_C, LoginRequest{1});
        ChopperRequest request{};
        std::strcpy(request.name, "Watcher");
        const std::vector<uint8_t> chopper = FrameOf(kMissionHandle, zvRequestChopper, request);
        loggedIn_ = socket_ >= 0 && benchsockets::SendAll(socket_, login) &&
                    AwaitLoginAnswer(socket_, Clock::now() + kLoginLimit) &&
                    benchsockets::SendAll(socket_, chopper);
        if (loggedIn_) reader_ = std::thread([this] { Read(); });
    }
    ~Player() {
        Join();
        if (socket_ >= 0) Reset(socket_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool LoggedIn() const { return loggedIn_; }
    // Waits for the reader to end, as it does once told to stop; the figures below are read after.
    void Join() {
        if (reader_.joinable()) reader_.join();
    }
    double LongestWait() const { return longest_; }
    // Whether the server closed the connection while the player read, before it was being stopped.
    bool Dropped() const { return dropped_; }

private:
    void Read() {
        uint8_t chunk[65536];
        Clock::time_point last{};
        while (!stop_) {
            pollfd wait{socket_, POLLIN, 0};
            if (poll(&wait, 1, 50) <= 0) continue;
            const ssize_t got = recv(socket_, chunk, sizeof(chunk), 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                // The server closes every connection as it stops: that end is no drop.
                dropped_ = !stop_;
                return;
            }
            const auto now = Clock::now();
            if (measure_ && last != Clock::time_point{})
                longest_ = std::max(longest_, std::chrono::duration<double>(now - last).count());
            last = now;
        }
    }

    const std::atomic<bool>& stop_;
    const std::atomic<bool>& measure_;
    int socket_ = -1;
    bool loggedIn_ = false;
    bool dropped_ = false;
    double longest_ = 0.0;
    std::thread reader_;
};

// The fewest updates that ended within one whole second of the run, the seconds counted from
// the first update's end.
int FewestUpdatesInASecond(const std::vector<Clock::time_point>& ends) {
    if (ends.empty()) return 0;
    int fewest = -1;
    int inSecond = 0;
    auto secondEnds = ends.front() + std::chrono::seconds(1);
    for (const Clock::time_point end : ends) {
        for (; end >= secondEnds; secondEnds += std::chrono::seconds(1)) {
            fewest = fewest < 0 ? inSecond : std::min(fewest, inSecond);
            inSecond = 0;
        }
        ++inSecond;
    }
    return std::max(fewest, 0);
}

enum class Attack { kNone, kChurn, kChurnAlone, kBurst };

// Each iteration is one login of the probe, timed by hand (a login not answered in time counts
// as the limit); the server runs on a thread of its own, paced at 60 updates a second.
void LoginWait(benchmark::State& state, Attack attack) {
    benchworld::DemoFolder folder;
    ClearChopperTypesForTests();
    std::atomic<int> port{-1};
    std::atomic<bool> stop{false};
    std::atomic<bool> measure{false};
    int updates = 0;
    double longestUpdate = 0.0;
    std::vector<Clock::time_point> updateEnds;
    std::thread server([&] {
        ServerApp app(0);
        port = app.ListenPort();
        auto next = Clock::now();
        while (!stop) {
            const auto start = Clock::now();
            app.Step(std::chrono::duration<float>(kUpdate).count());
            const auto end = Clock::now();
            if (measure) {
                longestUpdate = std::max(longestUpdate, std::chrono::duration<double>(end - start).count());
                updateEnds.push_back(end);
                ++updates;
            }
            next += kUpdate;
            std::this_thread::sleep_until(std::max(next, Clock::now()));
        }
        app.Mission()->RemoveAllPlayers();
    });
    while (port < 0) std::this_thread::yield();
    std::unique_ptr<Player> player;
    if (port > 0) player = std::make_unique<Player>(static_cast<uint16_t>(port), stop, measure);
    measure = true;
    std::vector<int> burst;
    if (port > 0 && attack == Attack::kBurst) burst = Burst(static_cast<uint16_t>(port), nettest::WaitingConnectionsAllowed(kBurst));
    std::vector<std::thread> attackers;
    if (port > 0 && (attack == Attack::kChurn || attack == Attack::kChurnAlone)) {
        for (int i = 0; i < 2; ++i) attackers.emplace_back(Churner, static_cast<uint16_t>(port), std::cref(stop));
    }
    if (port > 0 && attack == Attack::kChurn) {
        for (int i = 0; i < 2; ++i) attackers.emplace_back(Filler, static_cast<uint16_t>(port), std::cref(stop));
    }

    const std::vector<uint8_t> login = FrameOf(kServerSessionTarget, zvLoginMessage_C, LoginRequest{1});
    std::vector<double> waits;
    int unanswered = 0;
    for (auto _ : state) {
        if (port <= 0 || !player->LoggedIn()) {
            state.SkipWithError("the server did not start, or did not log the player in");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = Clock::now();
        const auto deadline = start + kLoginLimit;
        int s = ConnectBy(static_cast<uint16_t>(port), deadline);
        const bool answered = s >= 0 && benchsockets::SendAll(s, login) && AwaitLoginAnswer(s, deadline);
        const double wait =
            answered ? std::chrono::duration<double>(Clock::now() - start).count() : kLoginLimit.count();
        if (s >= 0) Reset(s);
        state.SetIterationTime(wait);
        waits.push_back(wait);
        unanswered += answered ? 0 : 1;
    }
    stop = true;
    for (std::thread& attacker : attackers) attacker.join();
    server.join();
    if (player) player->Join();
    const double playerWait = player ? player->LongestWait() : 0.0;
    const bool playerDropped = player && player->Dropped();
    player.reset();
    for (int s : burst) close(s);

    std::sort(waits.begin(), waits.end());
    state.counters["login_median_ms"] = waits.empty() ? 0.0 : waits[waits.size() / 2] * 1000.0;
    state.counters["login_longest_ms"] = waits.empty() ? 0.0 : waits.back() * 1000.0;
    state.counters["unanswered"] = unanswered;
    state.counters["updates"] = updates;
    state.counters["longest_update_ms"] = longestUpdate * 1000.0;
    state.counters["slowest_second_updates"] = FewestUpdatesInASecond(updateEnds);
    state.counters["player_longest_wait_ms"] = playerWait * 1000.0;
    state.counters["player_dropped"] = playerDropped ? 1 : 0;
    state.counters["burst"] = static_cast<double>(burst.size());
    ClearChopperTypesForTests();
}

void LoginUnderChurn(benchmark::State& state) {
    LoginWait(state, Attack::kChurn);
}
void LoginUnderChurnAlone(benchmark::State& state) {
    LoginWait(state, Attack::kChurnAlone);
}
void LoginBehindABurst(benchmark::State& state) {
    LoginWait(state, Attack::kBurst);
}
void LoginUnderChurn_Baseline(benchmark::State& state) {
    LoginWait(state, Attack::kNone);
}
BENCHMARK(LoginUnderChurn)->UseManualTime()->Iterations(kProbes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoginUnderChurnAlone)->UseManualTime()->Iterations(kProbes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoginBehindABurst)->UseManualTime()->Iterations(kProbes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoginUnderChurn_Baseline)->UseManualTime()->Iterations(kProbes)->Unit(benchmark::kMillisecond);

}  // namespace
