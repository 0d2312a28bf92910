// Cutting frames out of a receive buffer without sockets: frames of every size, fed in pieces of
// every size, arrive whole, in order and with their payloads 12 bytes past a 16-byte boundary;
// a partial frame waits at the buffer's start; a bad length or a handler that stops ends the cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "NetTestSupport.h"
#include "net/NetFrame.h"

namespace {

using nettest::Frame;
using nettest::Pattern;

struct Cut {
    const ReceiveBuffer* buffer = nullptr;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint32_t> targets;
    int misaligned = 0;
    int stopAfter = -1;  // stop (after resetting the buffer) once this many frames arrived
};

bool Collect(void* context, uint32_t target, MessageId, uint8_t* payload, uint32_t size) {
    auto* cut = static_cast<Cut*>(context);
    if ((payload - cut->buffer->bytes) % 16 != 12) ++cut->misaligned;
    cut->payloads.emplace_back(payload, payload + size);
    cut->targets.push_back(target);
    if (static_cast<int>(cut->payloads.size()) == cut->stopAfter) {
        const_cast<ReceiveBuffer*>(cut->buffer)->count = 0;  // as a reconnect does
        return false;
    }
    return true;
}

void Feed(ReceiveBuffer& buffer, const uint8_t* bytes, size_t size) {
    std::memcpy(buffer.FreeTail(), bytes, size);
    buffer.count += static_cast<uint32_t>(size);
}

// Mixed payload sizes (the one-byte message, odd sizes, an empty payload, the largest frame) fed
// in pieces from one byte to a whole buffer.
TEST(NetFrameTest, FramesArriveWholeInOrderAndAligned) {
    const std::vector<size_t> sizes = {1, 0, 3, 17, 1, 1, 1, 250, 4, 1, kMaxFramePayload, 2, 1, 1000, 5};
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> sent;
    for (size_t i = 0; i < sizes.size(); ++i) {
        sent.push_back(Pattern(sizes[i], static_cast<uint32_t>(i)));
        std::vector<uint8_t> frame = Frame(static_cast<uint32_t>(i), nettest::zvTestPing, sent.back());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    for (size_t piece : {size_t{1}, size_t{7}, size_t{13}, size_t{4096}, size_t{kMaxFrameSize}}) {
        auto buffer = std::make_unique<ReceiveBuffer>();
        Cut cut;
        cut.buffer = buffer.get();
        for (size_t at = 0; at < stream.size();) {
            size_t length = std::min({piece, stream.size() - at, static_cast<size_t>(buffer->FreeSpace())});
            ASSERT_GT(length, 0u);
            Feed(*buffer, stream.data() + at, length);
            at += length;
            ASSERT_EQ(CutFrames(*buffer, &Collect, &cut), CutResult::kNeedMore) << piece;
            ASSERT_LT(buffer->count, kMaxFrameSize) << piece;
        }
        EXPECT_EQ(buffer->count, 0u) << piece;
        EXPECT_EQ(cut.payloads, sent) << piece;
        EXPECT_EQ(cut.misaligned, 0) << piece;
        for (size_t i = 0; i < cut.targets.size(); ++i) EXPECT_EQ(cut.targets[i], i) << piece;
    }
}

// After two whole frames: a partial third stays at the start; with an allowance of one frame the
// second stays too, whole, for the next cut; a bad length is reported with its frame at the
// start; a handler that stops (and resets the buffer) finds it untouched afterwards.
TEST(NetFrameTest, PartialAllowedBadAndStoppedCuts) {
    std::vector<uint8_t> two = Frame(1, nettest::zvTestPing, {1});
    std::vector<uint8_t> second = Frame(2, nettest::zvTestPing, {2, 2});
    two.insert(two.end(), second.begin(), second.end());
    const std::vector<uint8_t> third = Frame(3, nettest::zvTestPing, {3, 3, 3});
    auto buffer = std::make_unique<ReceiveBuffer>();

    Cut partial;
    partial.buffer = buffer.get();
    Feed(*buffer, two.data(), two.size());
    Feed(*buffer, third.data(), 14);
    EXPECT_EQ(CutFrames(*buffer, &Collect, &partial), CutResult::kNeedMore);
    EXPECT_EQ(partial.payloads.size(), 2u);
    ASSERT_EQ(buffer->count, 14u);
    EXPECT_TRUE(std::equal(third.begin(), third.begin() + 14, buffer->bytes));

    Cut allowed;
    allowed.buffer = buffer.get();
    buffer->count = 0;
    Feed(*buffer, two.data(), two.size());
    Feed(*buffer, third.data(), 14);
    size_t frames = 1;
    EXPECT_EQ(CutFrames(*buffer, &Collect, &allowed, &frames), CutResult::kNeedMore);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(allowed.payloads, std::vector<std::vector<uint8_t>>{{1}});
    ASSERT_EQ(buffer->count, second.size() + 14);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), buffer->bytes));
    frames = 5;
    EXPECT_EQ(CutFrames(*buffer, &Collect, &allowed, &frames), CutResult::kNeedMore);
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(allowed.payloads, (std::vector<std::vector<uint8_t>>{{1}, {2, 2}}));
    EXPECT_EQ(allowed.misaligned, 0);
    ASSERT_EQ(buffer->count, 14u);

    Cut bad;
    bad.buffer = buffer.get();
    buffer->count = 0;
    const std::vector<uint8_t> wrong = nettest::FrameWithLength(4, nettest::zvTestPing, {}, 11);
    Feed(*buffer, two.data(), two.size());
    Feed(*buffer, wrong.data(), wrong.size());
    EXPECT_EQ(CutFrames(*buffer, &Collect, &bad), CutResult::kBadLength);
    EXPECT_EQ(bad.payloads.size(), 2u);
    ASSERT_EQ(buffer->count, wrong.size());
    EXPECT_TRUE(std::equal(wrong.begin(), wrong.end(), buffer->bytes));

    Cut stopped;
    stopped.buffer = buffer.get();
    stopped.stopAfter = 1;
    buffer->count = 0;
    Feed(*buffer, two.data(), two.size());
    EXPECT_EQ(CutFrames(*buffer, &Collect, &stopped), CutResult::kStopped);
    EXPECT_EQ(stopped.payloads.size(), 1u);
    EXPECT_EQ(buffer->count, 0u);
}

}  // namespace
