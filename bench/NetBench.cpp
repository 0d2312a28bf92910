// Cutting frames out of a full 64 KB receive buffer, for frame sizes from the 13-byte message
// with a one-byte payload to the largest frame, beside its baseline: copying the same bytes into
// the buffer (which both do every round) and reading one byte of each frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "net/NetFrame.h"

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

}  // namespace
