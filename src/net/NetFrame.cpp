#include "net/NetFrame.h"

#include <cstring>

CutResult CutFrames(ReceiveBuffer& buffer, FrameHandler handler, void* context) {
    while (buffer.count >= kPacketHeaderSize) {
        PacketHeader header;
        std::memcpy(&header, buffer.bytes, sizeof(header));
        if (header.length < kPacketHeaderSize || header.length > kMaxFrameSize) return CutResult::kBadLength;
        if (buffer.count < header.length) return CutResult::kNeedMore;
        if (!handler(context, header.target, header.id, buffer.bytes + kPacketHeaderSize,
                     header.length - kPacketHeaderSize))
            return CutResult::kStopped;
        buffer.count -= header.length;
        std::memmove(buffer.bytes, buffer.bytes + header.length, buffer.count);
    }
    return CutResult::kNeedMore;
}
