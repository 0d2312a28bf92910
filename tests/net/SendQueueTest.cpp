// A connection's send queue over a real socket on 127.0.0.1 whose send buffer is made small, so
// that the queue holds most of the bytes: appends and sends in pieces that make the queued bytes wrap
// around the end of its storage, storage that grows and a limit that shrinks and grows again
// while they do. The reader gets every byte once, in order, and the storage stays within the
// limit (or within the bytes queued when a smaller limit came).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <vector>

#include "NetTestSupport.h"
#include "net/NetTransport.h"

namespace {

using namespace nettest;

TEST(SendQueueTest, BytesArriveWholeAndInOrderWhileTheStorageWrapsGrowsAndShrinks) {
    RawListener listener;
    RawPeer sender;
    ASSERT_TRUE(sender.Connect(listener.Port()));
    RawPeer receiver;
    listener.AcceptInto(&receiver);
    const int small = 4096;
    ASSERT_EQ(setsockopt(sender.Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small)), 0);
    plat::SetNonBlocking(sender.Socket(), true);
    plat::SetNonBlocking(receiver.Socket(), true);

    // Rounds of appends and a send, the reader taking a piece of its own after each (or all
    // there is); the limit changes at the rounds listed.
    const struct {
        int round;
        size_t limit;
    } limits[] = {{0, 64u << 10}, {150, 20u << 10}, {300, 48u << 10}, {450, 64u << 10}};
    SendQueue queue;
    std::vector<uint8_t> appended;
    std::vector<uint8_t> received;
    size_t bound = 0;  // what the storage may hold: the limit, or the bytes queued when it shrank
    uint32_t x = 7;
    auto next = [&](uint32_t below) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % below;
    };
    for (int round = 0; round < 600; ++round) {
        for (const auto& change : limits) {
            if (change.round != round) continue;
            const size_t before = queue.Memory();
            queue.SetLimit(change.limit);
            bound = std::max(change.limit, queue.Size());
            EXPECT_EQ(queue.Memory(), std::min(before, bound)) << "round " << round;
        }
        for (uint32_t piece = 0, pieces = 1 + next(4); piece < pieces; ++piece) {
            std::vector<uint8_t> bytes = Pattern(1 + next(6000), static_cast<uint32_t>(appended.size()));
            if (queue.Append(bytes.data(), bytes.size())) appended.insert(appended.end(), bytes.begin(), bytes.end());
        }
        ASSERT_TRUE(queue.Flush(sender.Socket()));
        EXPECT_LE(queue.Memory(), bound) << "round " << round;
        // Now and then the reader takes everything, so the next send may empty the queue.
        if (round % 8 == 7) {
            receiver.ReadAvailable(&received);
            continue;
        }
        std::vector<uint8_t> chunk(1 + next(12000));
        int got = plat::Receive(receiver.Socket(), chunk.data(), static_cast<int>(chunk.size()));
        if (got > 0) received.insert(received.end(), chunk.begin(), chunk.begin() + got);
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return queue.Empty() && received.size() == appended.size(); },
        [&] {
            ASSERT_TRUE(queue.Flush(sender.Socket()));
            receiver.ReadAvailable(&received);
        },
        [&] { return received.size(); }));
    EXPECT_TRUE(received == appended);
    EXPECT_GT(appended.size(), 1000000u);
    EXPECT_LE(queue.Memory(), bound);
}

}  // namespace
