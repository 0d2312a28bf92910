// Cutting frames out of a connection's receive buffer. Bytes arrive in any pieces; every whole
// frame in the buffer is handed on in place, and what is left (a partial frame) moves to the
// start once at the end, so the work is linear in the bytes. A payload always begins 12 bytes past
// a 16-byte boundary of the (aligned) buffer, as a frame at its start would: a frame elsewhere has
// its payload moved down over bytes already handed on. A length outside 12 ... 65,536 is never
// handed on: the caller closes the connection. No allocation, no socket.
#pragma once

#include <cstdint>

#include "core/messages/NetMessages.h"

struct ReceiveBuffer {
    alignas(16) uint8_t bytes[kMaxFrameSize];
    uint32_t count = 0;  // bytes at the start of the buffer not yet handed on

    uint8_t* FreeTail() { return bytes + count; }
    uint32_t FreeSpace() const { return kMaxFrameSize - count; }
};

// Receives one whole frame; the payload is valid only during the call. Returns false to stop
// cutting at once: the buffer is not touched again (the connection was closed or reset
// meanwhile), and what it holds no longer counts for the old stream.
using FrameHandler = bool (*)(void* context, uint32_t target, MessageId id, uint8_t* payload, uint32_t size);

enum class CutResult {
    kNeedMore,   // every whole frame was handed on; what is left is a partial frame
    kBadLength,  // the next frame's length is below 12 or above 65,536
    kStopped,    // the handler asked to stop
};

CutResult CutFrames(ReceiveBuffer& buffer, FrameHandler handler, void* context);
