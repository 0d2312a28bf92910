#include "zvgen/DemoSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "zvgen/OggWriter.h"
#include "zvgen/WavWriter.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Wave = std::vector<float>;

// A small reproducible noise source (not the engine's rand: the data must not move its sequence).
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_;
};

// One-pole low-pass with a cutoff in Hz.
class LowPass {
public:
    float Run(float x, float cutoff, int rate = kRate) {
        float a = 1.0f - std::exp(static_cast<float>(-2.0 * kPi * cutoff / rate));
        y_ += a * (x - y_);
        return y_;
    }

private:
    float y_ = 0.0f;
};

Wave Silence(double seconds, int rate = kRate) { return Wave(static_cast<size_t>(seconds * rate), 0.0f); }

float Envelope(double t, double attack, double decay) {
    if (t < attack) return static_cast<float>(t / attack);
    return static_cast<float>(std::exp(-(t - attack) / decay));
}

// A sine glide from f0 to f1 with an attack-decay envelope and a few harmonics.
Wave Tone(double seconds, double f0, double f1, double attack, double decay, double bright) {
    Wave w = Silence(seconds);
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = f0 + (f1 - f0) * t / seconds;
        phase += 2.0 * kPi * f / kRate;
        double s = std::sin(phase) + bright * 0.5 * std::sin(2 * phase) + bright * 0.25 * std::sin(3 * phase);
        w[i] = static_cast<float>(s / (1.0 + bright * 0.75)) * Envelope(t, attack, decay);
    }
    return w;
}

// Filtered noise with a cutoff that moves from c0 to c1 and an attack-decay envelope.
Wave NoiseBurst(double seconds, uint32_t seed, double c0, double c1, double attack, double decay) {
    Wave w = Silence(seconds);
    Noise noise(seed);
    LowPass lp1, lp2;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        float cutoff = static_cast<float>(c0 + (c1 - c0) * t / seconds);
        w[i] = lp2.Run(lp1.Run(noise.Next(), cutoff), cutoff) * Envelope(t, attack, decay);
    }
    return w;
}

void MixInto(Wave& target, const Wave& source, double gain, size_t offset = 0) {
    if (target.size() < offset + source.size()) target.resize(offset + source.size(), 0.0f);
    for (size_t i = 0; i < source.size(); ++i) target[offset + i] += static_cast<float>(gain) * source[i];
}

void Normalise(Wave& w, float peak) {
    float most = 0.0f;
    for (float s : w) most = std::max(most, std::fabs(s));
    if (most <= 0.0f) return;
    for (float& s : w) s *= peak / most;
}

// Blends the last fade samples into the first ones and drops them, so the sound loops smoothly.
void MakeLoop(Wave& w, size_t fade) {
    if (w.size() <= 2 * fade) return;
    size_t body = w.size() - fade;
    for (size_t i = 0; i < fade; ++i) {
        float k = static_cast<float>(i) / static_cast<float>(fade);
        w[i] = w[i] * k + w[body + i] * (1.0f - k);
    }
    w.resize(body);
}

std::vector<int16_t> ToPcm(const Wave& w) {
    std::vector<int16_t> pcm(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        float s = std::clamp(w[i], -1.0f, 1.0f);
        pcm[i] = static_cast<int16_t>(std::lrint(s * 32767.0f));
    }
    return pcm;
}

// A helicopter engine: a blade thump per period over a turbine hum, loopable (whole periods).
Wave RotorLoop(int period, double hum, double whine, uint32_t seed) {
    const size_t length = static_cast<size_t>(kRate) * 2;  // 2 s, a whole number of periods
    Wave w(length, 0.0f);
    Noise noise(seed);
    LowPass thumpFilter, hissFilter;
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / kRate;
        double inPeriod = static_cast<double>(i % static_cast<size_t>(period)) / kRate;
        // The blade slap: a low knock and a burst of dark noise, decaying within the period.
        double knock = std::sin(2 * kPi * 62.0 * inPeriod) * std::exp(-inPeriod / 0.03);
        float slap = thumpFilter.Run(noise.Next(), 420.0f) * static_cast<float>(std::exp(-inPeriod / 0.022));
        // The air the blades push: a swell of hiss once per period.
        double wash = 0.35 + 0.65 * std::exp(-inPeriod / 0.04);
        // The turbine: a quiet hum with a harmonic and a faint whine, whole cycles in 2 s.
        double turbine = 0.12 * std::sin(2 * kPi * hum * t) + 0.05 * std::sin(2 * kPi * hum * 2 * t) +
                         0.03 * std::sin(2 * kPi * whine * t);
        float hiss = hissFilter.Run(noise.Next(), 1800.0f) * 0.6f * static_cast<float>(wash);
        w[i] = static_cast<float>(1.2 * knock + turbine) + 4.0f * slap + hiss;
    }
    Normalise(w, 0.8f);
    return w;
}

Wave Explosion(double seconds, uint32_t seed, double boomFrom, double boomTo, double brightness) {
    Wave w = NoiseBurst(seconds, seed, 4000.0 * brightness, 200.0, 0.004, seconds / 4.0);
    Normalise(w, 1.0f);
    Wave rumble = NoiseBurst(seconds, seed + 7, 300.0, 80.0, 0.01, seconds / 2.5);
    Normalise(rumble, 1.0f);
    MixInto(w, rumble, 1.2);
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        phase += 2 * kPi * (boomFrom + (boomTo - boomFrom) * t / seconds) / kRate;
        w[i] += static_cast<float>(0.5 * std::sin(phase) * std::exp(-t / (seconds / 4.0)));
    }
    Normalise(w, 0.95f);
    return w;
}

Wave Gunshot(uint32_t seed, double pitch, double length) {
    Wave w = NoiseBurst(length, seed, 6000.0 * pitch, 900.0 * pitch, 0.0005, length / 5.0);
    MixInto(w, Tone(length, 180.0 * pitch, 60.0 * pitch, 0.001, length / 6.0, 0.6), 0.8);
    Normalise(w, 0.9f);
    return w;
}

Wave Whoosh(double seconds, uint32_t seed, double c0, double c1) {
    Wave w = NoiseBurst(seconds, seed, c0, c1, seconds * 0.3, seconds * 0.3);
    Normalise(w, 0.8f);
    return w;
}

// A steady sound for an aircraft or a projectile, looped by a crossfade.
Wave SteadyLoop(double seconds, uint32_t seed, double cutoff, double tone, double toneGain, double wobble) {
    Wave w = Silence(seconds + 0.25);
    Noise noise(seed);
    LowPass a, b;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        float n = b.Run(a.Run(noise.Next(), static_cast<float>(cutoff)), static_cast<float>(cutoff));
        double wob = 1.0 + 0.3 * std::sin(2 * kPi * wobble * t);
        double s = std::sin(2 * kPi * tone * t) + 0.4 * std::sin(2 * kPi * tone * 2.01 * t);
        w[i] = static_cast<float>(n * 3.0 * wob + toneGain * s * wob);
    }
    MakeLoop(w, static_cast<size_t>(0.25 * kRate));
    Normalise(w, 0.75f);
    return w;
}

Wave Chime(const std::vector<double>& notes, double spacing, double decay) {
    Wave w;
    for (size_t k = 0; k < notes.size(); ++k) {
        MixInto(w, Tone(spacing * 2 + decay * 3, notes[k], notes[k], 0.003, decay, 0.4), 0.5,
                static_cast<size_t>(k * spacing * kRate));
    }
    Normalise(w, 0.7f);
    return w;
}

// Menu music: A minor, F, C, G at 120 beats a minute, pad, bass, arpeggio and soft drums, with
// an echo; three rounds of the progression make a seamless 24-second loop.
std::vector<float> MenuMusic(int rate) {
    const double beat = 0.5;
    const int beatsPerChord = 4;
    const double chords[4][3] = {{220.00, 261.63, 329.63}, {174.61, 220.00, 261.63},
                                 {261.63, 329.63, 392.00}, {196.00, 246.94, 293.66}};
    const int rounds = 3;
    const size_t frames = static_cast<size_t>(rounds * 4 * beatsPerChord * beat * rate);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    Noise noise(99);
    LowPass padFilterL, padFilterR, hatFilter;
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        int beatIndex = static_cast<int>(t / beat);
        int chord = (beatIndex / beatsPerChord) % 4;
        double inBeat = t - beatIndex * beat;
        double inChord = t - (beatIndex / beatsPerChord) * beatsPerChord * beat;
        // Pad: two slightly detuned saws per chord note, softly swelling with each chord.
        double pad = 0.0;
        for (double f : chords[chord]) {
            for (double detune : {0.997, 1.003}) {
                double x = std::fmod(t * f * detune, 1.0);
                pad += 2.0 * x - 1.0;
            }
        }
        double swell = std::min(1.0, inChord / 0.4) * (0.7 + 0.3 * std::exp(-inChord / 1.0));
        float padL = padFilterL.Run(static_cast<float>(pad * swell), 900.0f, rate);
        float padR = padFilterR.Run(static_cast<float>(pad * swell), 1100.0f, rate);
        // Bass: the chord's root an octave down on every beat.
        double root = chords[chord][0] / 2.0;
        double bass = std::sin(2 * kPi * root * t) * std::exp(-inBeat / 0.35) * 0.9;
        // Arpeggio: eighth notes up the chord, a bright pluck, panned from side to side.
        int eighth = static_cast<int>(t / (beat / 2));
        double inEighth = t - eighth * (beat / 2);
        double note = chords[chord][eighth % 3] * 2.0;
        double pluck = (std::sin(2 * kPi * note * t) + 0.3 * std::sin(4 * kPi * note * t)) * std::exp(-inEighth / 0.12);
        double side = (eighth % 2 == 0) ? 0.3 : 0.7;
        // Drums: a kick on beats 1 and 3, a quiet hat on the off-beats.
        double kick = 0.0;
        if (beatIndex % 2 == 0) kick = std::sin(2 * kPi * (50.0 + 90.0 * std::exp(-inBeat / 0.03)) * inBeat) * std::exp(-inBeat / 0.12);
        float hat = 0.0f;
        if (inEighth < 0.05 && eighth % 2 == 1) hat = (noise.Next() - hatFilter.Run(noise.Next(), 3000.0f, rate)) *
                                                     static_cast<float>(std::exp(-inEighth / 0.015));
        double common = 0.55 * bass + 0.6 * kick;
        left[i] = static_cast<float>(0.06 * padL + common + 0.22 * pluck * (1.0 - side)) + 0.12f * hat;
        right[i] = static_cast<float>(0.06 * padR + common + 0.22 * pluck * side) + 0.12f * hat;
    }
    // A ping-pong echo of three eighths; wrapping around makes the loop seamless.
    const size_t delay = static_cast<size_t>(beat * 1.5 * rate);
    std::vector<float> echoL(frames, 0.0f), echoR(frames, 0.0f);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < frames; ++i) {
            size_t j = (i + frames - delay) % frames;
            echoL[i] = 0.35f * (right[j] + echoR[j]);
            echoR[i] = 0.35f * (left[j] + echoL[j]);
        }
    }
    std::vector<float> out(frames * 2);
    float most = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        out[i * 2] = left[i] + echoL[i];
        out[i * 2 + 1] = right[i] + echoR[i];
        most = std::max({most, std::fabs(out[i * 2]), std::fabs(out[i * 2 + 1])});
    }
    if (most > 0.0f) {
        for (float& s : out) s *= 0.8f / most;
    }
    return out;
}

struct NamedSound {
    const char* path;  // under the output folder
    std::function<Wave()> make;
};

}  // namespace

bool WriteDemoSounds(const std::string& outDir, std::string* error) {
    namespace fs = std::filesystem;
    const std::vector<NamedSound> sounds = {
        // Menus and the console.
        {"Audio/Console.WAV", [] { return Whoosh(0.25, 1, 3000, 600); }},
        {"Audio/Menu.WAV", [] { return Chime({659.25, 987.77}, 0.07, 0.08); }},
        {"Audio/MenuMove.WAV", [] { return Tone(0.06, 1200, 1150, 0.002, 0.015, 0.3); }},
        {"Audio/MenuOver.WAV", [] { return Tone(0.12, 880, 1320, 0.004, 0.035, 0.5); }},
        {"Audio/MenuChar.WAV", [] { return NoiseBurst(0.03, 5, 7000, 5000, 0.0005, 0.004); }},
        {"Audio/MenuBar.WAV", [] { return Whoosh(0.15, 6, 1500, 5000); }},
        {"Audio/Click.WAV", [] { return Tone(0.04, 2000, 1800, 0.001, 0.008, 0.2); }},
        {"Audio/Back.WAV", [] { return Chime({987.77, 659.25}, 0.06, 0.05); }},
        {"Audio/False.WAV", [] { return Tone(0.22, 150, 140, 0.005, 0.08, 1.0); }},
        {"Audio/Slider.WAV", [] { return Tone(0.05, 1500, 1500, 0.001, 0.012, 0.3); }},
        // Weapons, hits and pickups.
        {"Audio/Chaingun_Fire.WAV", [] { return Gunshot(11, 1.0, 0.14); }},
        {"Audio/Enemy_Fire.WAV", [] { return Gunshot(12, 0.7, 0.18); }},
        {"Audio/Rocket_Fire.WAV", [] { return Whoosh(0.7, 13, 600, 4000); }},
        {"Audio/Rocket_Loop.WAV", [] { return SteadyLoop(1.0, 14, 2500, 180, 0.15, 6.0); }},
        {"Audio/Missile_Loop.WAV", [] { return SteadyLoop(1.0, 15, 1800, 420, 0.2, 3.0); }},
        {"Audio/Bomb_Fire.WAV", [] { return Tone(1.2, 1400, 500, 0.05, 0.8, 0.1); }},
        {"Audio/Bonus.WAV", [] { return Chime({523.25, 659.25, 783.99, 1046.5}, 0.08, 0.18); }},
        {"Audio/bullethit_impact1.WAV", [] { return Gunshot(21, 1.6, 0.12); }},
        {"Audio/bullethit_impact2.WAV", [] { return Gunshot(22, 1.9, 0.10); }},
        {"Audio/bullethit_impact3.WAV", [] { return Gunshot(23, 1.3, 0.15); }},
        // Explosions, two of the common kind.
        {"Audio/Explosion1.WAV", [] { return Explosion(1.6, 31, 90, 30, 1.0); }},
        {"Audio/Explosion2.WAV", [] { return Explosion(1.9, 32, 80, 28, 0.8); }},
        {"Audio/Rocket_S_Explosion1.WAV", [] { return Explosion(0.9, 33, 120, 45, 1.2); }},
        {"Audio/Rocket_L_Explosion1.WAV", [] { return Explosion(1.4, 34, 100, 35, 1.0); }},
        {"Audio/Fighter_Explosion1.WAV", [] { return Explosion(2.0, 35, 85, 30, 0.9); }},
        {"Audio/Building_Explosion1.WAV", [] { return Explosion(2.8, 36, 70, 25, 0.6); }},
        // Aircraft loops.
        {"Audio/Enemy_Fighter.WAV", [] { return SteadyLoop(2.0, 41, 3000, 1500, 0.05, 0.5); }},
        {"Audio/Enemy_Bomber.WAV", [] { return RotorLoop(1470, 55.0, 330.0, 42); }},
        {"Audio/Enemy_Blimp.WAV", [] { return SteadyLoop(2.0, 43, 250, 41, 0.6, 0.5); }},
        // The two demo choppers: a slower, deeper rotor and a quicker one.
        {"Choppers/Hawk/EngineBase.WAV", [] { return RotorLoop(2205, 96.5, 1200.0, 51); }},
        {"Choppers/Viper/EngineBase.WAV", [] { return RotorLoop(1764, 118.0, 1450.0, 52); }},
    };
    for (const NamedSound& sound : sounds) {
        fs::path path = fs::path(outDir) / sound.path;
        std::error_code code;
        fs::create_directories(path.parent_path(), code);
        if (!WriteWav16(SharedName(path.string().c_str()), ToPcm(sound.make()), 1, kRate)) {
            *error = "cannot write " + path.string();
            return false;
        }
    }
    fs::path music = fs::path(outDir) / "Audio" / "Intro.OGG";
    if (!WriteOgg(SharedName(music.string().c_str()), MenuMusic(44100), 2, 44100, 0.4f)) {
        *error = "cannot write " + music.string();
        return false;
    }
    std::printf("zvgen: wrote %zu sounds and the menu music\n", sounds.size());
    return true;
}
