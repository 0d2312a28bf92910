// Cutting frames out of a connection's receive buffer. Bytes arrive in any pieces; every whole
// frame in the buffer (or as many as the caller allows) is handed on in place, and what is left
// moves to the start once at the end, so the work is linear in the bytes. A payload always begins
// 12 bytes past a 16-byte boundary of the (aligned) buffer, as a frame at its start would: a frame
// elsewhere has its payload moved down over bytes already handed on. A length outside 12 ... 65,536
// is never handed on: the caller closes the connection. No allocation, no socket.
#pragma once

#include <cstddef>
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
    kNeedMore,   // every whole frame allowed was handed on; what is left is a partial frame, or
                 // frames past the allowance
    kBadLength,  // the next frame's length is below 12 or above 65,536
    kStopped,    // the handler asked to stop
};

// frames: how many frames may still be handed on, counted down; the frames past it stay in the
// buffer, at its start, for the next cut. Null: no limit.
CutResult CutFrames(ReceiveBuffer& buffer, FrameHandler handler, void* context, size_t* frames = nullptr);
