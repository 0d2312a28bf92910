// The whole device on SDL's "disk" audio driver, which writes exactly what the device plays to a
// file in real time: amplitudes per channel for volume, pan, groups and 3D distance, music
// streamed without gaps, and silence after a stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "AudioFixtures.h"
#include "TestSupport.h"
#include "audio/DS8Audio.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInstance.h"
#include "audio/SoundStream.h"

namespace {

using zvtest::TempDir;

constexpr int kAmplitude = 20000;
constexpr int kPeriod = 100;  // 441 Hz at 44,100 Hz: a quarter period lands on the peak exactly

class DiskOutputTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The disk device takes each 512-frame period after this many milliseconds (11.6 is real
        // time): playing slower leaves the mixer more slack on a busy machine, the sound is the same.
        setenv("SDL_DISKAUDIODELAY", DiskDelay(), 1);
        setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
        RegisterSoundLoaders();
        ASSERT_TRUE(zvtest::WriteSineWav(dir_ / "sine.wav", kPeriod, kAmplitude, 44100));
        audio_.reset(new DS8Audio);
        audio_->Init(0, nullptr);
        ASSERT_TRUE(audio_->HasOutput());
    }

    virtual const char* DiskDelay() const { return "12"; }

    static void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

    // Closes the device and returns what it played: left, right, left, ...
    std::vector<int16_t> Output() {
        audio_.reset();
        std::string bytes = zvtest::ReadFile(dir_ / "out.raw");
        std::vector<int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

    static int Peak(const std::vector<int16_t>& out, int channel, size_t from = 0, size_t to = SIZE_MAX) {
        int peak = 0;
        for (size_t i = from * 2 + channel; i < out.size() && i < to * 2; i += 2) peak = std::max(peak, std::abs(int{out[i]}));
        return peak;
    }

    TempDir dir_;
    std::unique_ptr<DS8Audio> audio_;
};

TEST_F(DiskOutputTest, VolumeAndPanGiveEachChannelItsShare) {
    SoundInstance* sound = audio_->CreateSound("sine.wav", false, false, false);
    sound->SetVolume(0.5f);
    sound->SetPan(0.5f);  // the left side at half
    sound->Play(true);
    Wait(0.4);
    audio_->ReleaseSound(sound);
    std::vector<int16_t> out = Output();
    ASSERT_GT(out.size(), 8000u);
    EXPECT_NEAR(Peak(out, 0), kAmplitude * 0.5 * 0.5, 2);
    EXPECT_NEAR(Peak(out, 1), kAmplitude * 0.5, 2);
}

TEST_F(DiskOutputTest, AGroupVolumeScalesItsSounds) {
    SoundGroup group;
    SoundInstance* sound = audio_->CreateSound("sine.wav", false, false, false);
    group.AddChild(sound);
    group.SetVolume(0.25f);
    sound->SetVolume(0.8f);
    sound->SetPan(-1.0f);  // left only
    sound->Play(true);
    Wait(0.4);
    audio_->ReleaseSound(sound);
    std::vector<int16_t> out = Output();
    EXPECT_NEAR(Peak(out, 0), kAmplitude * 0.25 * 0.8, 2);
    EXPECT_EQ(Peak(out, 1), 0);
}

TEST_F(DiskOutputTest, AThreeDimensionalOneShotIsAttenuatedByItsDistance) {
    zvtest::CountingHandle handle;
    // 55 units ahead with distances 10 and 100: (100 - 45) / 100 of the volume, centred.
    audio_->PlaySound3D("sine.wav", Vec3{0, 0, 55}, 10.0f, 100.0f, 0.8f, &handle);
    // One second of sound: on a busy machine the device may play a little slower than real time.
    for (int frame = 0; frame < 500 && handle.finished.load() == 0; ++frame) {
        Wait(0.01);
        audio_->Update(0.01f);
    }
    EXPECT_EQ(handle.finished.load(), 1);
    EXPECT_EQ(audio_->OneShotCount(), 0u);
    std::vector<int16_t> out = Output();
    EXPECT_NEAR(Peak(out, 0), kAmplitude * 0.55 * 0.8, 2);
    EXPECT_NEAR(Peak(out, 1), kAmplitude * 0.55 * 0.8, 2);
}

// The device plays at a third of real time here, so that a mixer pass that comes late on a busy
// machine does not replay old ring data. (The exact sample-by-sample check runs on the memory ring.)
class DiskMusicTest : public DiskOutputTest {
protected:
    const char* DiskDelay() const override { return "35"; }
};

TEST_F(DiskMusicTest, MusicStreamsWithoutGaps) {
    // Three seconds of the sine, streamed through the one-second ring by its feeder.
    ASSERT_TRUE(zvtest::WriteSineWav(dir_ / "music.wav", kPeriod, kAmplitude, 3 * 44100));
    SoundInstance* music = audio_->CreateSound("music.wav", false, true, false);
    music->Play(false);  // a streamed sound plays its ring endlessly anyway
    Wait(4.5);
    EXPECT_TRUE(music->IsPlaying());
    music->Stop();
    Wait(0.6);
    audio_->ReleaseSound(music);
    std::vector<int16_t> out = Output();
    size_t frames = out.size() / 2;
    size_t first = 0;
    while (first < frames && out[first * 2] == 0) ++first;
    size_t last = frames;
    while (last > first && out[(last - 1) * 2] == 0) --last;
    // The ring starts with a quarter second of silence, then the music runs on: every 10 ms of it
    // reaches the full amplitude.
    ASSERT_GT(last, first + 44100) << "too little music came out";
    size_t quiet = 0;
    for (size_t from = first; from + 441 <= last; from += 441) {
        if (Peak(out, 0, from, from + 441) < kAmplitude - 100) ++quiet;
    }
    EXPECT_EQ(quiet, 0u);
}

TEST_F(DiskOutputTest, StoppingStops) {
    SoundInstance* sound = audio_->CreateSound("sine.wav", false, false, false);
    sound->Play(true);
    Wait(0.3);
    sound->Stop();
    EXPECT_FALSE(sound->IsPlaying());
    Wait(0.4);
    std::vector<int16_t> out = Output();
    audio_.reset();
    size_t frames = out.size() / 2;
    size_t last = frames;
    while (last > 0 && out[(last - 1) * 2] == 0) --last;
    EXPECT_EQ(Peak(out, 0), kAmplitude);
    // Nothing after the stop but what was mixed ahead (under 100 ms).
    EXPECT_GT(frames - last, 0.25 * 44100);
}

}  // namespace
