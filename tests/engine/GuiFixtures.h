// Test support for the GUI: the process's engine object run frame by frame over a real input
// device (events injected as SDL reports them, the cursor placed by the test), a video device that
// records the render-target calls and makes plain textures, and an audio device that records the
// one-shot sounds played (the sound files are tiny WAVs in the test's working folder).
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"
#include "audio/Audio.h"
#include "audio/SoundStream.h"
#include "engine/EngineFakes.h"
#include "engine/MLP.h"
#include "engine/OptionCallback.h"
#include "engine/Widget.h"
#include "engine/zvEngine.h"
#include "input/ControlOption.h"
#include "input/InputFixtures.h"
#include "platform/os/Threads.h"
#include "render/Font.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace zvtest {

class GuiVideo;

// A texture of the given size that, as a real one, leaves its video device's cache when deleted.
class PlainTexture : public Texture {
public:
    PlainTexture(const TextureDesc& desc, GuiVideo* video) : Texture(desc.kind), desc_(desc), video_(video) {}
    ~PlainTexture() override;
    Texture* Clone() override { return new PlainTexture(desc_, video_); }
    float GetWidth() const override { return static_cast<float>(desc_.textureWidth); }
    float GetHeight() const override { return static_cast<float>(desc_.textureHeight); }
    float GetImageWidth() const override { return static_cast<float>(desc_.imageWidth); }
    float GetImageHeight() const override { return static_cast<float>(desc_.imageHeight); }
    uint32_t GetFormat() const override { return desc_.format; }
    const TextureDesc& Desc() const { return desc_; }

private:
    TextureDesc desc_;
    GuiVideo* video_;
};

class GuiVideo : public Video {
public:
    explicit GuiVideo(CallLog* log) : log_(log) {
        backBufferSize_[0] = 800;
        backBufferSize_[1] = 600;
        viewportRect_[2] = 800.0f;
        viewportRect_[3] = 600.0f;
        viewportWidth_ = 800;
        viewportHeight_ = 600;
    }
    void Init(Window* window, const int size[2]) override {}
    Texture* CreateTexture(const TextureDesc& desc) override {
        if (desc.renderTarget != 0) {
            log_->push_back("Video.CreateTarget " + std::to_string(desc.textureWidth) + "x" +
                            std::to_string(desc.textureHeight) + " image " + std::to_string(desc.imageWidth) + "x" +
                            std::to_string(desc.imageHeight));
        }
        return new PlainTexture(desc, this);
    }
    DepthSurface* CreateDepthSurface(const int size[2], uint32_t format, bool discard, Texture* target) override {
        log_->push_back("Video.CreateDepth " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                        (target != nullptr ? " for target" : ""));
        return nullptr;
    }
    void SetRenderTarget(Texture* target) override {
        log_->push_back(target != nullptr ? "Video.SetRenderTarget target" : "Video.SetRenderTarget none");
    }
    void BeginScene() override { log_->push_back("Video.BeginScene"); }
    void Clear(uint8_t flags, const ColorRGBA& color, float depth, uint32_t stencil) override {}
    void EndScene() override { log_->push_back("Video.EndScene"); }
    void Present() override {}
    bool IsDeviceCreated() const override { return true; }
    void Forget(Texture* texture) { ForgetCachedTexture(texture); }

private:
    CallLog* log_;
};

inline PlainTexture::~PlainTexture() {
    if (video_ != nullptr) video_->Forget(this);
}

// Records the one-shot sounds by file name.
class SoundLogAudio : public Audio {
public:
    explicit SoundLogAudio(std::vector<std::string>* played) : played_(played) {}
    void Init(uint32_t unused, Window* window) override {}
    void BeginFrame() override {}
    void Update(float frameTime) override {}
    void EndFrame() override {}
    void PlayOneShot(SoundDescriptor& descriptor, float volume, SoundHandle* handle) override {
        played_->push_back(descriptor.name.CStr());
        delete descriptor.stream;
        descriptor.stream = nullptr;
    }

private:
    std::vector<std::string>* played_;
};

// The input device with the cursor where the test puts it.
class PlacedCursorInput : public DI8Input {
public:
    const int32_t* GetCursorPosition() override { return cursor; }
    int32_t cursor[2] = {0, 0};
};

// A font whose glyphs are 8 pixels wide and 16 high, except '@', which is 151 pixels wide.
class FixedFont : public Font {
public:
    static constexpr float kGlyphWidth = 8.0f;
    static constexpr float kHeight = 16.0f;
    FixedFont() {
        for (int c = 32; c < 256; ++c) glyphs_[c] = RectF{0.0f, 0.0f, kGlyphWidth, kHeight};
        glyphs_[static_cast<int>('@')] = RectF{0.0f, 0.0f, 151.0f, kHeight};
        pointSize_ = 14;
    }
};

// Widgets and screens live in the engine's current MLP; this one records its activations.
class ProbeWidget : public Widget {
public:
    explicit ProbeWidget(const char* label, std::vector<int>* activations = nullptr)
        : Widget(SharedName(label), nullptr), activations_(activations) {}
    void Activate(int code) override {
        if (activations_ != nullptr) activations_->push_back(code);
    }

private:
    std::vector<int>* activations_;
};

// An option that records the values it was asked to apply.
class RecordingOption : public OptionCallback {
public:
    void Invoke(const OptionValue* v) override { invoked.push_back(*v); }
    std::vector<OptionValue> invoked;
};

// A mono 16-bit WAV of a few silent samples.
inline std::string TinyWav() {
    std::string bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t dataBytes = 64;
    bytes += "RIFF";
    put32(36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(44100 * 2);
    put16(2);
    put16(16);
    bytes += "data";
    put32(dataBytes);
    bytes.append(dataBytes, '\0');
    return bytes;
}

// The engine object of the process with fake video and audio and the real input device; each
// Frame advances the test clock and runs one engine frame.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sound : {"Click.WAV", "False.WAV", "MenuMove.WAV", "Back.WAV", "Menu.WAV", "Slider.WAV",
                                  "Console.WAV"}) {
            WriteFile(dir_ / sound, TinyWav());
        }
        RegisterSoundLoaders();
        plat::InstallTestClock(&clock_);
        plat::ClearDeviceEvents();
        input.Init(nullptr, false);
        Engine().Init(new GuiVideo(&log), new SoundLogAudio(&sounds), &input, "English");
        Engine().SetFont(new FixedFont);
        texts_[kTextNoKey] = "None";
        texts_[kTextKeyNumber] = "Key";
        for (int b = 0; b < 8; ++b) texts_[kTextMouseButton0 + b] = SharedName::Format("Mouse %d", b + 1);
        input.SetLanguage(Language(&texts_));
        Engine().SetEngineFlags(zvEngine::kRunning | zvEngine::kStacking);
        Engine().CreateSpriteRenderer();
        parking_.progress = 1.0f;
        Engine().SwitchMLP(&parking_, false);
        for (ControlOption* option = ControlOptions(); option != ControlOptions() + kControlActions; ++option) {
            option->binding = KeyBinding();
        }
        EditedColumn() = 0;
    }
    void TearDown() override {
        Engine().SwitchMLP(&parking_, false);
        // Screens hold textures of the video device: they go before it.
        ReleaseScreens();
        Engine().Shutdown();
        RemoveRtfSinks();
        SetActiveInput(nullptr);
        InjectFocus(true);
        input.Update(0.0f);
        plat::ClearDeviceEvents();
        plat::InstallTestClock(nullptr);
    }

    virtual void ReleaseScreens() {}

    // One engine frame of the given length (the input device reads the injected events).
    void Frame(float seconds = 0.02f) {
        int64_t microseconds = static_cast<int64_t>(seconds * 1e6f + 0.5f);
        clock_.counter += microseconds;
        clock_.milliseconds += static_cast<uint32_t>(microseconds / 1000);
        Engine().Frame();
    }
    void Tap(SDL_Scancode scancode) {
        InjectKey(scancode, true);
        InjectKey(scancode, false);
    }
    void Click(uint8_t sdlButton) {
        InjectButton(sdlButton, true);
        InjectButton(sdlButton, false);
    }
    // The sounds played since the last call.
    std::vector<std::string> TakeSounds() {
        std::vector<std::string> taken;
        taken.swap(sounds);
        return taken;
    }

    TempDir dir_;
    plat::TestClock clock_;
    PlacedCursorInput input;
    CallLog log;
    std::vector<std::string> sounds;

private:
    static inline MLP parking_;
    TextTable texts_;
};

}  // namespace zvtest
