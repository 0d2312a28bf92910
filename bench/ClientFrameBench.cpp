// One client frame of the demo world seen from the start point ("MISSION_1", looking north),
// with the server and client applications in one process over TCP on 127.0.0.1:
//   BM_ClientFrameCpu       the whole frame over the recording GPU device: the engine's CPU time
//                           outside the OpenGL stand-in (the goal is under 2 ms);
//   BM_ClientFrameGl        the same frame on the OpenGL device at 800 x 600 (frames per second);
//   BM_PlainGlSameTriangles the baseline: a plain OpenGL program drawing the same triangles (the
//                           parts of the objects in view and the sky dome) with one texture and
//                           one light, in a window of its own.
// Run from the generated data folder with a display: cd build/data && DISPLAY=:N ../bench/ClientFrameBench
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "game/client/ClientApp.h"
#include "game/server/ServerApp.h"
#include "game/world/WorldFile.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/RecordingDevice.h"
#include "platform/window/Windowing.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/Mesh.h"
#include "render/MeshFile.h"
#include "core/Stream.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The eye position shared by the client's camera and the plain OpenGL camera; the plain benchmark
// also centres the sky dome on it.
const Vec3 kStart{0.0f, 160.0f, -900.0f};

intptr_t BenchWindowProc(plat::WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return plat::DefWindowProc(window, message, wParam, lParam);
}

// A Window over a popup at the screen's origin with the fixed client size; showing and message
// pumping do nothing, so frames are driven only by the benchmark loop.
class BenchWindow : public Window {
public:
    static BenchWindow* Get() {
        // The lambda runs once per process on the first Get; a failed creation caches nullptr, so
        // every later Get returns nullptr without retrying and the benchmarks skip with "no
        // display".
        static BenchWindow* window = [] {
            plat::RegisterWindowClass("zvClientBench", 0, &BenchWindowProc);
            plat::WindowHandle* handle =
                plat::CreateWindowEx(0, "zvClientBench", "client bench", plat::kWsPopup, 0, 0, kWidth, kHeight);
            if (handle == nullptr) return static_cast<BenchWindow*>(nullptr);
            plat::ShowWindow(handle, plat::kSwShow);
            return new BenchWindow(handle);
        }();
        return window;
    }
    void Show() override {}
    void PumpMessages() override {}

private:
    // Sets the base Window's protected handle and client size directly to the fixed 800 x 600.
    explicit BenchWindow(plat::WindowHandle* handle) {
        handle_ = handle;
        clientWidth_ = kWidth;
        clientHeight_ = kHeight;
    }
};

void AddSearchFolders() {
    // The static flag makes the folders register once per process, although each benchmark builds
    // a new Game and calls this again.
    static bool added = [] {
        TextureFactory().AddFolder("Textures");
        ShaderFactory().AddFolder("Shaders");
        MeshFactory().AddFolder("Models");
        return true;
    }();
    (void)added;
}

// Both the client's camera and the plain OpenGL camera go through this, so their viewport, eye,
// identity orientation (w = 1) and view distance match; Update comes after every setting, and the
// plain benchmark then reads camera.view and camera.projection.
void PlaceAtStart(Camera& camera) {
    const int32_t viewport[4] = {0, 0, kWidth, kHeight};
    camera.SetViewport(viewport);
    camera.position = kStart;
    camera.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    camera.SetViewDistance(4000.0f);
    camera.Update();
}

// The server and a logged-in client over the given device.
struct Game {
    // Order matters: the video device is set up and handed to the meshes before the server starts,
    // and the client needs the server's listen port, so the server is built first.
    explicit Game(std::unique_ptr<plat::gpu::Device> device) {
        AddSearchFolders();
        video = std::make_unique<D3D9Video>(std::move(device));
        const int size[2] = {kWidth, kHeight};
        video->Init(BenchWindow::Get(), size);
        SetMeshVideo(video.get());
        server = std::make_unique<ServerApp>(0);
        client = std::make_unique<ClientApp>(video.get(), server->ListenPort());
        // Server and client step alternately, 0.02 s each with a 1 ms sleep, for at most 5000
        // rounds; the loop may end without a login, which callers check with IsLoggedIn.
        for (int i = 0; i < 5000 && !client->IsLoggedIn(); ++i) {
            server->Step(0.02f);
            client->timeActive = 10.0f;
            client->Step(0.02f);
            SDL_Delay(1);
        }
        PlaceAtStart(client->ViewCamera());
        // The first frames build the shader programs and upload the textures.
        for (int i = 0; i < 3; ++i) Frame();
    }
    // Tears down in reverse: client, then server, then the meshes' video pointer is cleared before
    // the video device itself is destroyed.
    ~Game() {
        client.reset();
        server.reset();
        SetMeshVideo(nullptr);
        video.reset();
    }
    // One frame is BeginScene, the client's render, EndScene and Present, always in that order.
    void Frame() {
        video->BeginScene();
        client->Render();
        video->EndScene();
        video->Present();
    }
    std::unique_ptr<D3D9Video> video;
    std::unique_ptr<ServerApp> server;
    std::unique_ptr<ClientApp> client;
};

void BM_ClientFrameCpu(benchmark::State& state) {
    if (BenchWindow::Get() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    // The raw pointer is taken before ownership moves into Game, so the loop can still reach the
    // device to clear its calls.
    auto recording = std::make_unique<plat::gpu::RecordingDevice>();
    plat::gpu::RecordingDevice* device = recording.get();
    Game game(std::move(recording));
    if (!game.client->IsLoggedIn()) {
        state.SkipWithError("no login");
        return;
    }
    for (auto _ : state) {
        game.Frame();
        // Clearing the recorded calls is left out of the timing, so only the frame is measured and
        // the record does not grow from one iteration to the next.
        state.PauseTiming();
        device->ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClientFrameCpu)->Unit(benchmark::kMillisecond);

void BM_ClientFrameGl(benchmark::State& state) {
    if (BenchWindow::Get() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Game game(plat::gpu::CreateGlDevice());
    if (!game.client->IsLoggedIn()) {
        state.SkipWithError("no login");
        return;
    }
    for (auto _ : state) {
        game.Frame();
        // glFinish waits until the GPU has finished the frame, so each iteration includes the GPU
        // work; real time is used because CPU time would leave out that wait.
        glFinish();
    }
    // As a rate, iterations per second of real time, which is frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClientFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The triangles of one frame for plain OpenGL: per drawn part its buffers, ranges and placement.
struct PlainDraw {
    GLuint vertices;
    GLuint indices;
    // Bytes per vertex; the draw loop reads the vertex layout from it.
    int stride;
    // Counted in indices, not bytes; the draw multiplies by 2 for 16-bit indices.
    int firstIndex;
    int indexCount;
    // Sixteen floats copied from a Matrix4 with the translation in row 3, i.e. elements 12 to 14,
    // where glLoadMatrixf expects it.
    float world[16];
};

// Returns an empty vector when the file does not open or has no bytes; the mesh parse then gets a
// size of 0.
std::vector<uint8_t> ReadAll(const char* path) {
    FileInputStream in(path);
    if (!in.IsOpen() || in.Size() <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.Size()));
    in.ReadBytes(bytes.data(), in.Size());
    return bytes;
}

void BM_PlainGlSameTriangles(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("plain", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    WorldFile world;
    if (context == nullptr || !ReadWorldFile("Maps\\World.ZVW", world, WorldReadMode::KeepRenderData)) {
        state.SkipWithError("no context or no world");
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    // An interval of 0 turns off waiting for the display refresh, so the frame rate is not capped
    // by it.
    SDL_GL_SetSwapInterval(0);

    // Chunk buffers.
    std::vector<GLuint> vbo(world.chunks.size());
    std::vector<GLuint> ibo(world.chunks.size());
    glGenBuffers(static_cast<GLsizei>(vbo.size()), vbo.data());
    glGenBuffers(static_cast<GLsizei>(ibo.size()), ibo.data());
    for (size_t c = 0; c < world.chunks.size(); ++c) {
        const WorldChunkRecord& chunk = world.chunks[c];
        glBindBuffer(GL_ARRAY_BUFFER, vbo[c]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk.streams[0].vertices.size()),
                     chunk.streams[0].vertices.data(), GL_STATIC_DRAW);
        // Indices are narrowed to 16 bits to match the GL_UNSIGNED_SHORT draws; the buffer size is
        // their count times 2 bytes.
        std::vector<uint16_t> indices(chunk.indices.begin(), chunk.indices.end());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo[c]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
    }

    // The objects in view from the start point, by the same box test the client's scene asks.
    Camera camera;
    PlaceAtStart(camera);
    std::vector<PlainDraw> draws;
    for (const WorldObjectRecord& object : world.objects) {
        if (ClassifyWorldObject(object.name).startsNovis) continue;
        const WorldMeshRecord& mesh = world.meshes[static_cast<size_t>(object.mesh)];
        // The world matrix is the rotation with the position written into row 3.
        Matrix4 m = Matrix4::FromQuaternion(object.rotation);
        m.m[3][0] = object.position.x;
        m.m[3][1] = object.position.y;
        m.m[3][2] = object.position.z;
        const Vec3 centre = m.TransformPoint(mesh.box.centre);
        const float h[3] = {mesh.box.halfExtents.x, mesh.box.halfExtents.y, mesh.box.halfExtents.z};
        float out[3] = {};
        // Each half extent of the turned box is the sum of |m[b][a]| times the local half extents;
        // with no rotation it equals h, and a quarter turn about y with h = (4, 1, 2) gives (2, 1,
        // 4).
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) out[a] += std::fabs(m.m[b][a]) * h[b];
        }
        if (!camera.IsBoxVisible(centre, {out[0], out[1], out[2]})) continue;
        for (const WorldPartRecord& part : mesh.parts) {
            // Parts with a negative material are not drawn.
            if (part.material < 0) continue;
            // Each part reuses its chunk's shared buffers and selects its triangles by first index
            // and count.
            PlainDraw draw{vbo[static_cast<size_t>(part.chunk)], ibo[static_cast<size_t>(part.chunk)],
                           world.chunks[static_cast<size_t>(part.chunk)].stride, part.firstIndex, part.indexCount, {}};
            std::memcpy(draw.world, &m.m[0][0], sizeof(draw.world));
            draws.push_back(draw);
        }
    }
    // The sky dome, centred on the eye.
    MeshFile dome;
    const std::vector<uint8_t> domeBytes = ReadAll("Models\\Sky.ZVM");
    GLuint domeBuffers[2] = {};
    // The dome is drawn only if the file parses and has a chunk; otherwise the frame has no sky.
    if (ParseMeshFile(domeBytes.data(), domeBytes.size(), dome, MeshReadMode::KeepRenderData) == MeshReadResult::Ok &&
        !dome.chunks.empty()) {
        const MeshFileChunk& chunk = dome.chunks[0];
        glGenBuffers(2, domeBuffers);
        glBindBuffer(GL_ARRAY_BUFFER, domeBuffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk.streams[0].vertices.size()),
                     chunk.streams[0].vertices.data(), GL_STATIC_DRAW);
        std::vector<uint16_t> indices(chunk.indices.begin(), chunk.indices.end());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, domeBuffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        // Vertex size from the dome's first stream, all of its indices, placed at the eye with no
        // rotation.
        PlainDraw draw{domeBuffers[0], domeBuffers[1], chunk.streams[0].vertexSize, 0, chunk.indexCount, {}};
        Matrix4 m = Matrix4::Identity();
        m.m[3][0] = kStart.x;
        m.m[3][1] = kStart.y;
        m.m[3][2] = kStart.z;
        std::memcpy(draw.world, &m.m[0][0], sizeof(draw.world));
        // Put first so the dome is drawn before the objects.
        draws.insert(draws.begin(), draw);
    }

    // One checker texture, one light, depth test; the projection's depth taken from 0..1 to -1..1.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    uint32_t checker[64 * 64];
    // Texel i sits at row i / 64 and column i % 64; the parity of their sum picks one of two
    // colours, so neighbouring texels alternate.
    for (int i = 0; i < 64 * 64; ++i) checker[i] = ((i / 64 + i % 64) & 1) ? 0xFFFFFFFFu : 0xFF404040u;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, checker);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glViewport(0, 0, kWidth, kHeight);
    // Maps the camera's depth range 0..1 to OpenGL's -1..1: z' = 2z - w, so after the divide 0
    // becomes -1, 0.5 becomes 0 and 1 stays 1.
    Matrix4 depthFix = Matrix4::Identity();
    depthFix.m[2][2] = 2.0f;
    depthFix.m[3][2] = -1.0f;
    // View and projection go into GL_PROJECTION; each draw loads only its world matrix into the
    // modelview.
    const Matrix4 projection = Matrix4::Multiply(Matrix4::Multiply(camera.view, camera.projection), depthFix);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    size_t triangles = 0;
    // Counted once before the loop, as each draw's index count divided by 3.
    for (const PlainDraw& d : draws) triangles += static_cast<size_t>(d.indexCount / 3);
    for (auto _ : state) {
        glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const PlainDraw& d : draws) {
            glLoadMatrixf(d.world);
            glBindBuffer(GL_ARRAY_BUFFER, d.vertices);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indices);
            glVertexPointer(3, GL_FLOAT, d.stride, nullptr);
            // Strides of 32 or more are read as position, normal at byte 12 and texture
            // coordinates at byte 24; smaller ones have the coordinates right after the position
            // at byte 12, and the normal array is turned off.
            if (d.stride >= 32) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, d.stride, reinterpret_cast<const void*>(12));
                glTexCoordPointer(2, GL_FLOAT, d.stride, reinterpret_cast<const void*>(24));
            } else {
                glDisableClientState(GL_NORMAL_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, d.stride, reinterpret_cast<const void*>(12));
            }
            // The offset is in bytes into the bound element buffer, 2 per 16-bit index.
            glDrawElements(GL_TRIANGLES, d.indexCount, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(d.firstIndex) * 2));
        }
        SDL_GL_SwapWindow(window);
        // Waits for the GPU after the swap, so each iteration covers the whole frame.
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(triangles);
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_PlainGlSameTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
