// The messages that the engine core itself sends.
#pragma once

#include <cstdint>

#include "core/MessageId.h"

class MessageReceiver;

// Sent to a receiver right after a dispatcher added it: {receiver, handle}.
inline constexpr MessageId zvSceneAdd = MessageIdFromName("zvSceneAdd");
// Sent to a receiver as a dispatcher removes it (one dummy byte).
inline constexpr MessageId zvSceneDel = MessageIdFromName("zvSceneDel");

struct SceneAddData {
    MessageReceiver* receiver;
    uint32_t handle;
};
