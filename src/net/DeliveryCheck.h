// The gate every frame that arrived from the network passes before its receiver gets it: the
// network dispatchers ask it with the receiver found for the frame's target. Messages raised
// locally by the transport (connect, disconnect, announcements) do not pass through it.
#pragma once

#include <cstdint>

#include "core/MessageId.h"

class MessageReceiver;

// True when the frame may be delivered. data is the payload in the receive buffer: the check may
// repair it in place (terminate its texts) before the receiver reads it. clientId is the sending
// client on the server, 0 on the client. Without a check installed every frame is delivered.
using DeliveryCheck = bool (*)(void* context, MessageReceiver* receiver, uint32_t target, MessageId id,
                               void* data, uint32_t size, uint32_t clientId);
