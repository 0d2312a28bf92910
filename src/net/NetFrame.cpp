#include "net/NetFrame.h"

#include <cstring>

namespace {
// Payloads are handed on 12 bytes past a 16-byte boundary, as for a frame at the buffer's start.
constexpr uint32_t kPayloadAlignment = 16;
}  // namespace

CutResult CutFrames(ReceiveBuffer& buffer, FrameHandler handler, void* context, size_t* frames) {
    uint32_t offset = 0;  // start of the next frame not yet handed on
    CutResult result = CutResult::kNeedMore;
    while (buffer.count - offset >= kPacketHeaderSize && (!frames || *frames > 0)) {
        PacketHeader header;
        std::memcpy(&header, buffer.bytes + offset, sizeof(header));
        if (header.length < kPacketHeaderSize || header.length > kMaxFrameSize) {
            result = CutResult::kBadLength;
            break;
        }
        if (buffer.count - offset < header.length) break;
        // A frame that does not start on the boundary has its payload moved down into bytes already
        // handed on (its own header at most), never over a later frame.
        const uint32_t payloadSize = header.length - kPacketHeaderSize;
        uint8_t* payload = buffer.bytes + offset + kPacketHeaderSize;
        const uint32_t misalignment = offset % kPayloadAlignment;
        if (misalignment != 0) {
            uint8_t* aligned = payload - misalignment;
            std::memmove(aligned, payload, payloadSize);
            payload = aligned;
        }
        if (frames) --*frames;
        if (!handler(context, header.target, header.id, payload, payloadSize)) return CutResult::kStopped;
        offset += header.length;
    }
    // What is left (a partial frame, frames past the allowance, or the frame with the bad length)
    // moves to the start once.
    if (offset > 0) {
        buffer.count -= offset;
        std::memmove(buffer.bytes, buffer.bytes + offset, buffer.count);
    }
    return result;
}
