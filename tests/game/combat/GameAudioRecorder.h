// An audio device for the game's client entities in tests: it records the 3D one-shots and the
// instances made and released (the instances are real but silent, without a mixer), and writes
// short WAV files under "Audio" so that names resolve as in the game.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/SoundInstance.h"
#include "audio/SoundStream.h"
#include "core/Math3D.h"
#include "core/ResourceFactory.h"
#include "game/effects/GameSound.h"
#include "zvgen/WavWriter.h"

namespace gametest {

class GameAudioRecorder : public Audio {
public:
    struct OneShot {
        std::string name;
        Vec3 position;
        float minDistance;
        float maxDistance;
        float volume;
    };
    struct Made {
        std::string name;
        SoundInstance* instance;
    };

    GameAudioRecorder() {
        RegisterSoundLoaders();
        bool known = false;
        for (const SharedName& folder : SoundFactory().Folders()) known = known || folder == "Audio";
        if (!known) SoundFactory().AddFolder("Audio");
        SetGameAudio(this);
    }
    ~GameAudioRecorder() override {
        SetGameAudio(nullptr);
        for (SoundInstance* instance : live) delete instance;
    }

    // Writes a 0.1 s silent WAV file of that name under "Audio" of the current folder.
    static void WriteSound(const std::string& name) {
        std::filesystem::create_directories("Audio");
        WriteWav16(SharedName(("Audio\\" + name).c_str()), std::vector<int16_t>(4410, 0), 1, 44100);
    }

    void Init(uint32_t, Window*) override {}
    void BeginFrame() override {}
    void Update(float) override {}
    void EndFrame() override {}

    using Audio::CreateSound;
    SoundInstance* CreateSound(SoundDescriptor& descriptor) override {
        auto* instance = new SoundInstance(nullptr, nullptr);
        if (descriptor.is3D) instance->Enable3D();
        made.push_back({BaseName(descriptor.name), instance});
        live.push_back(instance);
        return instance;
    }
    void ReleaseSound(SoundInstance* instance) override {
        auto it = std::find(live.begin(), live.end(), instance);
        if (it == live.end()) {
            ++unknownReleases;
            return;
        }
        live.erase(it);
        ++released;
        delete instance;
    }
    void PlayOneShot3D(SoundDescriptor& descriptor, const Vec3& position, float minDistance, float maxDistance,
                       float volume, SoundHandle* handle) override {
        oneShots.push_back({BaseName(descriptor.name), position, minDistance, maxDistance, volume});
        Audio::PlayOneShot3D(descriptor, position, minDistance, maxDistance, volume, handle);
    }

    bool IsLive(const SoundInstance* instance) const {
        return std::find(live.begin(), live.end(), instance) != live.end();
    }

    // The file name without its folders, upper-cased (the factory upper-cases what it finds).
    static std::string BaseName(const SharedName& name) {
        std::string text = name.CStr();
        const size_t cut = text.find_last_of("\\/");
        if (cut != std::string::npos) text = text.substr(cut + 1);
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    std::vector<OneShot> oneShots;
    std::vector<Made> made;
    std::vector<SoundInstance*> live;
    int released = 0;
    int unknownReleases = 0;
};

}  // namespace gametest
