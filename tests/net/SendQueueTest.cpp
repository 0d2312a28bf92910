// A connection's send queue over a local stream socket whose send buffer holds a few KB, so that
// the queue holds most of the bytes; a socket pair frees its buffer the moment the reader takes the
// bytes, with no window or acknowledgement to wait for. The steps are chosen from what the queue reports (its size
// after each append and send, its storage), so that every run reaches each edge of its ring: an
// append that goes past the end of the storage and on at its start, a send that reaches the end
// with bytes queued from the start, storage that grows and a limit that shrinks while the queued
// bytes wrap, and a limit that grows again. The reader gets every byte once, in order, and the
// storage stays within the limit (or within the bytes queued when a smaller limit came).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "net/NetTransport.h"

namespace {

using namespace nettest;

constexpr size_t kUnit = 16u << 10;
// The socket's send buffer (the system doubles it and takes a little less than that per send).
constexpr int kSocketBuffer = 4096;
// Rounds in which the reader empties the socket and the queue sends: far more than any step
// below needs, as each round sends a few KB.
constexpr int kMaxRounds = 1000;

class SendQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        sender_ = ends[0];
        reader_ = ends[1];
        ASSERT_EQ(setsockopt(sender_, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof(kSocketBuffer)), 0);
        plat::SetNonBlocking(sender_, true);
        plat::SetNonBlocking(reader_, true);
    }
    void TearDown() override {
        plat::CloseSocket(sender_);
        plat::CloseSocket(reader_);
    }

    // Appends n bytes of the stream (they differ from every earlier byte at the same place in the
    // storage) and follows the ring.
    void Append(size_t n) {
        const std::vector<uint8_t> bytes = Pattern(n, static_cast<uint32_t>(appended_.size()));
        ASSERT_TRUE(queue_.Append(bytes.data(), n)) << n << " bytes behind " << queue_.Size();
        appended_.insert(appended_.end(), bytes.begin(), bytes.end());
        FollowStorage();
    }

    // New storage holds the queued bytes from its start.
    void FollowStorage() {
        if (queue_.Memory() == capacity_) return;
        capacity_ = queue_.Memory();
        head_ = 0;
    }

    // Sends what the socket takes, puts the count of bytes sent in *sent and follows the ring;
    // false (with a failure that says why) when Flush failed. A Flush that keeps running while
    // nothing moves (a send of nothing, again and again) is stopped by shutting the socket down,
    // which makes its next send fail.
    bool Flush(size_t* sent) {
        const size_t queued = queue_.Size();
        std::atomic<bool> done = false;
        bool flushed = false;
        int error = 0;  // the socket's, on the thread that saw it
        std::thread flusher([&] {
            flushed = queue_.Flush(sender_);
            if (!flushed) error = plat::LastSocketError();
            done = true;
        });
        const bool returned = PumpUntil([&] { return done.load(); }, [] {});
        if (!returned) plat::Shutdown(sender_, plat::kShutdownSend);
        flusher.join();
        if (!returned) ADD_FAILURE() << "Flush kept running without sending anything";
        if (returned && !flushed) ADD_FAILURE() << "Flush failed: socket error " << error;
        if (!returned || !flushed) return false;
        *sent = queued - queue_.Size();
        sendPassedTheEnd_ = capacity_ > 0 && head_ + queued > capacity_ && head_ + *sent >= capacity_;
        head_ = capacity_ > 0 ? (head_ + *sent) % capacity_ : 0;
        // An empty queue starts again at the start of its storage, which it may give back.
        if (queue_.Empty()) head_ = 0;
        FollowStorage();
        return true;
    }

    // The reader takes every byte there is: the socket's whole buffer is free again.
    void Drain() {
        uint8_t chunk[65536];
        int got;
        while ((got = plat::Receive(reader_, chunk, sizeof(chunk))) > 0)
            received_.insert(received_.end(), chunk, chunk + got);
    }

    // The reader empties the socket and the queue sends, until done() holds; false (with a
    // failure that says why) when a round sent nothing or the rounds ran out.
    template <typename Done>
    bool SendUntil(Done done, const char* what) {
        for (int round = 0; !done(); ++round) {
            if (round == kMaxRounds) {
                ADD_FAILURE() << what << ": not reached in " << kMaxRounds << " rounds";
                return false;
            }
            Drain();
            size_t sent = 0;
            if (!Flush(&sent)) return false;
            if (sent == 0) {
                ADD_FAILURE() << what << ": the socket took nothing though the reader had emptied it";
                return false;
            }
        }
        return true;
    }

    void SetLimit(size_t limit) {
        queue_.SetLimit(limit);
        FollowStorage();
    }

    // The queued bytes go past the end of the storage and on at its start.
    bool Wrapped() const { return head_ + queue_.Size() > capacity_; }

    SendQueue queue_;
    plat::SocketHandle sender_ = -1;
    plat::SocketHandle reader_ = -1;
    std::vector<uint8_t> appended_;
    std::vector<uint8_t> received_;
    // The ring as the queue must hold it: its storage and where its oldest byte lies.
    size_t capacity_ = 0;
    size_t head_ = 0;
    // The last Flush sent the bytes up to the end of the storage and had more queued from its start.
    bool sendPassedTheEnd_ = false;
};

TEST_F(SendQueueTest, BytesArriveWholeAndInOrderWhileTheRingWrapsGrowsAndShrinks) {
    // The storage grows from nothing: 2 units, doubled to 4 for a third.
    ASSERT_NO_FATAL_FAILURE(Append(2 * kUnit));
    ASSERT_NO_FATAL_FAILURE(Append(kUnit));
    ASSERT_EQ(queue_.Memory(), 4 * kUnit);

    // The socket takes a part: the oldest byte lies inside the storage.
    size_t first = 0;
    ASSERT_TRUE(Flush(&first));
    ASSERT_GT(first, 0u) << "the socket took nothing";
    ASSERT_LT(first, 3 * kUnit) << "the socket took everything: its send buffer is not small";

    // An append past the end of the storage goes on at its start, up to the oldest byte.
    ASSERT_FALSE(Wrapped());
    ASSERT_NO_FATAL_FAILURE(Append(kUnit + first));
    ASSERT_TRUE(Wrapped());
    ASSERT_EQ(queue_.Size(), queue_.Memory());

    // Storage that grows while the queued bytes wrap takes both parts, in order.
    ASSERT_NO_FATAL_FAILURE(Append(kUnit));
    ASSERT_EQ(queue_.Memory(), 8 * kUnit);

    // A part leaves; an append wraps again, leaving room before the oldest byte.
    Drain();
    size_t second = 0;
    ASSERT_TRUE(Flush(&second));
    ASSERT_GT(second, 1u) << "the socket took too little though the reader had emptied it";
    ASSERT_NO_FATAL_FAILURE(Append(3 * kUnit + second / 2));
    ASSERT_TRUE(Wrapped());
    ASSERT_LT(queue_.Size(), queue_.Memory());

    // Sends reach the end of the storage: the next byte is at its start, and the same send goes on
    // from there.
    ASSERT_TRUE(SendUntil([&] { return sendPassedTheEnd_; }, "a send past the end of the storage"));

    // The storage filled again; a part leaves, and an append wraps (or the part left wraps).
    ASSERT_NO_FATAL_FAILURE(Append(queue_.Memory() - queue_.Size()));
    Drain();
    size_t third = 0;
    ASSERT_TRUE(Flush(&third));
    ASSERT_GT(third, 1u) << "the socket took too little though the reader had emptied it";
    ASSERT_FALSE(queue_.Empty()) << "the socket took everything: its send buffer is not small";
    ASSERT_NO_FATAL_FAILURE(Append(third / 2));
    ASSERT_TRUE(Wrapped());

    // A limit below the bytes queued gives back the storage above them, both parts kept in order;
    // nothing more is taken until the queue is below the limit.
    const size_t queuedAtShrink = queue_.Size();
    ASSERT_GT(queuedAtShrink, 2 * kUnit);
    SetLimit(2 * kUnit);
    EXPECT_EQ(queue_.Memory(), queuedAtShrink);
    const uint8_t one = 0;
    EXPECT_FALSE(queue_.Append(&one, 1));
    EXPECT_EQ(queue_.Size(), queuedAtShrink);

    // The limit grows again: the storage grows past the bytes queued at the shrink, doubling but
    // only up to the limit.
    SetLimit(12 * kUnit);
    ASSERT_TRUE(SendUntil([&] { return queue_.Size() < kUnit; }, "a queue below a unit"));
    ASSERT_NO_FATAL_FAILURE(Append(11 * kUnit));
    EXPECT_EQ(queue_.Memory(), 12 * kUnit);

    ASSERT_TRUE(SendUntil([&] { return queue_.Empty(); }, "an empty queue"));
    Drain();
    ASSERT_EQ(received_.size(), appended_.size());
    const auto differs = std::mismatch(received_.begin(), received_.end(), appended_.begin());
    EXPECT_TRUE(differs.first == received_.end())
        << "the bytes differ from byte " << (differs.first - received_.begin()) << " of " << received_.size();
}

}  // namespace
