// The frame rate of the score mission as a player meets it, against plain OpenGL drawing as many
// triangles:
//   BM_ScoreMissionFlight           the program's whole frame (engine.Frame: the server and the
//                                   client over TCP on 127.0.0.1, input, mission, scene, HUD,
//                                   sound, present) on the OpenGL device at 800 x 600 with the
//                                   first-run settings, during a scripted flight: key presses and
//                                   mouse moves injected as the window system delivers them
//                                   (climb, fly ahead and turn, fire the chain gun and rockets).
//   BM_ScoreMissionFlight_Baseline  a plain OpenGL program (PlainGlTriangles.h) drawing, per frame,
//                                   the mean triangle and draw-call counts the video device's
//                                   statistics counted over the measured flight, with one texture
//                                   and one small shader.
//   BM_ScoreMissionFlight_SameCoverage  the same plain program, which also lays picture-wide
//                                   layers of its texture first (as a sky would be), so that it
//                                   shades as many pixels per frame as the flight did: a frame of
//                                   the game covers many pixels more than once (sky, ground,
//                                   buildings, HUD), the plain field about once.
//   BM_ScoreMissionFlight_Replay    the same work as the game's frames in plain OpenGL: eight frames
//                                   of the flight (one every 3 s of game time) are captured through
//                                   OpenGL's queries (FrameCapture.h) and drawn again by a program
//                                   of their own (FrameReplay.h): the same vertices, textures,
//                                   states and draw order, each draw with a small GLSL program of
//                                   the same colour, and the same brightness pass. Each frame is
//                                   first compared with the game's picture of it: "equal_pixels"
//                                   is the mean share of equal pixels, "near_pixels" the share
//                                   within one step per channel, "worst_equal" the lowest frame's.
//                                   Then the flight and the replay take turns in short blocks:
//                                   "fps" is the replay's, "flight_fps" the flight's in the same
//                                   minutes, "ratio" the flight's frame time over the replay's,
//                                   "pixel_ratio" the same per shaded pixel ("flight_pixels" of the
//                                   flight's frames then, "pixels" of the captured frames).
// Counters: fps, the mean triangles and draw calls per frame, "pixels" (the samples that passed the
// depth test per frame, counted by an occlusion query around the frame), on the flight "idle" (the
// share of time the processors it may run on sat idle), and on the plain programs
// "ratio" (the flight's frame time over the plain program's; the goal is at most 1.5) next to the
// flight's fps (the goal is at least 60 on 2 cores). Runs in the generated data folder (found beside the
// build's bench folder when the working folder is not one); needs a display. For software
// OpenGL on 2 cores:
//   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 DISPLAY=:N taskset -c 0,1 build-bench/bench/ScoreMissionBench
// (LP_NUM_THREADS gives llvmpipe as many drawing threads as there are cores.) With ZV_REPLAY_DUMP
// set, the replay prints the first captured frame's draws and writes both pictures of it
// ("replay-game.tga", "replay-plain.tga") into the working folder.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FrameReplay.h"
#include "PlainGlTriangles.h"
#include "app/AppMain.h"
#include "app/Settings.h"
#include "audio/Audio.h"
#include "core/Stream.h"
#include "engine/Screenshot.h"
#include "engine/zvEngine.h"
#include "engine/zvWindow.h"
#include "game/client/ClientApp.h"
#include "game/mission/zvBaseMission_C.h"
#include "game/server/ServerApp.h"
#include "input/Input.h"
#include "platform/os/CommandLine.h"
#include "platform/window/EventHub.h"
#include "platform/window/SdlWindowAccess.h"
#include "platform/window/Windowing.h"
#include "render/Video.h"
#include "zvgen/DemoSettings.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Idle and total clock ticks of the processors this program may run on (/proc/stat).
struct CoreTicks {
    double idle = 0.0;
    double total = 0.0;
};

CoreTicks ReadCoreTicks() {
    CoreTicks ticks;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return ticks;
    FILE* file = std::fopen("/proc/stat", "r");
    if (file == nullptr) return ticks;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "cpu", 3) != 0 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
        int cpu = -1;
        unsigned long long v[8] = {};
        if (std::sscanf(line + 3, "%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5], &v[6], &v[7]) != 9) {
            continue;
        }
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) continue;
        ticks.idle += static_cast<double>(v[3] + v[4]);
        for (unsigned long long x : v) ticks.total += static_cast<double>(x);
    }
    std::fclose(file);
    return ticks;
}

// The share of the time the program's processors sat idle since start (other programs' work on
// them counts as busy).
double IdleShareSince(const CoreTicks& start) {
    const CoreTicks now = ReadCoreTicks();
    const double total = now.total - start.total;
    return total > 0.0 ? (now.idle - start.idle) / total : 0.0;
}

// Moves into the data folder when the working folder is not one: the build's "data" beside the
// folder of this program.
bool EnterDataFolder() {
    if (access("Maps", F_OK) == 0) return true;
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    std::string folder(self, static_cast<size_t>(n));
    folder = folder.substr(0, folder.rfind('/'));
    folder = folder.substr(0, folder.rfind('/')) + "/data";
    return chdir(folder.c_str()) == 0 && access("Maps", F_OK) == 0;
}

// The running game: made once, on the first run of the flight, and shut down by main.
struct Game {
    bool Start() {
        zvEngine& engine = Engine();
        engine.Setup(1);
        plat::Rect desktop{0, 0, 0, 0};
        plat::GetWindowRect(plat::GetDesktopWindow(), &desktop);
        window = CreateAppWindow(AppTitle(), AppWindowRect(false, desktop), false);
        engine.SetWindow(window);
        window->Show();
        const DeviceMakers devices = BuildDevices();
        input = devices.makeInput();
        Audio* audio = devices.makeAudio();
        video = devices.makeVideo();
        engine.Init(video, audio, input, "English");
        if (window->Handle() == nullptr) return false;
        const int size[2] = {kWidth, kHeight};
        video->Init(window, size);
        if (!video->IsDeviceCreated()) return false;
        audio->Init(0, window);
        input->Init(window, false);
        input->Update(0.1f);
        engine.CreateSpriteRenderer();
        ApplySettings(BuildDemoSettings());
        sdlWindow = plat::SdlWindowOf(window->Handle());
        glWindow = SDL_GL_GetCurrentWindow();
        glContext = SDL_GL_GetCurrentContext();
        Focus();

        server = new ServerApp(0);
        client = new ClientApp(video, server->ListenPort());
        engine.SwitchMLP(server, true);
        engine.FadeToMLP(client, true);
        // Loading, login and the chopper's arrival, then a few seconds for the programs and
        // textures of the first views.
        for (int i = 0; i < 20000 && engine.IsRunning() && !HasChopper(); ++i) Frame();
        for (int i = 0; i < 120 && engine.IsRunning(); ++i) Frame();
        return HasChopper();
    }

    // Without the keyboard focus the game would give the processor away every frame.
    void Focus() {
        SDL_RaiseWindow(sdlWindow);
        SDL_SetWindowInputFocus(sdlWindow);
        for (int i = 0; i < 100 && SDL_GetKeyboardFocus() != sdlWindow; ++i) {
            SDL_Delay(10);
            plat::PumpEvents();
        }
    }

    bool HasChopper() const {
        zvBaseMission_C* mission = client->Mission();
        return mission != nullptr && mission->LocalChopper() != nullptr;
    }

    // One frame of the program; the pixels it shaded when counting.
    GLuint Frame(bool count = false) {
        SDL_GL_MakeCurrent(glWindow, glContext);
        if (count && samplesQuery == 0) glGenQueries(1, &samplesQuery);
        if (count) glBeginQuery(GL_SAMPLES_PASSED, samplesQuery);
        Engine().Frame();
        if (count) {
            SDL_GL_MakeCurrent(glWindow, glContext);
            glEndQuery(GL_SAMPLES_PASSED);
        }
        window->PumpMessages();
        glFinish();
        flightTime += Engine().FrameTime();
        GLuint samples = 0;
        if (count) glGetQueryObjectuiv(samplesQuery, GL_QUERY_RESULT, &samples);
        return samples;
    }

    zvWindow* window = nullptr;
    Input* input = nullptr;
    Video* video = nullptr;
    SDL_Window* sdlWindow = nullptr;
    SDL_Window* glWindow = nullptr;
    SDL_GLContext glContext = nullptr;
    ServerApp* server = nullptr;
    ClientApp* client = nullptr;
    float flightTime = 0.0f;
    GLuint samplesQuery = 0;
    bool ok = false;
};

Game* runningGame = nullptr;

Game& TheGame() {
    if (runningGame == nullptr) {
        runningGame = new Game;
        runningGame->ok = EnterDataFolder() && runningGame->Start();
    }
    return *runningGame;
}

// The flight's controls as the window system would deliver them.
void Key(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.timestamp = SDL_GetTicks();
    plat::InjectEvent(event);
}

void MouseButton(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.timestamp = SDL_GetTicks();
    plat::InjectEvent(event);
}

void MouseMove(int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    event.motion.timestamp = SDL_GetTicks();
    plat::InjectEvent(event);
}

// One step of the scripted flight, repeating every 24 seconds of game time with the first-run
// bindings: climb (Space) while flying ahead (W), turn right with the mouse while the chain gun
// (left button) fires, a rocket (right button) now and then, strafe left (A) while turning back,
// then descend (left Ctrl) to the starting height.
struct Flight {
    void Step(float t) {
        const float phase = std::fmod(t, 24.0f);
        Hold(SDL_SCANCODE_W, phase < 20.0f);
        Hold(SDL_SCANCODE_SPACE, phase < 4.0f);
        Hold(SDL_SCANCODE_A, phase >= 12.0f && phase < 18.0f);
        Hold(SDL_SCANCODE_LCTRL, phase >= 20.0f);
        const bool gun = phase >= 5.0f && phase < 11.0f;
        if (gun != gunDown) MouseButton(SDL_BUTTON_LEFT, gun);
        gunDown = gun;
        const int rocketSlot = static_cast<int>(phase);
        if ((rocketSlot == 6 || rocketSlot == 9 || rocketSlot == 14) && rocketSlot != lastRocket) {
            MouseButton(SDL_BUTTON_RIGHT, true);
            MouseButton(SDL_BUTTON_RIGHT, false);
            lastRocket = rocketSlot;
        }
        if (phase >= 4.0f && phase < 11.0f) MouseMove(3, 0);
        if (phase >= 12.0f && phase < 19.0f) MouseMove(-3, 0);
    }
    void Hold(SDL_Scancode code, bool down) {
        if (held[code] != down) Key(code, down);
        held[code] = down;
    }
    void Release() {
        for (int code = 0; code < SDL_NUM_SCANCODES; ++code) Hold(static_cast<SDL_Scancode>(code), false);
        if (gunDown) MouseButton(SDL_BUTTON_LEFT, false);
        gunDown = false;
    }
    bool held[SDL_NUM_SCANCODES] = {};
    bool gunDown = false;
    int lastRocket = -1;
};

// What the last measured flight drew per frame, for the baseline.
struct FlightFigures {
    double trianglesPerFrame = 0.0;
    double callsPerFrame = 0.0;
    double pixelsPerFrame = 0.0;
    double secondsPerFrame = 0.0;
};
FlightFigures lastFlight;
// The pixels the plain program's field shades per frame by itself.
double plainFieldPixels = 0.0;

void BM_ScoreMissionFlight(benchmark::State& state) {
    Game& game = TheGame();
    if (!game.ok) {
        state.SkipWithError("no display, no data folder or the mission did not start");
        return;
    }
    game.Focus();
    Flight flight;
    double triangles = 0.0;
    double calls = 0.0;
    double pixels = 0.0;
    const CoreTicks ticks = ReadCoreTicks();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        flight.Step(game.flightTime);
        pixels += game.Frame(true);
        const VideoStats& stats = game.video->Stats();
        triangles += stats.primitives;
        calls += stats.renderCalls;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["idle"] = IdleShareSince(ticks);
    flight.Release();
    const double frames = static_cast<double>(state.iterations());
    lastFlight.secondsPerFrame = spent.count() / frames;
    lastFlight.trianglesPerFrame = triangles / frames;
    lastFlight.callsPerFrame = calls / frames;
    lastFlight.pixelsPerFrame = pixels / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["pixels"] = lastFlight.pixelsPerFrame;
    state.counters["triangles"] = lastFlight.trianglesPerFrame;
    state.counters["draws"] = lastFlight.callsPerFrame;
    state.counters["focused"] = SDL_GetKeyboardFocus() == game.sdlWindow ? 1.0 : 0.0;
}
BENCHMARK(BM_ScoreMissionFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(20.0);

// The plain program, opened on first use for the triangle count of the measured flight.
PlainGlTriangles* Plain(uint32_t triangles) {
    static PlainGlTriangles* plain = nullptr;
    static bool opened = false;
    if (!opened) {
        opened = true;
        plain = new PlainGlTriangles;
        if (!plain->Open(kWidth, kHeight, triangles)) {
            delete plain;
            plain = nullptr;
        }
    }
    return plain;
}

// Runs the plain program; extra pixels of layers when sameCoverage, made up from what the field
// shades by itself (counted over a few frames first).
void RunPlain(benchmark::State& state, bool sameCoverage) {
    if (lastFlight.trianglesPerFrame <= 0.0) {
        state.SkipWithError("the flight did not run first");
        return;
    }
    const uint32_t triangles = static_cast<uint32_t>(std::lround(lastFlight.trianglesPerFrame));
    const uint32_t calls = static_cast<uint32_t>(std::lround(lastFlight.callsPerFrame));
    PlainGlTriangles* plain = Plain(triangles);
    if (plain == nullptr) {
        state.SkipWithError("no plain OpenGL context");
        return;
    }
    static GLuint query = 0;
    if (query == 0) glGenQueries(1, &query);
    float t = 0.0f;
    if (plainFieldPixels <= 0.0) {
        double field = 0.0;
        constexpr int kCountFrames = 30;
        for (int i = 0; i < kCountFrames; ++i, t += 1.0f / 60.0f) {
            plain->Frame(triangles, calls, t, 0.0, query);
            GLuint samples = 0;
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
            field += samples;
        }
        plainFieldPixels = field / kCountFrames;
    }
    const double extra = sameCoverage ? std::max(0.0, lastFlight.pixelsPerFrame - plainFieldPixels) : 0.0;
    double pixels = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        plain->Frame(triangles, calls, t, extra, query);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        pixels += samples;
        t += 1.0f / 60.0f;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double frames = static_cast<double>(state.iterations());
    const double secondsPerFrame = spent.count() / frames;
    state.counters["ratio"] = lastFlight.secondsPerFrame / secondsPerFrame;
    state.counters["flight_fps"] = 1.0 / lastFlight.secondsPerFrame;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["triangles"] = triangles;
    state.counters["draws"] = calls;
    state.counters["pixels"] = pixels / frames;
    state.counters["flight_pixels"] = lastFlight.pixelsPerFrame;
}

void BM_ScoreMissionFlight_Baseline(benchmark::State& state) {
    RunPlain(state, false);
}
BENCHMARK(BM_ScoreMissionFlight_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);

void BM_ScoreMissionFlight_SameCoverage(benchmark::State& state) {
    RunPlain(state, true);
}
BENCHMARK(BM_ScoreMissionFlight_SameCoverage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);

void PrintFrame(const frame_capture::Capture& capture);

// The pixels the game shaded per captured frame.
double capturedPixels = 0.0;

// Captures a few frames of the flight (every 3 s of game time over one 24 s cycle) for the replay.
void CaptureFlight(Game& game) {
    frame_capture::Capture& capture = frame_capture::TheCapture();
    if (!capture.frames.empty()) return;
    // The replay keeps pointers to the frames: they never move.
    capture.frames.reserve(16);
    Flight flight;
    float next = game.flightTime;
    for (int i = 0; i < 8; ++i) {
        next += 3.0f;
        while (game.flightTime < next) {
            flight.Step(game.flightTime);
            game.Frame();
        }
        flight.Step(game.flightTime);
        capture.frames.emplace_back();
        capture.active = true;
        capturedPixels += game.Frame(true) / 8.0;
        capture.active = false;
    }
    flight.Release();
    if (std::getenv("ZV_REPLAY_DUMP") != nullptr) PrintFrame(capture);
}

// The first captured frame's clears and draws, its textures and pictures.
void PrintFrame(const frame_capture::Capture& capture) {
    const frame_capture::Frame& f = capture.frames.front();
    for (const auto& [isClear, index] : f.order) {
        if (isClear) {
            const auto& k = f.clears[index];
            std::fprintf(stderr, "clear target %d mask %x\n", k.target, k.mask);
            continue;
        }
        const auto& d = f.draws[index];
        std::fprintf(stderr,
                     "draw kind %d target %d mode %u verts %zu idx %zu light %d(%d) sep %d sum %d fog %d(%x) "
                     "alpha %d blend %d(%x %x) "
                     "depth %d(%x %d) cull %d shade %x units",
                     static_cast<int>(d.kind), d.target, d.mode, d.vertices.size(), d.indices.size(),
                     d.lighting, d.lightCount, d.separateSpecular, d.colorSum, d.fog, d.fogMode, d.alphaTest,
                     d.blend, d.blendFunc[0], d.blendFunc[1], d.depthTest, d.depthFunc, d.depthMask, d.cull,
                     d.shadeModel);
        for (const auto& u : d.units) {
            if (!u.enabled) continue;
            std::fprintf(stderr, " [tex %d env %x comb %x/%x src %x,%x op %x,%x scale %g mat %d min %x]",
                         u.texture, u.envMode, u.combine[0], u.combine[1], u.source[0][0], u.source[0][1],
                         u.operand[0][0], u.operand[0][1], u.scale[0], u.identityMatrix, u.sampler.minFilter);
        }
        std::fprintf(stderr, " cm %d(%x) %s\n", d.colorMaterial, d.colorMaterialMode, d.unsupported.c_str());
    }
    for (size_t i = 0; i < capture.textures.size(); ++i) {
        const auto& t = capture.textures[i];
        std::fprintf(stderr, "texture %zu: %dx%d format %x levels %zu base %d max %d\n", i, t.widths[0],
                     t.heights[0], t.internalFormat, t.levels.size(), t.baseLevel, t.maxLevel);
    }
    for (size_t i = 0; i < capture.targets.size(); ++i)
        std::fprintf(stderr, "target %zu format %x %dx%d\n", i + 1, capture.targetFormats[i],
                     capture.targetWidth, capture.targetHeight);
}

// Writes a bottom-up RGBA picture (as OpenGL reads it back) as a screenshot TGA file.
void SavePicture(const char* path, const std::vector<uint32_t>& picture, int width, int height) {
    if (picture.size() != static_cast<size_t>(width) * height) return;
    std::vector<uint32_t> argb(picture.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = picture[static_cast<size_t>(height - 1 - y) * width + x];
            argb[static_cast<size_t>(y) * width + x] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
        }
    }
    FileOutputStream out{SharedName(path)};
    if (out.IsOpen()) WriteScreenshotTga(out, argb.data(), width, height);
}

// The share of a picture's pixels equal to the other's, exactly and within one step per channel.
void ComparePictures(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, double* equal,
                     double* near) {
    if (a.size() != b.size() || a.empty()) {
        *equal = *near = 0.0;
        return;
    }
    size_t same = 0, close = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) ++same;
        bool within = true;
        for (int c = 0; c < 3; ++c) {
            const int x = static_cast<int>(a[i] >> (8 * c) & 0xFF),
                      y = static_cast<int>(b[i] >> (8 * c) & 0xFF);
            within = within && std::abs(x - y) <= 1;
        }
        if (within) ++close;
    }
    *equal = static_cast<double>(same) / static_cast<double>(a.size());
    *near = static_cast<double>(close) / static_cast<double>(a.size());
}

void BM_ScoreMissionFlight_Replay(benchmark::State& state) {
    Game& game = TheGame();
    if (!game.ok) {
        state.SkipWithError("no display, no data folder or the mission did not start");
        return;
    }
    CaptureFlight(game);
    static FrameReplay* replay = nullptr;
    static double equal = 0.0, near = 0.0, worst = 1.0;
    if (replay == nullptr) {
        replay = new FrameReplay;
        if (!replay->Open(frame_capture::TheCapture(), kWidth, kHeight)) {
            state.SkipWithError("no plain OpenGL context for the replay");
            return;
        }
        // Each captured frame once against the game's picture of it.
        const auto& frames = frame_capture::TheCapture().frames;
        for (size_t i = 0; i < replay->Frames(); ++i) {
            std::vector<uint32_t> picture;
            replay->Draw(i, &picture);
            double e = 0.0, n = 0.0;
            ComparePictures(picture, frames[i].picture, &e, &n);
            equal += e / static_cast<double>(replay->Frames());
            near += n / static_cast<double>(replay->Frames());
            worst = std::min(worst, e);
            if (i == 0 && std::getenv("ZV_REPLAY_DUMP") != nullptr) {
                SavePicture("replay-game.tga", frames[i].picture, frames[i].width, frames[i].height);
                SavePicture("replay-plain.tga", picture, frames[i].width, frames[i].height);
            }
        }
    }
    // The flight and the replay take turns in blocks of three times the captured frames, so both
    // meet the same load; an iteration is one frame of each.
    game.Focus();
    Flight flight;
    const size_t block = 3 * replay->Frames();
    std::chrono::duration<double> flightSpent{0}, replaySpent{0};
    double flightPixels = 0.0;
    while (state.KeepRunningBatch(static_cast<benchmark::IterationCount>(block))) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < block; ++i) {
            flight.Step(game.flightTime);
            flightPixels += game.Frame(true);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (size_t i = 0; i < block; ++i) replay->Draw(i % replay->Frames());
        flightSpent += middle - start;
        replaySpent += std::chrono::steady_clock::now() - middle;
    }
    flight.Release();
    const double frames = static_cast<double>(state.iterations());
    state.counters["ratio"] = flightSpent.count() / replaySpent.count();
    state.counters["flight_fps"] = frames / flightSpent.count();
    state.counters["fps"] = frames / replaySpent.count();
    state.counters["equal_pixels"] = equal;
    state.counters["near_pixels"] = near;
    state.counters["worst_equal"] = worst;
    state.counters["unsupported"] = replay->Unsupported();
    state.counters["flight_pixels"] = flightPixels / frames;
    state.counters["pixels"] = capturedPixels;
    // The flight's frames during the turns are not the captured ones: their time per shaded
    // pixel over the replay's compares the same work where the scene differs.
    if (flightPixels > 0.0 && capturedPixels > 0.0) {
        state.counters["pixel_ratio"] =
            (flightSpent.count() / flightPixels) / (replaySpent.count() / (frames * capturedPixels));
    }
}
BENCHMARK(BM_ScoreMissionFlight_Replay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(20.0);

}  // namespace

int main(int argc, char** argv) {
    plat::SetCommandLine(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (runningGame != nullptr && runningGame->ok) Engine().Shutdown();
    return 0;
}
