/*
 * Checks message dispatch. MessageIdFromName turns a name into a compile-time id. Each Receiver
 * class keeps one static MessageMap, which the first constructed object fills through
 * RegisterHandler. HandleMessage looks the id up in the class's own map and then in its base's,
 * reporting 1 when a handler ran and 0 when none matched. EntityClassInfo pairs a class name with
 * a type id, so a client class and a server class that give the same id report the same GetTypeId.
 * MessageMap keeps duplicate registrations in order and caches its last two matches as pointers
 * into its pair list.
 */
#include <gtest/gtest.h>

#include "core/EntityDispatcher.h"
#include "core/MessageId.h"
#include "core/MessageReceiver.h"

namespace {

// The three names must hash to distinct ids, or the dispatch tests could not tell the handlers
// apart.
constexpr MessageId kPing = MessageIdFromName("zvPing");
constexpr MessageId kPong = MessageIdFromName("zvPong");
constexpr MessageId kOther = MessageIdFromName("zvOther");

// The handlers have different signatures: OnPing takes only the data pointer, while OnPong also
// takes the size and the extra word, which HandleMessage passes through unchanged.
class Counter : public Receiver<Counter> {
public:
    static const EntityClassInfo& Info() {
        // The second field is the type id; Counter and CounterServer give the same name here,
        // which is what makes their GetTypeId equal.
        static EntityClassInfo info{"zvCounter_C", MessageIdFromName("zvCounter")};
        return info;
    }
    Counter() {
        RegisterHandler<&Counter::OnPing>(kPing);
        RegisterHandler<&Counter::OnPong>(kPong);
    }
    uint32_t OnPing(int* value) {
        pings += *value;
        return 0;  // the map reports "handled" whatever the handler says
    }
    uint32_t OnPong(int* value, uint32_t size, uint32_t extra) {
        lastSize = size;
        lastExtra = extra;
        return 1;
    }
    int pings = 0;
    uint32_t lastSize = 0, lastExtra = 0;
};

// The server half registers no handlers; it only shares Counter's type id under a different class
// name.
class CounterServer : public Receiver<CounterServer> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvCounter_S", MessageIdFromName("zvCounter")};
        return info;
    }
};

// A derived entity class asks its own map first, then its base's.
class LoudCounter : public Receiver<LoudCounter, Counter> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvLoudCounter_C", MessageIdFromName("zvLoudCounter")};
        return info;
    }
    // Registering kPing again in the derived map shadows Counter::OnPing, because the derived map
    // is searched first; kPong still falls through to the base.
    LoudCounter() { RegisterHandler<&LoudCounter::OnPingLoud>(kPing); }
    uint32_t OnPingLoud(int* value) {
        loud += *value;
        return 1;
    }
    int loud = 0;
};

// One handler serves two messages.
class Echo : public Receiver<Echo> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvEcho_C", MessageIdFromName("zvEcho")};
        return info;
    }
    Echo() {
        RegisterHandler<&Echo::OnAny>(kPing);
        RegisterHandler<&Echo::OnAny>(kPong);
    }
    uint32_t OnAny(int* value) {
        heard += *value;
        return 1;
    }
    int heard = 0;
};

}  // namespace

TEST(MessageId, HashVectors) {
    // Fixed vectors pin the hash exactly, and every id checked, the empty name's included, is
    // nonzero and fits in 31 bits.
    static_assert(MessageIdFromName("abc") == 0x2C17398Fu);
    static_assert(MessageIdFromName("") == 1u);
    EXPECT_EQ(MessageIdFromName("a"), 0x2864DB21u);  // reached only with k = 8388608
    for (const char* name : {"zvUpdate", "zvRender", "zvSceneAdd", "zvChopper", "zvEnemyFighter"}) {
        MessageId id = MessageIdFromName(name);
        EXPECT_GE(id, 1u) << name;
        EXPECT_LE(id, 0x7FFFFFFFu) << name;
    }
    EXPECT_NE(MessageIdFromName("zvUpdate"), MessageIdFromName("zvRender"));
}

TEST(MessageMap, HalvesShareTheTypeIdOfTheirTypeName) {
    Counter client;
    CounterServer server;
    EXPECT_EQ(client.GetTypeId(), server.GetTypeId());
    EXPECT_EQ(client.GetTypeId(), MessageIdFromName("zvCounter"));
    EXPECT_STREQ(client.GetName().CStr(), "zvCounter_C");
    EXPECT_STREQ(server.GetName().CStr(), "zvCounter_S");
}

TEST(MessageMap, DispatchPassesArgumentsAndReportsHandled) {
    Counter counter;
    int five = 5;
    EXPECT_EQ(counter.HandleMessage(kPing, &five, 4, 0), 1u);
    EXPECT_EQ(counter.pings, 5);
    EXPECT_EQ(counter.HandleMessage(kPong, &five, 4, 7), 1u);
    EXPECT_EQ(counter.lastSize, 4u);
    EXPECT_EQ(counter.lastExtra, 7u);
    // An id with no handler in the map returns 0 and leaves every field as it was.
    EXPECT_EQ(counter.HandleMessage(kOther, &five, 4, 0), 0u);
    EXPECT_FALSE(counter.CanHandle(kOther));
    EXPECT_TRUE(counter.CanHandle(kPing));
}

TEST(MessageMap, FirstObjectFillsTheMapOnce) {
    Counter first;
    // Count reads the static map shared by every Counter, so building more objects must leave it
    // at two.
    int count = Counter::messageMap.Count();
    EXPECT_EQ(count, 2);
    Counter second;
    Counter third;
    EXPECT_EQ(Counter::messageMap.Count(), count);
}

// A handler registered under two ids answers both, and later objects add no pairs.
TEST(MessageMap, OneHandlerUnderTwoIds) {
    Echo first;
    Echo second;
    EXPECT_EQ(Echo::messageMap.Count(), 2);
    int one = 1;
    EXPECT_EQ(second.HandleMessage(kPing, &one, 4, 0), 1u);
    EXPECT_EQ(second.HandleMessage(kPong, &one, 4, 0), 1u);
    EXPECT_EQ(second.heard, 2);
    EXPECT_FALSE(second.CanHandle(kOther));
}

TEST(MessageMap, DoubleRegistrationKeepsBothAndTheFirstWins) {
    MessageMap map;
    static int calls[2];
    calls[0] = calls[1] = 0;
    // Both lambdas go under kPing; Dispatch stops at the first match in registration order, so the
    // second one never runs.
    map.Register([](void*, void*, uint32_t, uint32_t) -> uint32_t { return ++calls[0]; }, kPing);
    map.Register([](void*, void*, uint32_t, uint32_t) -> uint32_t { return ++calls[1]; }, kPing);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Dispatch(nullptr, kPing, nullptr, 0, 0), 1u);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 0);
    // A miss leaves the cache on the previous match.
    EXPECT_FALSE(map.Handles(kOther));
    EXPECT_EQ(map.Dispatch(nullptr, kPing, nullptr, 0, 0), 1u);
    EXPECT_EQ(calls[0], 2);
}

// The cache holds the two pairs found last and points into the pair list: two messages in turn
// each reach their own adapter, and registrations that grow the list must not leave either cached
// pair pointing at the old storage (the sanitizer sees the stale read).
TEST(MessageMap, CachedPairsSurviveTheMapGrowing) {
    MessageMap map;
    static int pings;
    static int pongs;
    pings = pongs = 0;
    map.Register([](void*, void*, uint32_t, uint32_t) -> uint32_t { return ++pings; }, kPing);
    map.Register([](void*, void*, uint32_t, uint32_t) -> uint32_t { return ++pongs; }, kPong);
    // Each pass dispatches both ids, which fills both cache slots, then registers one more id so
    // the pair list can grow. The next pass's dispatches then read through cached pointers that
    // must now point into the new storage.
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(map.Dispatch(nullptr, kPing, nullptr, 0, 0), 1u);
        EXPECT_EQ(map.Dispatch(nullptr, kPong, nullptr, 0, 0), 1u);
        map.Register([](void*, void*, uint32_t, uint32_t) -> uint32_t { return 0; }, kPong + 1 + i);
    }
    EXPECT_EQ(map.Dispatch(nullptr, kPong, nullptr, 0, 0), 1u);
    EXPECT_EQ(pings, 64);
    EXPECT_EQ(pongs, 65);
    // kPong + 64 is the last id the loop registered (i = 63), so all 64 extra pairs were kept.
    EXPECT_TRUE(map.Handles(kPong + 64));
    EXPECT_FALSE(map.Handles(kOther));
}

TEST(MessageMap, DerivedClassAsksItsOwnMapFirst) {
    LoudCounter loud;
    int two = 2;
    // The return value is not checked; only LoudCounter's handler may run, which leaves the base's
    // pings at zero.
    loud.HandleMessage(kPing, &two, 4, 0);
    EXPECT_EQ(loud.loud, 2);
    EXPECT_EQ(loud.pings, 0);
    EXPECT_EQ(loud.HandleMessage(kPong, &two, 4, 9), 1u);  // from the base's map
    EXPECT_EQ(loud.lastExtra, 9u);
    EXPECT_TRUE(loud.CanHandle(kPong));
    EXPECT_EQ(loud.GetTypeId(), MessageIdFromName("zvLoudCounter"));
}
