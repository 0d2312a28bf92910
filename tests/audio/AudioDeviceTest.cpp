// The audio device over the memory sound ring: start-up and its fallbacks, the mixer thread's
// writes ahead of the cursor, one-shots and their decoders, silent defaults, volumes, groups and
// 3D attenuation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <functional>
#include <thread>

#include "AudioFixtures.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "audio/DS8Audio.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInstance.h"
#include "audio/SoundStream.h"
#include "platform/sound/MemorySoundDevice.h"

namespace {

using zvtest::LogCapture;
using zvtest::TempDir;

plat::MemorySoundDevice* g_nextDevice = nullptr;

plat::SoundDevice* TakeDevice() {
    plat::SoundDevice* device = g_nextDevice;
    g_nextDevice = nullptr;
    return device;
}

bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits for a state that other threads bring, a bounded number of 1 ms steps.
bool WaitSteps(const std::function<bool()>& done, int steps = 10000) {
    for (int step = 0; step < steps; ++step) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

struct InitCase {
    const char* name;
    bool noDevice, failExclusive, failPriority, failPrimary, failSecondary;
    std::vector<std::string> lines;
    int level;                  // cooperative level in effect
    bool streamsIntoPrimary;
};

const std::vector<std::string> kHealthy = {"DS8Audio: DirectSound inited", "DS8Audio: Primary buffer created",
                                           "DS8Audio: Primary buffer configured", "DS8Audio: BufferSize = 32768"};

std::vector<std::string> With(std::vector<std::string> lines, size_t at, const std::vector<std::string>& extra) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    return lines;
}

class AudioInitTest : public testing::TestWithParam<InitCase> {};

TEST_P(AudioInitTest, LogsEachStepAndFallsBack) {
    const InitCase& c = GetParam();
    plat::MemorySoundDevice* device = c.noDevice ? nullptr : new plat::MemorySoundDevice;
    if (device != nullptr) {
        device->failExclusive = c.failExclusive;
        device->failPriority = c.failPriority;
        device->failPrimary = c.failPrimary;
        device->failSecondary = c.failSecondary;
    }
    g_nextDevice = device;
    LogCapture log(3);
    DS8Audio audio(&TakeDevice);
    audio.Init(0, nullptr);
    EXPECT_EQ(log.Lines(), c.lines);
    if (device == nullptr) {
        EXPECT_FALSE(audio.HasOutput());
        return;
    }
    EXPECT_TRUE(audio.HasOutput());
    EXPECT_EQ(device->cooperativeLevel, c.level);
    auto* streaming = static_cast<plat::MemorySoundBuffer*>(audio.StreamingBuffer());
    EXPECT_EQ(streaming, c.streamsIntoPrimary ? device->primary : device->secondary);
    EXPECT_TRUE(streaming->IsPlaying());
    EXPECT_TRUE(streaming->IsLooping());
    EXPECT_EQ(streaming->Size(), 32768u);
    plat::WaveFormat format = streaming->Format();
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.avgBytesPerSec, 176400u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.bitsPerSample, 16);
}

const InitCase kInitCases[] = {
    {"Healthy", false, false, false, false, false, kHealthy, plat::kCoopExclusive, false},
    {"NoDevice", true, false, false, false, false, {"DS8Audio: Failed initing DirectSound"}, 0, false},
    {"NoExclusiveLevel", false, true, false, false, false,
     With(kHealthy, 1, {"DS8Audio: Failed setting exclusive cooperative level"}), plat::kCoopPriority, false},
    {"NoCooperativeLevel", false, true, true, false, false,
     With(kHealthy, 1,
          {"DS8Audio: Failed setting exclusive cooperative level", "DS8Audio: Failed setting priority cooperative level"}),
     0, false},
    {"NoSecondaryBuffer", false, false, false, false, true, kHealthy, plat::kCoopExclusive, true},
};

INSTANTIATE_TEST_SUITE_P(Device, AudioInitTest, testing::ValuesIn(kInitCases),
                         [](const testing::TestParamInfo<InitCase>& info) { return info.param.name; });

TEST(AudioInitFailureTest, WithoutAPrimaryBufferTheSecondaryStillPlays) {
    auto* device = new plat::MemorySoundDevice;
    device->failPrimary = true;
    g_nextDevice = device;
    LogCapture log(3);
    DS8Audio audio(&TakeDevice);
    audio.Init(0, nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"DS8Audio: DirectSound inited", "DS8Audio: Failed creating primary buffer"}));
    EXPECT_TRUE(audio.HasOutput());
}

// A device on a memory ring with a constant 2D sound looping in it.
class RingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zvtest::WriteConstantWav(dir_ / "c.wav", 10000, 441));
        RegisterSoundLoaders();
        device_ = new plat::MemorySoundDevice(2048);
        g_nextDevice = device_;
        audio_.reset(new DS8Audio(&TakeDevice));
        sound_ = audio_->CreateSound("c.wav", false, false, false);
        ASSERT_FLOAT_EQ(sound_->GetLength(), 0.01f);
        sound_->Play(true);
        audio_->Init(0, nullptr);
        ring_ = device_->secondary;
    }
    void TearDown() override {
        audio_->ReleaseSound(sound_);
        audio_.reset();
    }

    // Moves the play cursor on in 10 ms steps, letting the mixer catch up after each one, and
    // returns the 16-bit samples passed over.
    std::vector<int16_t> Play(uint32_t bytes) {
        std::vector<int16_t> out;
        while (bytes > 0) {
            uint32_t step = std::min<uint32_t>(bytes, 1764);
            int locks = ring_->LockCount();
            std::vector<uint8_t> played = ring_->Advance(step);
            for (size_t i = 0; i + 1 < played.size(); i += 2) out.push_back(static_cast<int16_t>(played[i] | played[i + 1] << 8));
            WaitFor([&] { return ring_->LockCount() > locks; }, 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            bytes -= step;
        }
        return out;
    }

    TempDir dir_;
    plat::MemorySoundDevice* device_ = nullptr;
    plat::MemorySoundBuffer* ring_ = nullptr;
    std::unique_ptr<DS8Audio> audio_;
    SoundInstance* sound_ = nullptr;
};

TEST_F(RingTest, TheMixerFillsTheRingFortyMillisecondsAheadOfItsPosition) {
    // Init cleared the ring; the write cursor starts past 0, so one pass is mixed at once, and
    // the next waits until the cursor has passed 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(ring_->LockCount(), 2);
    std::vector<int16_t> out = Play(7056 + 20000);
    for (size_t i = 0; i < 7056 / 2; ++i) ASSERT_EQ(out[i], 0) << i;
    for (size_t i = 7056 / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 10000) << i;
}

TEST_F(RingTest, AWriteCursorJustBehindTheMixingPositionAcrossTheMiddleIsNotAWrap) {
    // The write cursor stops at 15000 bytes, below half the ring: the mixer catches up in five
    // passes (its position 17640, past the middle) and then waits, since the cursor is behind it.
    ring_->Advance(15000 - 2048);
    ASSERT_TRUE(WaitFor([&] { return ring_->LockCount() >= 6; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(ring_->LockCount(), 6);
}

TEST_F(RingTest, AFailedLockRestoresThePrimaryBufferAndTriesAgain) {
    ring_->FailLocks(1);
    std::vector<int16_t> out = Play(7056 + 3528);
    EXPECT_EQ(device_->primary->RestoreCount(), 1);
    EXPECT_EQ(out.back(), 10000);

    // Two failures in a row: the pass is skipped and the next one mixes.
    ring_->FailLocks(2);
    out = Play(3528 * 3);
    EXPECT_EQ(device_->primary->RestoreCount(), 2);
    EXPECT_EQ(out.back(), 10000);
}

TEST_F(RingTest, AStoppedSoundLeavesTheRingSilent) {
    Play(7056 + 3528);
    sound_->Stop();
    EXPECT_FALSE(sound_->IsPlaying());
    // What was mixed before the stop still plays: at most 80 ms past the write cursor.
    Play(2048 + 8 * 1764);
    std::vector<int16_t> out = Play(8000);
    for (int16_t s : out) ASSERT_EQ(s, 0);
}

// A stream of 16-bit mono at 8000 Hz that counts the bytes asked of it.
class CountingStream : public SoundStream {
public:
    CountingStream() {
        format_.channels = 1;
        format_.samplesPerSec = 8000;
        format_.bitsPerSample = 16;
        format_.blockAlign = 2;
        format_.avgBytesPerSec = 16000;
        dataSize_ = 1000000;
        loopWord_ = -1;
    }
    int Read(void* destination, int n) override {
        std::memset(destination, 0, static_cast<size_t>(n));
        bytes.fetch_add(n);
        return n;
    }
    void Reset() override {}
    void Rewind() override {}
    std::atomic<int> bytes{0};
};

TEST(StreamedRingTest, APositionAtTheRingsEndCountsAsItsStart) {
    // A mix that ends exactly at the end of the ring leaves the voice there: nothing was played
    // past the fill, so the feeder must not refill the whole ring over unplayed frames.
    DS8Audio audio(&TakeDevice);
    SoundDescriptor descriptor;
    descriptor.name = "counted";
    descriptor.streamed = 1;
    auto* stream = new CountingStream;
    descriptor.stream = stream;
    SoundInstance* music = audio.CreateSound(descriptor);
    ASSERT_NE(music, nullptr);
    // The first pass fills the three quarters of the one-second ring behind the silent start.
    ASSERT_TRUE(WaitFor([&] { return stream->bytes.load() >= 12000; }));
    const int firstFill = stream->bytes.load();
    EXPECT_EQ(firstFill, 12000);
    music->Voice().position.store(8000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stream->bytes.load(), firstFill);
    audio.ReleaseSound(music);
}

TEST(StreamedRingTest, MusicStreamsThroughItsRingWithoutAGap) {
    // Three seconds of a 441 Hz sine: once the ring's quarter second of silence has passed, every
    // output frame equals the one a period later, across the ends of both rings.
    TempDir dir;
    RegisterSoundLoaders();
    ASSERT_TRUE(zvtest::WriteSineWav(dir / "music.wav", 100, 20000, 3 * 44100));
    auto* device = new plat::MemorySoundDevice(2048);
    g_nextDevice = device;
    DS8Audio audio(&TakeDevice);
    SoundInstance* music = audio.CreateSound("music.wav", false, true, false);
    music->Play(false);
    audio.Init(0, nullptr);
    plat::MemorySoundBuffer* ring = device->secondary;
    // Init's clearing lock, then the pass the mixer makes at once (the write cursor starts past 0):
    // the steps below begin only after it, so each step is answered by exactly one pass.
    ASSERT_TRUE(WaitFor([&] { return ring->LockCount() >= 2; }, 10000));
    std::vector<int16_t> left;
    // 1.2 s in steps of one mixer pass (20 ms): each step moves the write cursor past the mixing
    // position once, and the test waits for that pass.
    for (int step = 0; step < 60; ++step) {
        int locks = ring->LockCount();
        std::vector<uint8_t> played = ring->Advance(3528);
        for (size_t i = 0; i + 3 < played.size(); i += 4) left.push_back(static_cast<int16_t>(played[i] | played[i + 1] << 8));
        ASSERT_TRUE(WaitFor([&] { return ring->LockCount() > locks; }, 10000)) << "step " << step << " locks " << locks;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    size_t first = 0;
    while (first < left.size() && left[first] == 0) ++first;
    // The mixer's first pass lands 40 ms (1764 frames) into the output, then the ring's silence,
    // then the sine, whose first sample is 0.
    EXPECT_EQ(first, 1764u + 11025u + 1u);
    ASSERT_LT(first + 30000, left.size());
    size_t broken = 0;
    for (size_t i = first + 1; i + 100 < left.size(); ++i) broken += left[i] != left[i + 100];
    EXPECT_EQ(broken, 0u);
    audio.ReleaseSound(music);
}

// A stream whose reads wait until the test lets them go.
class GatedStream : public SoundStream {
public:
    explicit GatedStream(std::atomic<bool>* open) : open_(open) {
        format_.channels = 1;
        format_.samplesPerSec = 44100;
        format_.avgBytesPerSec = 88200;
        format_.blockAlign = 2;
        format_.bitsPerSample = 16;
        dataSize_ = 100;
    }
    int Read(void* destination, int n) override {
        while (!open_->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::memset(destination, 0, static_cast<size_t>(n));
        return n;
    }
    void Reset() override {}
    void Rewind() override {}

private:
    std::atomic<bool>* open_;
};

TEST(OneShotTest, WithoutADeviceOneShotsEndAtOnceAndNothingPilesUp) {
    TempDir dir;
    RegisterSoundLoaders();
    ASSERT_TRUE(zvtest::WriteSineWav(dir / "shot.wav", 100, 10000, 44100));
    DS8Audio audio(nullptr);
    audio.Init(0, nullptr);
    zvtest::CountingHandle handle;
    for (int frame = 0; frame < 12; ++frame) {
        audio.PlaySound("shot.wav", 1.0f, &handle);
        EXPECT_NE(handle.instance, nullptr);
        ASSERT_TRUE(WaitFor([&] { return audio.DecodersIdle(); }));
        audio.Update(0.016f);
        EXPECT_EQ(audio.OneShotCount(), 0u);
        EXPECT_EQ(handle.instance, nullptr);
    }
    EXPECT_EQ(handle.finished.load(), 12);
    EXPECT_EQ(audio.CacheCount(), 0u);
}

TEST(OneShotTest, AOneShotWhileEveryDecoderIsBusyIsDropped) {
    std::atomic<bool> open{false};
    DS8Audio audio(nullptr);
    zvtest::CountingHandle handles[5];
    for (zvtest::CountingHandle& handle : handles) {
        SoundDescriptor descriptor;
        descriptor.stream = new GatedStream(&open);
        descriptor.streamed = 1;
        audio.PlayOneShot(descriptor, 1.0f, &handle);
        EXPECT_EQ(descriptor.stream, nullptr);
    }
    EXPECT_EQ(handles[4].instance, nullptr);
    open.store(true);
    ASSERT_TRUE(WaitFor([&] { return audio.DecodersIdle(); }));
    for (int i = 0; i < 6; ++i) audio.Update(0.016f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(handles[i].finished.load(), 1) << i;
    EXPECT_EQ(handles[4].finished.load(), 0);
}

// Adds its number to a shared list when its one-shot has finished.
class NumberedHandle : public SoundHandle {
public:
    NumberedHandle(std::vector<int>* told, int number) : told_(told), number_(number) {}
    void OnFinished() override { told_->push_back(number_); }

private:
    std::vector<int>* told_;
    int number_;
};

TEST(OneShotTest, EveryOneShotThatEndedWithinAFrameIsRetiredByTheNextUpdate) {
    // Four one-shots start in turn, the second of them long. One mixer pass ends the three short
    // ones together; the next update retires all three, in the order they started, and tells
    // their handles, while the long one plays on.
    TempDir dir;
    RegisterSoundLoaders();
    ASSERT_TRUE(zvtest::WriteConstantWav(dir / "short.wav", 1000, 441));
    ASSERT_TRUE(zvtest::WriteConstantWav(dir / "long.wav", 1000, 44100));
    std::vector<int> told;
    NumberedHandle handles[4] = {{&told, 0}, {&told, 1}, {&told, 2}, {&told, 3}};
    const char* names[4] = {"short.wav", "long.wav", "short.wav", "short.wav"};
    auto* device = new plat::MemorySoundDevice(2048);
    g_nextDevice = device;
    DS8Audio audio(&TakeDevice);
    audio.Init(0, nullptr);
    plat::MemorySoundBuffer* ring = device->secondary;
    // Init's clearing lock, then the pass mixed at once; the next waits for the play cursor.
    ASSERT_TRUE(WaitSteps([&] { return ring->LockCount() >= 2; })) << "the mixer never made its first pass";
    for (int i = 0; i < 4; ++i) {
        audio.PlaySound(names[i], 1.0f, &handles[i]);
        ASSERT_NE(handles[i].instance, nullptr) << i;
        // One at a time, so that the one-shot list holds them in this order.
        ASSERT_TRUE(WaitSteps([&] { return audio.DecodersIdle(); })) << "one-shot " << i << " was never decoded";
    }
    auto shortOnesEnded = [&] {
        for (int i : {0, 2, 3}) {
            if (handles[i].instance->IsPlaying()) return false;
        }
        return true;
    };
    ring->Advance(Mixer::kPassBytes);
    ASSERT_TRUE(WaitSteps(shortOnesEnded)) << "the mixer's pass did not end the short one-shots";
    ASSERT_TRUE(handles[1].instance->IsPlaying());

    audio.Update(0.016f);
    EXPECT_EQ(told, (std::vector<int>{0, 2, 3}));
    for (int i : {0, 2, 3}) EXPECT_EQ(handles[i].instance, nullptr) << i;
    EXPECT_NE(handles[1].instance, nullptr);
    EXPECT_EQ(audio.OneShotCount(), 1u);
}

TEST(OneShotTest, NoVolumeMeansNoPlayAndNoFileOpened) {
    TempDir dir;
    DS8Audio audio(nullptr);
    LogCapture log(3);
    zvtest::CountingHandle handle;
    audio.PlaySound("missing.wav", 0.0f, &handle);
    audio.PlaySound("missing.wav", -1.0f, &handle);
    audio.PlaySound3D("missing.wav", Vec3{0, 0, 0}, 1.0f, 10.0f, 0.0f, &handle);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(handle.instance, nullptr);
}

TEST(SoundInstanceTest, AMissingFileGivesTheSharedSilentDefault) {
    TempDir dir;
    DS8Audio audio(nullptr);
    LogCapture log(0);
    SoundInstance* a = audio.CreateSound("nowhere.wav", true, false, false);
    SoundInstance* b = audio.CreateSound("nowhere.ogg", false, true, false);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SoundFactory: Sound ^1nowhere.wav^7 not found!",
                                                     "SoundFactory: Sound ^1nowhere.ogg^7 not found!"}));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Voice().buffer, b->Voice().buffer);
    EXPECT_EQ(audio.CacheCount(), 1u);
    EXPECT_FLOAT_EQ(a->GetLength(), 1.0f);
    EXPECT_NE(a->Block3D(), nullptr);
    EXPECT_EQ(b->Block3D(), nullptr);
    EXPECT_FALSE(a->IsPlaying());
    audio.ReleaseSound(a);
    EXPECT_EQ(audio.CacheCount(), 1u);
    audio.ReleaseSound(b);
    EXPECT_EQ(audio.CacheCount(), 0u);
    EXPECT_EQ(audio.ActiveCount(), 0u);
}

TEST(SoundInstanceTest, SoundsOfOneNameShareTheirDecodedBufferButStreamsDoNot) {
    TempDir dir;
    RegisterSoundLoaders();
    ASSERT_TRUE(zvtest::WriteSineWav(dir / "s.wav", 100, 1000, 22050, 22050));
    DS8Audio audio(nullptr);
    SoundInstance* a = audio.CreateSound("s.wav", false, false, false);
    SoundInstance* b = audio.CreateSound("s.wav", false, false, false);
    SoundInstance* c = audio.CreateSound("s.wav", false, true, false);
    EXPECT_EQ(a->Voice().buffer, b->Voice().buffer);
    EXPECT_NE(a->Voice().buffer, c->Voice().buffer);
    EXPECT_FLOAT_EQ(a->GetLength(), 1.0f);
    EXPECT_FLOAT_EQ(c->GetLength(), 1.0f);  // the ring of a streamed sound holds one second
    EXPECT_EQ(audio.CacheCount(), 2u);
    SoundInstance* copy = a->Clone();
    EXPECT_EQ(copy->Voice().buffer, a->Voice().buffer);
    EXPECT_EQ(a->Voice().buffer->useCount.load(), 3u);
    for (SoundInstance* s : {a, b, c, copy}) audio.ReleaseSound(s);
    EXPECT_EQ(audio.CacheCount(), 0u);
}

TEST(SoundInstanceTest, SettersClampAndGroupsScaleTwoDimensionalSoundsAtOnce) {
    TempDir dir;
    DS8Audio audio(nullptr);
    SoundGroup group;
    SoundInstance* flat = audio.CreateSound("x.wav", false, false, false);
    group.AddChild(flat);
    flat->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(flat->GetVolume(), 1.0f);
    flat->SetPan(-3.0f);
    EXPECT_FLOAT_EQ(flat->Voice().pan.load(), -1.0f);
    flat->SetPitch(50.0f);
    EXPECT_FLOAT_EQ(flat->Voice().rateFactor.load(), 10.0f);
    flat->SetVolume(0.8f);
    group.SetVolume(0.5f);
    EXPECT_FLOAT_EQ(flat->Voice().volume.load(), 0.4f);
    EXPECT_FLOAT_EQ(flat->Voice().pan.load(), -1.0f);
    EXPECT_FLOAT_EQ(flat->GetEffectiveVolume(), 0.4f);
    flat->SetPlayPosition(0.5f);
    EXPECT_EQ(flat->Voice().position.load(), 11025);
    EXPECT_FLOAT_EQ(flat->GetPlayPosition(), 0.5f);
    flat->SetPlayPosition(-2.0f);
    EXPECT_EQ(flat->Voice().position.load(), 0);
    audio.ReleaseSound(flat);
    EXPECT_TRUE(group.Children().empty());
}

struct AttenuationCase {
    const char* name;
    Vec3 position;
    float minDistance, maxDistance;
    Quaternion listenerTurn;
    float volume, pan;  // worked out from the distances by hand
};

const Quaternion kFacingZ{0, 0, 0, 1};
const Quaternion kFacingBack{0, 1, 0, 0};  // half a turn about y

const AttenuationCase kAttenuation[] = {
    {"Ahead", {0, 0, 55}, 10, 100, kFacingZ, 0.55f, 0.0f},
    {"InsideTheMinimum", {0, 0, 5}, 10, 100, kFacingZ, 1.0f, 0.0f},
    {"AtTheMaximum", {0, 0, 100}, 10, 100, kFacingZ, 0.1f, 0.0f},
    {"JustBeyondTheMaximum", {0, 0, 100.01f}, 10, 100, kFacingZ, 0.0f, 0.0f},
    {"RightAndAhead", {30, 0, 40}, 0, 100, kFacingZ, 0.5f, 0.6f},
    {"RightBehindATurnedListener", {30, 0, 40}, 0, 100, kFacingBack, 0.5f, -0.6f},
    {"AtTheListener", {0, 0, 0}, 0, 100, kFacingZ, 1.0f, 0.0f},
    {"NoRangeAtTheListener", {0, 0, 0}, 0, 0, kFacingZ, 1.0f, 0.0f},
};

class AttenuationTest : public testing::TestWithParam<AttenuationCase> {};

TEST_P(AttenuationTest, VolumeAndPanFollowDistanceAndDirection) {
    const AttenuationCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(zvtest::WriteConstantWav(dir / "c.wav", 100, 4410));
    RegisterSoundLoaders();
    g_nextDevice = new plat::MemorySoundDevice;
    DS8Audio audio(&TakeDevice);
    audio.Init(0, nullptr);
    audio.SetPosition(Vec3{5, 0, 0});
    audio.SetOrientation(c.listenerTurn);
    SoundGroup group;
    SoundInstance* sound = audio.CreateSound("c.wav", true, false, false);
    group.AddChild(sound);
    group.SetVolume(0.5f);
    sound->SetDistances(c.minDistance, c.maxDistance);
    sound->SetPosition(Vec3{c.position.x + 5, c.position.y, c.position.z});
    sound->SetPitch(2.0f);
    sound->Play(true);
    EXPECT_NEAR(sound->Voice().volume.load(), c.volume * 0.5f, 1e-4);
    EXPECT_NEAR(sound->Voice().pan.load(), c.pan, 1e-4);
    EXPECT_FLOAT_EQ(sound->Voice().rateFactor.load(), 2.0f);

    // A group change reaches a 3D sound at the next update.
    group.SetVolume(1.0f);
    EXPECT_NEAR(sound->Voice().volume.load(), c.volume * 0.5f, 1e-4);
    audio.Update(0.016f);
    EXPECT_NEAR(sound->Voice().volume.load(), c.volume, 1e-4);
    audio.ReleaseSound(sound);
}

INSTANTIATE_TEST_SUITE_P(Sound3D, AttenuationTest, testing::ValuesIn(kAttenuation),
                         [](const testing::TestParamInfo<AttenuationCase>& info) { return info.param.name; });

TEST(SoundGroupTest, EffectiveVolumesMultiplyDownTheTree) {
    SoundGroup group;
    VolumeNode node;
    node.SetVolume(0.5f);
    group.AddChild(&node);
    group.SetVolume(0.4f);
    EXPECT_FLOAT_EQ(node.GetEffectiveVolume(), 0.2f);
    group.SetVolume(2.0f);  // groups are plain factors
    EXPECT_FLOAT_EQ(node.GetEffectiveVolume(), 1.0f);
    SoundGroup other;
    other.AddChild(&node);
    EXPECT_TRUE(group.Children().empty());
    EXPECT_FLOAT_EQ(node.GetEffectiveVolume(), 0.5f);
    other.RemoveChild(&node);
    EXPECT_EQ(node.Parent(), nullptr);
}

}  // namespace
