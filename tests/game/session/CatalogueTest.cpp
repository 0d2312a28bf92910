// The message catalogue: ids, ways, wire sizes, the entity classes' type ids, and the checks
// every arriving payload passes (way, size, creation-record size, text termination).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/messages/Catalogue.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/session/zvClientGame.h"
#include "game/session/zvClientGame_S.h"
#include "game/session/zvServerGame.h"
#include "game/session/zvServerGame_C.h"

namespace {

// 57 message ids and 41 entity classes; every id (message or type) distinct and within
// 1..0x7FFFFFFF, and each entry's id is the hash of its own name.
TEST(CatalogueTest, IdsAreDistinctAndComeFromTheirNames) {
    // The two totals pin the catalogue's size, so adding or removing an entry means updating these
    // counts and the later local-message arithmetic.
    ASSERT_EQ(MessageCatalogue().size(), 57u);
    ASSERT_EQ(EntityClassCatalogue().size(), 41u);
    std::set<MessageId> ids;
    std::set<std::string> typeNames;
    for (const MessageSpec& spec : MessageCatalogue()) {
        EXPECT_EQ(spec.id, MessageIdFromName(spec.name)) << spec.name;
        EXPECT_GE(spec.id, 1u) << spec.name;
        EXPECT_LE(spec.id, 0x7FFFFFFFu) << spec.name;
        EXPECT_TRUE(ids.insert(spec.id).second) << spec.name;
        // Comparing addresses, not contents, checks that lookup by id returns the catalogue's own
        // entry for that id.
        EXPECT_EQ(FindMessageSpec(spec.id), &spec);
    }
    // Message ids and type ids share the one set, so a type id equal to any message id fails the
    // insert below.
    for (const EntityClassSpec& entity : EntityClassCatalogue()) {
        // Halves of one class share a type name and type id, so only the first entry of each name
        // is checked and inserted; without this skip the second half would fail the distinctness
        // check.
        if (!typeNames.insert(entity.typeName).second) continue;
        EXPECT_GE(entity.typeId, 1u) << entity.typeName;
        EXPECT_LE(entity.typeId, 0x7FFFFFFFu) << entity.typeName;
        EXPECT_TRUE(ids.insert(entity.typeId).second) << entity.typeName;
    }
    // Twenty-five distinct names among 41 classes means some names are listed more than once, as
    // split halves.
    EXPECT_EQ(typeNames.size(), 25u);
}

// A class's type id is the hash of its name without "_C"/"_S", so the two halves agree; the
// session classes register the catalogue's names and type ids.
TEST(CatalogueTest, TypeIdsOfBothHalvesAgree) {
    for (const EntityClassSpec& entity : EntityClassCatalogue()) {
        std::string name = entity.className;
        // For example "zvServerGame_C" becomes "zvServerGame"; a name with neither suffix stays as
        // it is.
        if (name.ends_with("_C") || name.ends_with("_S")) name.resize(name.size() - 2);
        EXPECT_EQ(name, entity.typeName) << entity.className;
        EXPECT_EQ(entity.typeId, MessageIdFromName(name.c_str())) << entity.className;
    }
    // Pairs each session class's registration record with the exact name it must report.
    struct Registered {
        const EntityClassInfo& info;
        const char* name;
    };
    for (const Registered& c : {Registered{zvServerGame::Info(), "zvServerGame"},
                                Registered{zvServerGame_C::Info(), "zvServerGame_C"},
                                Registered{zvClientGame::Info(), "zvClientGame"},
                                Registered{zvClientGame_S::Info(), "zvClientGame_S"}}) {
        EXPECT_STREQ(c.info.name.CStr(), c.name);
        bool listed = false;
        for (const EntityClassSpec& entity : EntityClassCatalogue()) {
            // The scan does not stop at the first match, so every catalogue entry with this class
            // name must carry the registered type id.
            if (std::string(entity.className) != c.name) continue;
            listed = true;
            EXPECT_EQ(c.info.typeId, entity.typeId) << c.name;
        }
        EXPECT_TRUE(listed) << c.name;
    }
    // Both halves hash the same stripped name, so their type ids must be equal.
    EXPECT_EQ(zvServerGame::Info().typeId, zvServerGame_C::Info().typeId);
    EXPECT_EQ(zvClientGame::Info().typeId, zvClientGame_S::Info().typeId);
}

// One expected catalogue row for a message that crosses the network.
struct Wire {
    const char* name;
    MessageWay way;
    uint32_t size;
    bool variableTail;
};

// Every message that crosses the network, with its way and wire size; everything else stays on
// its side.
TEST(CatalogueTest, NetworkMessagesHaveTheirWaysAndSizes) {
    using W = MessageWay;
    // Any catalogue message missing from this table is required to be Local, so the table must
    // list every network message.
    const std::vector<Wire> network = {
        {"zvCreateEntity", W::ServerToClient, 8, true},
        {"zvDestroyEntity", W::ServerToClient, 1, false},
        {"zvLoginMessage_C", W::ClientToServer, 1, false},
        {"zvLoginMessage_S", W::ServerToClient, 144, false},
        {"zvWeaponFire", W::ServerToClient, 0, true},
        {"zvWeaponFireStart", W::ServerToClient, 1, false},
        {"zvWeaponFireStop", W::ServerToClient, 1, false},
        {"zvPickupPickedup", W::ServerToClient, 4, false},
        {"zvChopperData", W::ServerToClient, 116, false},
        {"zvStickyChopperData", W::ServerToClient, 1, true},
        {"zvChopperInput", W::ClientToServer, 12, false},
        {"zvCreateChopper", W::ServerToClient, 196, false},
        {"zvRequestChopper", W::ClientToServer, 72, false},
        {"zvChopperWeapon", W::ServerToClient, 16, false},
        {"zvDMScore", W::ServerToClient, 8, false},
        {"zvMissionRespawn", W::ClientToServer, 1, false},
        {"zvLeaveGame", W::ServerToClient, 1, false},
        {"zvGodCheat", W::ClientToServer, 1, false},
        {"zvScoreScore", W::ServerToClient, 20, false},
        {"zvScoreNextMission", W::ServerToClient, 24, false},
        {"zvNextMissionCheat", W::ClientToServer, 1, false},
        {"zvEnemyFighterData", W::ServerToClient, 36, false},
        {"zvBuildingData", W::ServerToClient, 4, false},
    };
    int local = 0;
    for (const MessageSpec& spec : MessageCatalogue()) {
        const Wire* wire = nullptr;
        // A linear search that keeps the last match; this is enough because catalogue names are
        // distinct by the id test above.
        for (const Wire& w : network) {
            if (std::string(w.name) == spec.name) wire = &w;
        }
        if (!wire) {
            EXPECT_EQ(spec.way, W::Local) << spec.name;
            ++local;
            continue;
        }
        EXPECT_EQ(spec.way, wire->way) << spec.name;
        EXPECT_EQ(spec.size, wire->size) << spec.name;
        EXPECT_EQ(spec.variableTail, wire->variableTail) << spec.name;
    }
    // The table lists 23 network messages, so 34 must be local. A table name absent from the
    // catalogue also makes this count fail.
    EXPECT_EQ(local, 57 - static_cast<int>(network.size()));
    // Sizes of the plain local records that are read by size.
    const std::vector<std::pair<MessageId, uint32_t>> plain = {
        {zvUserInput, 4},    {zvUpdate, 4},      {zvExportEntity, 4},    {zvOrientation, 28},
        {zvGetPosition, 12}, {zvTargetData, 44}, {zvDamage, 12},         {zvExtDamage, 36},
        {zvUnitKilled, 12},  {zvCamMode, 44},    {zvCamModeOverride, 4}, {zvWeaponInput, 64},
        {zvWeaponData, 52},  {zvVisData, 28},    {zvConnectMessage, 4},
    };
    // FindMessageSpec is dereferenced without a null check, so every id listed here must exist in
    // the catalogue.
    for (const auto& [id, size] : plain)
        EXPECT_EQ(FindMessageSpec(id)->size, size) << FindMessageSpec(id)->name;
    // Local records that hold pointers all follow one rule: no wire size. Only local messages
    // may have it.
    for (const char* name : {"zvRender", "zvVisTest", "zvGeometryAdd", "zvGeometryDel", "zvSceneAdd",
                             "zvCollisionCull", "zvCollision", "zvContact", "zvTriangleContact",
                             "zvServerMessage"})
        EXPECT_EQ(FindMessageSpec(MessageIdFromName(name))->size, kMachineLayout) << name;
    // A machine-layout size with a variable tail is exempt from this check; every other
    // machine-layout record must stay local.
    for (const MessageSpec& spec : MessageCatalogue()) {
        if (spec.size == kMachineLayout && !spec.variableTail) {
            EXPECT_EQ(spec.way, W::Local) << spec.name;
        }
    }
}

// One arriving frame: its payload, the direction it travelled and the verdict expected for it.
struct PayloadCase {
    const char* what;
    MessageId id;
    std::vector<uint8_t> payload;
    MessageWay direction;
    FrameVerdict verdict;
};

// Puts the type id in the first four bytes, in host byte order, and zeroes the rest; a size below
// 4 gives all zeros. For example, (kTypeExplosion, 32) gives the id followed by 28 zero bytes.
std::vector<uint8_t> CreationBytes(MessageId typeId, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    if (size >= 4) std::memcpy(bytes.data(), &typeId, 4);
    return bytes;
}

TEST(CatalogueTest, ArrivingPayloadsAreCheckedForWayAndSize) {
    using W = MessageWay;
    using V = FrameVerdict;
    // zvCreateEntity's wire size of 8 is only the header minimum. The type id in the record then
    // sets the exact length: 32 for an explosion, 52 for a rocket, 36 for a pickup and 48 for an
    // enemy fighter. A bomb of 52 is refused because its size differs. zvWeaponFire has size 0
    // with a variable tail, so an empty payload passes.
    const std::vector<PayloadCase> cases = {
        {"controls to the server", zvChopperInput, std::vector<uint8_t>(12), W::ClientToServer, V::Accepted},
        {"controls to a client", zvChopperInput, std::vector<uint8_t>(12), W::ServerToClient, V::WrongWay},
        {"short controls", zvChopperInput, std::vector<uint8_t>(11), W::ClientToServer, V::WrongSize},
        {"local damage", zvDamage, std::vector<uint8_t>(12), W::ClientToServer, V::WrongWay},
        {"local message either way", zvUpdate, std::vector<uint8_t>(4), W::ServerToClient, V::WrongWay},
        {"local direction", zvChopperInput, std::vector<uint8_t>(12), W::Local, V::WrongWay},
        {"unknown id", MessageIdFromName("zvNoSuchMessage"), {}, W::ClientToServer, V::UnknownMessage},
        {"any fire payload", zvWeaponFire, {}, W::ServerToClient, V::Accepted},
        {"creation header only", zvCreateEntity, CreationBytes(MessageIdFromName("zvTestCrate"), 8),
         W::ServerToClient, V::Accepted},
        {"creation shorter than the header", zvCreateEntity, std::vector<uint8_t>(7), W::ServerToClient,
         V::WrongSize},
        {"explosion of 32", zvCreateEntity, CreationBytes(kTypeExplosion, 32), W::ServerToClient,
         V::Accepted},
        {"explosion of 31", zvCreateEntity, CreationBytes(kTypeExplosion, 31), W::ServerToClient,
         V::WrongSize},
        {"rocket of 52", zvCreateEntity, CreationBytes(kTypeRocket, 52), W::ServerToClient, V::Accepted},
        {"bomb of 52", zvCreateEntity, CreationBytes(kTypeBomb, 52), W::ServerToClient, V::WrongSize},
        {"pickup of 36", zvCreateEntity, CreationBytes(kTypePickup, 36), W::ServerToClient, V::Accepted},
        {"enemy of 48", zvCreateEntity, CreationBytes(kTypeEnemyFighter, 48), W::ServerToClient, V::Accepted},
        {"enemy of 49", zvCreateEntity, CreationBytes(kTypeEnemyFighter, 49), W::ServerToClient,
         V::WrongSize},
    };
    // Iterating by value gives each check its own copy of the payload, because
    // CheckArrivingPayload can write into the buffer, as the text test below shows.
    for (PayloadCase c : cases) {
        EXPECT_EQ(CheckArrivingPayload(c.id, c.payload.data(), static_cast<uint32_t>(c.payload.size()),
                                       c.direction),
                  c.verdict)
            << c.what;
        // The way and size alone; creation records are also held to their type's size.
        if (c.id != zvCreateEntity) {
            // For every non-creation case, MayCrossNetwork must agree with the full check,
            // including false for the unknown id and for the Local direction.
            EXPECT_EQ(MayCrossNetwork(c.id, static_cast<uint32_t>(c.payload.size()), c.direction),
                      c.verdict == V::Accepted)
                << c.what;
        }
    }
}

// expectedLength is the strlen measured from offset after the check, so it shows where the NUL
// ended up.
struct TextCase {
    const char* what;
    MessageId id;
    size_t size;
    size_t offset;  // where the text starts
    size_t fill;    // bytes of 'x' written from the offset, no NUL among them
    size_t expectedLength;
};

// A text that lacks its NUL is cut at the end of its field or of the payload; a terminated text
// and the bytes outside the field are left alone.
TEST(CatalogueTest, TextsAreTerminatedInsideTheirField) {
    // For example, the world file name sits at offset 8 in a 144-byte answer; 128 'x' bytes
    // without a NUL are cut to 127. A 5-byte label without a NUL is cut at the payload's end, to
    // 4. The player name and the long label are cut to 63.
    const std::vector<TextCase> cases = {
        {"world file name filling its field", zvLoginMessage_S, 144, 8, 128, 127},
        {"world file name with its NUL", zvLoginMessage_S, 144, 8, 20, 20},
        {"player name filling the request", zvRequestChopper, 72, 0, 72, 63},
        {"player name in a creation record", zvCreateChopper, 196, 8, 188, 63},
        {"short label", zvStickyChopperData, 5, 0, 5, 4},
        {"long label", zvStickyChopperData, 300, 0, 300, 63},
    };
    for (const TextCase& c : cases) {
        // The buffer starts zeroed, so in cases where fill stops short of the payload's end a NUL
        // already follows the text.
        std::vector<uint8_t> payload(c.size, 0);
        std::memset(payload.data() + c.offset, 'x', c.fill);
        // The catalogue's own way is used so the way check passes and only termination is under
        // test.
        MessageWay way = FindMessageSpec(c.id)->way;
        ASSERT_EQ(CheckArrivingPayload(c.id, payload.data(), static_cast<uint32_t>(c.size), way),
                  FrameVerdict::Accepted)
            << c.what;
        EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(payload.data() + c.offset)), c.expectedLength)
            << c.what;
        // Starts one byte past the NUL that was written, so every other 'x' byte must survive. For
        // the creation record this checks bytes 72 to 195. For the full world file name the range
        // (136 to 135) is empty.
        for (size_t i = c.offset + c.expectedLength + 1; i < c.offset + c.fill; ++i)
            EXPECT_EQ(payload[i], 'x') << c.what << " byte " << i;
    }
}

}  // namespace
