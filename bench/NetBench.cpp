// Cutting frames out of a full 64 KB receive buffer, for frame sizes from the 13-byte message
// with a one-byte payload to the largest frame. Each frame is handed on in place and the rest of
// the buffer moves to its start, so small frames cost the most per byte.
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

void BM_CutFrames(benchmark::State& state) {
    const uint32_t frameSize = static_cast<uint32_t>(state.range(0));
    const uint32_t frames = kMaxFrameSize / frameSize;
    std::vector<uint8_t> stream(static_cast<size_t>(frames) * frameSize, 0x5A);
    for (uint32_t i = 0; i < frames; ++i) {
        PacketHeader header{i, MessageIdFromName("zvChopperData"), frameSize};
        std::memcpy(stream.data() + static_cast<size_t>(i) * frameSize, &header, sizeof(header));
    }
    auto buffer = std::make_unique<ReceiveBuffer>();
    uint64_t sum = 0;
    for (auto _ : state) {
        std::memcpy(buffer->bytes, stream.data(), stream.size());
        buffer->count = static_cast<uint32_t>(stream.size());
        CutFrames(*buffer, &CountFrame, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}
BENCHMARK(BM_CutFrames)->Arg(13)->Arg(16)->Arg(128)->Arg(1024)->Arg(65536);

}  // namespace
