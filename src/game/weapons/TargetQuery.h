// The one question weapons ask each frame: what is known of the entity they aim at.
#pragma once

#include <cstdint>

#include "core/messages/GameMessages.h"

class EntityDispatcher;

// Fills info from the entity with the handle and returns it; null when the handle is 0, no entity
// of the dispatcher has it, or the entity does not answer.
const TargetInfo* QueryTarget(EntityDispatcher* dispatcher, uint32_t handle, TargetInfo& info);
