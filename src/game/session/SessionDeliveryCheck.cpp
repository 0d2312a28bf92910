/*
 * Builds the delivery checks on the message catalogue. A frame from a client passes three tests in
 * order: its payload, the sender's login and the sender's right to act. The first test that fails
 * gives the refusal reason, which is logged through a throttle keyed by that reason. Frames from
 * the server get only the payload test, and each refusal of one is logged.
 */
#include "game/session/SessionDeliveryCheck.h"

#include "core/Log.h"
#include "core/LogThrottle.h"
#include "core/MessageReceiver.h"
#include "core/messages/Catalogue.h"
#include "core/messages/GameMessages.h"
#include "game/session/OwnedEntity.h"
#include "game/session/SessionHandles.h"

namespace {

const char* NameOf(MessageId id) {
    const MessageSpec* spec = FindMessageSpec(id);
    return spec ? spec->name : "?";
}

// Whether the client may act on the receiver with this message.
bool MayAct(MessageAccess access, MessageReceiver* receiver, uint32_t target, uint32_t clientId) {
    switch (access) {
        case MessageAccess::Any:
            return true;
        case MessageAccess::Session:
            return target == kServerSessionTarget;
        case MessageAccess::Mission:
            return target == kMissionHandle;
        case MessageAccess::Owner: {
            auto* owned = dynamic_cast<OwnedEntity*>(receiver);
            return owned && owned->OwnerClientId() != 0 && owned->OwnerClientId() == clientId;
        }
    }
    // Reached only by an access value outside the cases above, and it refuses.
    return false;
}

}  // namespace

bool CheckFrameFromClient(LogThrottle& log, bool senderLoggedIn, MessageReceiver* receiver, uint32_t target,
                          MessageId id, void* data, uint32_t size, uint32_t clientId) {
    FrameVerdict verdict = CheckArrivingPayload(id, data, size, MessageWay::ClientToServer);
    // Before login, only the login request itself passes.
    if (verdict == FrameVerdict::Accepted && !senderLoggedIn && id != zvLoginMessage_C)
        verdict = FrameVerdict::NotLoggedIn;
    if (verdict == FrameVerdict::Accepted && !MayAct(FindMessageSpec(id)->access, receiver, target, clientId))
        verdict = FrameVerdict::NotPermitted;
    if (verdict == FrameVerdict::Accepted) return true;
    // Only worth the throttle's work when the line would be printed at all.
    if (EngineLog()->Level() < 1) return false;
    // Kept apart by reason only: a peer that reconnects for every burst is a new client each time.
    if (!log.Admit(static_cast<uint64_t>(verdict))) return false;
    ConsoleHub::Warning(EngineLog(), "Dropped frame %s (0x%08X, %u bytes) from client %u to %u: %s",
                        NameOf(id), id, size, clientId, target, FrameVerdictText(verdict));
    return false;
}

// key is the FrameVerdict that CheckFrameFromClient handed to the throttle, turned back into a
// verdict for its text.
void PrintDroppedFrameSummary(uint64_t verdict, uint32_t leftOut) {
    ConsoleHub::Warning(EngineLog(), "Dropped %u more frames from clients in the last second: %s", leftOut,
                        FrameVerdictText(static_cast<FrameVerdict>(verdict)));
}

bool CheckFrameFromServer(void*, MessageReceiver*, uint32_t target, MessageId id, void* data, uint32_t size,
                          uint32_t) {
    // There is no login, permission or throttle step, because the server is the only sender.
    FrameVerdict verdict = CheckArrivingPayload(id, data, size, MessageWay::ServerToClient);
    if (verdict == FrameVerdict::Accepted) return true;
    ConsoleHub::Warning(EngineLog(), "Dropped frame %s (0x%08X, %u bytes) from the server to %u: %s",
                        NameOf(id), id, size, target, FrameVerdictText(verdict));
    return false;
}
