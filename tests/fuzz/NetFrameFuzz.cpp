// libFuzzer target for cutting frames out of a connection's receive buffer. The input's first
// byte sets the size of the pieces the rest arrives in, as from a socket; every frame handed on
// must lie inside the buffer with a length within the limits and its payload 12 bytes past a
// 16-byte boundary, and a partial frame must always leave room to read more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "net/NetFrame.h"

namespace {

struct Check {
    const ReceiveBuffer* buffer;
    uint32_t sum;
};

bool OnFrame(void* context, uint32_t, MessageId, uint8_t* payload, uint32_t size) {
    auto* check = static_cast<Check*>(context);
    const uint8_t* begin = check->buffer->bytes;
    if (payload < begin || (payload - begin) % 16 != 12 || size > kMaxFramePayload ||
        payload + size > begin + kMaxFrameSize)
        __builtin_trap();
    // Every payload byte is read, so the sanitizer sees a payload reaching past the buffer.
    for (uint32_t i = 0; i < size; ++i) check->sum += payload[i];
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static std::unique_ptr<ReceiveBuffer> buffer = std::make_unique<ReceiveBuffer>();
    buffer->count = 0;
    Check check{buffer.get(), 0};
    size_t piece = static_cast<size_t>(data[0]) * 257 + 1;
    size_t at = 1;
    while (at < size) {
        size_t room = buffer->FreeSpace();
        if (room == 0) __builtin_trap();
        size_t length = piece;
        if (length > size - at) length = size - at;
        if (length > room) length = room;
        std::memcpy(buffer->FreeTail(), data + at, length);
        buffer->count += static_cast<uint32_t>(length);
        at += length;
        CutResult result = CutFrames(*buffer, &OnFrame, &check);
        if (result == CutResult::kBadLength) break;
        if (result != CutResult::kNeedMore) __builtin_trap();
        if (buffer->count >= kPacketHeaderSize) {
            PacketHeader header;
            std::memcpy(&header, buffer->bytes, sizeof(header));
            if (header.length < kPacketHeaderSize || header.length > kMaxFrameSize ||
                buffer->count >= header.length)
                __builtin_trap();
        }
    }
    return 0;
}
