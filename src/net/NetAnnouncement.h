// The announcement datagram: building it from a server's ServerInfo, and reading one that a
// listening client picked up. A datagram shorter than 144 bytes or whose name has no NUL within
// its 64 bytes is not an announcement.
#pragma once

#include <cstdint>

#include "core/messages/NetMessages.h"

// The datagram for the record; session id and port (host order) are the server's own. A name
// longer than 63 characters is cut.
ServerAnnouncement BuildAnnouncement(const ServerInfo& info, uint32_t sessionId, uint32_t port);

// Fills info from a datagram of size bytes sent from address (network order); false when the
// bytes are not an announcement (info untouched).
bool ReadAnnouncement(const uint8_t* bytes, int size, uint32_t address, ServerInfo* info);
