// The delivery checks that the session objects install in their dispatchers. A frame from the
// network reaches its receiver only when its message may travel that way, its payload has the
// record's size, and, on the server, the sending client has logged in (the login itself aside)
// and may act on the target: requests go to the session (login) or the mission and act for the
// sender, whose id is always the one the transport gave its connection; controls reach only an
// entity the sender owns. Texts in the payload are terminated before the receiver reads them. A
// refused frame is logged as a warning; on the server a LogThrottle keeps repeated refusals from
// flooding the log.
#pragma once

#include <cstdint>

#include "core/MessageId.h"

class LogThrottle;
class MessageReceiver;

// Frames from clients, on the server: the server session's delivery check calls it with what the
// session knows of the sender. log: the throttle of the refusal warnings, keyed by the reason.
bool CheckFrameFromClient(LogThrottle& log, bool senderLoggedIn, MessageReceiver* receiver, uint32_t target,
                          MessageId id, void* data, uint32_t size, uint32_t clientId);
// Prints how many refusals of one reason the throttle left out.
void PrintDroppedFrameSummary(uint64_t key, uint32_t leftOut);
// Frames from the server, on a client (context unused).
bool CheckFrameFromServer(void* context, MessageReceiver* receiver, uint32_t target, MessageId id, void* data,
                          uint32_t size, uint32_t clientId);
