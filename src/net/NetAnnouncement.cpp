/*
 * Converts between ServerInfo records and the fixed-size announcement datagram. Building zeroes
 * the whole struct first, so padding and the unused name tail are zero, and a name cut to one less
 * than the field still ends in a NUL. Reading copies the bytes into a local struct before use and
 * accepts only a name terminated inside its field.
 */
#include "net/NetAnnouncement.h"

#include <cstring>

ServerAnnouncement BuildAnnouncement(const ServerInfo& info, uint32_t sessionId, uint32_t port) {
    ServerAnnouncement datagram;
    std::memset(&datagram, 0, sizeof(datagram));
    datagram.word0 = info.word0;
    datagram.word1 = info.word1;
    datagram.sessionId = sessionId;
    datagram.port = port;
    size_t nameLength = static_cast<size_t>(info.name.Length());
    if (nameLength > sizeof(datagram.name) - 1) nameLength = sizeof(datagram.name) - 1;
    std::memcpy(datagram.name, info.name.CStr(), nameLength);
    std::memcpy(datagram.data, info.data, sizeof(datagram.data));
    return datagram;
}

bool ReadAnnouncement(const uint8_t* bytes, int size, uint32_t address, ServerInfo* info) {
    // Longer datagrams are accepted; only the leading struct is read and any extra bytes are
    // ignored.
    if (size < static_cast<int>(sizeof(ServerAnnouncement))) return false;
    ServerAnnouncement datagram;
    std::memcpy(&datagram, bytes, sizeof(datagram));
    const void* nul = std::memchr(datagram.name, '\0', sizeof(datagram.name));
    if (!nul) return false;
    info->word0 = datagram.word0;
    info->word1 = datagram.word1;
    info->sessionId = datagram.sessionId;
    // The address arrives in network order: its first byte is the first number of the text.
    const auto* part = reinterpret_cast<const uint8_t*>(&address);
    info->address = SharedName::Format("%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
    info->port = datagram.port;
    info->name = SharedName(datagram.name, static_cast<int>(static_cast<const char*>(nul) - datagram.name));
    std::memcpy(info->data, datagram.data, sizeof(info->data));
    return true;
}
