// The fixed handles of a game. Server: 0 the server session (never in the live list), 1 the
// all-clients proxy of the client session, 2 the mission; entities and client ids count from 3.
// Client: 0 the proxy of the server session (frames to it are dropped), 1 the client session,
// 2 the client mission; server entities keep the server's handles.
#pragma once

#include <cstdint>

inline constexpr uint32_t kServerSessionTarget = 0;
inline constexpr uint32_t kAllClientsProxyHandle = 1;
inline constexpr uint32_t kServerProxyHandle = 0;
inline constexpr uint32_t kMissionHandle = 2;
