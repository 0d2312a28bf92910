// Cutting frames out of a full 64 KB receive buffer, for frame sizes from the 13-byte message
// with a one-byte payload to the largest frame, beside its baseline: copying the same bytes into
// the buffer (which both do every round) and reading one byte of each frame.
//
// A server's send queues, one update per iteration: 32 queues with the share of 2 MB each has
// when 32 players share the send budget, each taking 60 frames of 100 bytes and sending what its
// socket takes, while its reader reads as much as that in the same time. Their readers keep pace
// with the queues near their shares, against the baseline where they keep pace with a backlog of
// 64 KB: the bytes moved are the same, so the ratio is what a long backlog costs.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSockets.h"
#include "net/NetFrame.h"
#include "net/NetTransport.h"
#include "platform/net/Sockets.h"

namespace {

bool CountFrame(void* context, uint32_t, MessageId, uint8_t* payload, uint32_t size) {
    auto* sum = static_cast<uint64_t*>(context);
    *sum += size + (size > 0 ? payload[0] : 0);
    return true;
}

std::vector<uint8_t> Stream(uint32_t frameSize) {
    const uint32_t frames = kMaxFrameSize / frameSize;
    std::vector<uint8_t> stream(static_cast<size_t>(frames) * frameSize, 0x5A);
    for (uint32_t i = 0; i < frames; ++i) {
        PacketHeader header{i, MessageIdFromName("zvChopperData"), frameSize};
        std::memcpy(stream.data() + static_cast<size_t>(i) * frameSize, &header, sizeof(header));
    }
    return stream;
}

void Report(benchmark::State& state, size_t bytes, uint32_t frameSize) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes / frameSize));
}

void BM_CutFrames(benchmark::State& state) {
    const uint32_t frameSize = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> stream = Stream(frameSize);
    auto buffer = std::make_unique<ReceiveBuffer>();
    uint64_t sum = 0;
    for (auto _ : state) {
        std::memcpy(buffer->bytes, stream.data(), stream.size());
        buffer->count = static_cast<uint32_t>(stream.size());
        CutFrames(*buffer, &CountFrame, &sum);
        benchmark::DoNotOptimize(sum);
    }
    Report(state, stream.size(), frameSize);
}
BENCHMARK(BM_CutFrames)->Arg(13)->Arg(16)->Arg(128)->Arg(1024)->Arg(65536);

void BM_CutFrames_Baseline(benchmark::State& state) {
    const uint32_t frameSize = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> stream = Stream(frameSize);
    auto buffer = std::make_unique<ReceiveBuffer>();
    uint64_t sum = 0;
    for (auto _ : state) {
        std::memcpy(buffer->bytes, stream.data(), stream.size());
        benchmark::DoNotOptimize(buffer->bytes);
        for (size_t at = 0; at < stream.size(); at += frameSize) sum += buffer->bytes[at + kPacketHeaderSize % frameSize];
        benchmark::DoNotOptimize(sum);
    }
    Report(state, stream.size(), frameSize);
}
BENCHMARK(BM_CutFrames_Baseline)->Arg(13)->Arg(16)->Arg(128)->Arg(1024)->Arg(65536);

constexpr size_t kQueues = 32;
constexpr size_t kShare = (64u << 20) / kQueues;
constexpr size_t kFramesPerUpdate = 60;
constexpr size_t kFrameBytes = 12 + 100;
constexpr size_t kBytesPerUpdate = kFramesPerUpdate * kFrameBytes;

// One queue with its socket (a local stream pair with a small buffer, so the queue holds nearly
// every byte waiting) and its reader's end.
struct QueueLink {
    int sender = -1;
    int reader = -1;
    SendQueue queue;

    QueueLink() {
        int ends[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
        sender = ends[0];
        reader = ends[1];
        const int small = 16 << 10;
        setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        plat::SetNonBlocking(sender, true);
        plat::SetNonBlocking(reader, true);
        queue.SetLimit(kShare);
    }
    ~QueueLink() {
        plat::CloseSocket(sender);
        plat::CloseSocket(reader);
    }
    QueueLink(const QueueLink&) = delete;
    QueueLink& operator=(const QueueLink&) = delete;

    // Reads up to `bytes`, as a reader that keeps pace does.
    void Read(size_t bytes) { benchsockets::ReadUpTo(reader, bytes); }
};

void QueueUpdates(benchmark::State& state, size_t backlog) {
    std::vector<std::unique_ptr<QueueLink>> links;
    const std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    for (size_t i = 0; i < kQueues; ++i) {
        links.push_back(std::make_unique<QueueLink>());
        QueueLink& link = *links.back();
        while (link.queue.Size() < backlog) {
            link.queue.Flush(link.sender);
            link.queue.Append(frame.data(), frame.size());
        }
    }
    bool keptUp = true;
    for (auto _ : state) {
        // Each reader reads what its queue takes in an update, and more or less as the backlog
        // has drifted from its mark.
        for (auto& link : links) {
            const size_t size = link->queue.Size();
            link->Read(size > backlog ? kBytesPerUpdate + (size - backlog) : kBytesPerUpdate / 2);
        }
        const auto start = std::chrono::steady_clock::now();
        for (auto& link : links) {
            link->queue.Flush(link->sender);
            for (size_t n = 0; n < kFramesPerUpdate; ++n) keptUp &= link->queue.Append(frame.data(), frame.size());
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    size_t queued = 0;
    for (auto& link : links) queued += link->queue.Size();
    state.counters["queued_of_share"] = static_cast<double>(queued) / (kQueues * kShare);
    state.counters["kept_up"] = keptUp ? 1 : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kQueues * kBytesPerUpdate));
}

// The backlog sits two updates' worth below the share.
void BM_SendQueueNearShare(benchmark::State& state) {
    QueueUpdates(state, kShare - 2 * kBytesPerUpdate);
}
BENCHMARK(BM_SendQueueNearShare)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SendQueueNearShare_Baseline(benchmark::State& state) {
    QueueUpdates(state, 64u << 10);
}
BENCHMARK(BM_SendQueueNearShare_Baseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
