// The whole game picture: the server and client applications in one process over TCP on
// 127.0.0.1, on the generated demo data, drawn through OpenGL into an 800 x 600 window and read
// back. Seen from the start point: the sky fills the top of the frame, the terrain the bottom, and
// a building shows where the world puts it; the view-distance option sets how far the ground
// reaches; camera-edit mode marks the camera's look point. Each region is checked against the
// frame without the thing that should draw it, so the test holds whatever textures the data
// carries. Skipped when no display can be opened.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "game/camera/zvEntityCamera.h"
#include "game/client/ClientApp.h"
#include "game/server/ServerApp.h"
#include "game/sky/zvSky.h"
#include "game/world/zvBuilding_C.h"
#include "game/world/zvWorld_C.h"
#include "net/NetTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/D3D9Video.h"
#include "render/Mesh.h"
#include "render/VisScene.h"
#include "zvgen/DemoWorld.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kClearColour = 0xFFBFBFBFu;  // (0.75, 0.75, 0.75) packed

intptr_t PictureWindowProc(plat::WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return plat::DefWindowProc(window, message, wParam, lParam);
}

class PictureWindow : public Window {
public:
    static PictureWindow* Get() {
        static PictureWindow* window = [] {
            plat::RegisterWindowClass("zvClientPicture", 0, &PictureWindowProc);
            plat::WindowHandle* handle = plat::CreateWindowEx(0, "zvClientPicture", "client picture",
                                                              plat::kWsPopup, 0, 0, kWidth, kHeight);
            if (handle == nullptr) return static_cast<PictureWindow*>(nullptr);
            auto* made = new PictureWindow(handle);
            plat::ShowWindow(handle, plat::kSwShow);
            plat::Message message;
            while (plat::PeekMessage(&message)) plat::DispatchMessage(message);
            return made;
        }();
        return window;
    }
    void Show() override {}
    void PumpMessages() override {}

private:
    explicit PictureWindow(plat::WindowHandle* handle) {
        handle_ = handle;
        clientWidth_ = kWidth;
        clientHeight_ = kHeight;
    }
};

// The share of pixels in rows [top, bottom) that differ from the colour.
double ShareNot(const std::vector<uint32_t>& pixels, int top, int bottom, uint32_t colour) {
    size_t differ = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < kWidth; ++x) differ += pixels[static_cast<size_t>(y) * kWidth + x] != colour ? 1 : 0;
    }
    return static_cast<double>(differ) / (static_cast<double>(bottom - top) * kWidth);
}

class ClientPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = PictureWindow::Get();
        if (window == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(ZV_DATA_DIR);
        // The data tree's search folders, as the engine sets them up.
        TextureFactory().AddFolder("Textures");
        ShaderFactory().AddFolder("Shaders");
        MeshFactory().AddFolder("Models");
        video = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        const int size[2] = {kWidth, kHeight};
        video->Init(window, size);
        ASSERT_TRUE(video->IsDeviceCreated());
        SetMeshVideo(video.get());
        server = std::make_unique<ServerApp>(0);
        client = std::make_unique<ClientApp>(video.get(), server->ListenPort());
        ASSERT_TRUE(nettest::PumpUntil([&] { return client->IsLoggedIn(); }, [&] {
            server->Step(0.02f);
            client->timeActive = 10.0f;
            client->Step(0.02f);
        }));
        // The start point: the helper "MISSION_1", looking at its aim point along +z.
        Camera& camera = client->ViewCamera();
        const int32_t viewport[4] = {0, 0, kWidth, kHeight};
        camera.SetViewport(viewport);
        camera.position = {0.0f, 160.0f, -900.0f};
        camera.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        camera.Update();
    }
    void TearDown() override {
        client.reset();
        server.reset();
        SetMeshVideo(nullptr);
        video.reset();
        TextureFactory().ClearFolders();
        ShaderFactory().ClearFolders();
        MeshFactory().ClearFolders();
        if (!previous.empty()) std::filesystem::current_path(previous);
    }
    std::vector<uint32_t> Frame() {
        video->BeginScene();
        client->Render();
        video->EndScene();
        video->Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video->CaptureScreen(pixels));
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
        return pixels;
    }

    PictureWindow* window = nullptr;
    std::filesystem::path previous;
    std::unique_ptr<D3D9Video> video;
    std::unique_ptr<ServerApp> server;
    std::unique_ptr<ClientApp> client;
};

TEST_F(ClientPictureTest, SkyAboveTerrainBelowAndABuildingWhereTheWorldPutsIt) {
    ASSERT_GT(160.0f, DemoTerrainHeight(0.0f, -900.0f)) << "the start point is above the ground";
    const std::vector<uint32_t> full = Frame();
    ASSERT_EQ(full.size(), static_cast<size_t>(kWidth) * kHeight);
    EXPECT_GT(ShareNot(full, 0, kHeight / 5, kClearColour), 0.9) << "sky at the top";
    EXPECT_GT(ShareNot(full, kHeight * 4 / 5, kHeight, kClearColour), 0.9) << "terrain at the bottom";

    // Without the sky the top shows the clear colour, the terrain stays.
    zvSky* sky = client->World()->Sky();
    ClientNetDispatcher& dispatcher = client->Game().Dispatcher();
    const uint32_t skyHandle = sky->Handle();
    dispatcher.Remove(sky);
    const std::vector<uint32_t> noSky = Frame();
    dispatcher.Add(sky, skyHandle);
    EXPECT_LT(ShareNot(noSky, 0, kHeight / 5, kClearColour), 0.05) << "the sky drew the top";
    EXPECT_GT(ShareNot(noSky, kHeight * 4 / 5, kHeight, kClearColour), 0.9) << "the terrain drew the bottom";
    // The sky only fills what nothing else covered: every pixel the ground drew is the same with
    // and without it.
    size_t ground = 0;
    size_t overdrawn = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        if (noSky[i] == kClearColour) continue;
        ++ground;
        overdrawn += full[i] != noSky[i] ? 1 : 0;
    }
    EXPECT_GT(ground, full.size() / 4);
    EXPECT_EQ(overdrawn, 0u) << "the sky drew over the ground";

    // The nearest building in view: its pixels change when it is destroyed (not drawn).
    Camera& camera = client->ViewCamera();
    zvBuilding_C* nearest = nullptr;
    float best = 1e30f;
    for (MessageReceiver* r : dispatcher.Receivers()) {
        auto* building = dynamic_cast<zvBuilding_C*>(r);
        if (building == nullptr) continue;
        Vec3 centre;
        Vec3 half;
        building->WorldBounds(centre, half);
        const float dz = centre.z - camera.position.z;
        if (dz < 50.0f || !camera.IsBoxVisible(centre, half)) continue;
        float x;
        float y;
        camera.ProjectPoint(x, y, centre);
        if (x < 20 || x > kWidth - 20 || y < 20 || y > kHeight - 20) continue;
        const float distance = std::hypot(centre.x - camera.position.x, dz);
        if (distance < best) {
            best = distance;
            nearest = building;
        }
    }
    ASSERT_NE(nearest, nullptr) << "a building in view from the start point";
    Vec3 centre;
    Vec3 half;
    nearest->WorldBounds(centre, half);
    float px;
    float py;
    camera.ProjectPoint(px, py, centre);

    float destroyed = 0.0f;
    nearest->HandleMessage(zvBuildingData, &destroyed, sizeof(destroyed), 0);
    const std::vector<uint32_t> without = Frame();
    int changed = 0;
    int total = 0;
    for (int y = static_cast<int>(py) - 2; y <= static_cast<int>(py) + 2; ++y) {
        for (int x = static_cast<int>(px) - 2; x <= static_cast<int>(px) + 2; ++x) {
            ++total;
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            changed += full[i] != without[i] ? 1 : 0;
        }
    }
    EXPECT_GT(changed, total / 2) << "building at " << px << ", " << py;
    // Elsewhere (the top rows, far from it) nothing changed.
    EXPECT_EQ(ShareNot(without, 0, 10, full[5]), ShareNot(full, 0, 10, full[5]));
}

// In camera-edit mode a white line rises 1 from the camera's look point: here a point in the air
// 50 ahead of the camera, which the line's 8 or so pixels above the centre of the frame show.
TEST_F(ClientPictureTest, CameraEditModeMarksTheLookPoint) {
    zvEntityCamera& camera = client->EntityCamera();
    const Vec3 point{0.0f, 160.0f, -850.0f};
    const CameraPreset behind{0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 50.0f, 1.0f, 1, 1, {0, 0}};
    camera.Follow(point, {0.0f, 0.0f, 0.0f, 1.0f}, behind, 0, 10.0f);
    camera.Update();
    const std::vector<uint32_t> plain = Frame();
    client->SetCameraEdit(true);
    const std::vector<uint32_t> marked = Frame();
    client->SetCameraEdit(false);

    float x;
    float bottom;
    float top;
    camera.ProjectPoint(x, bottom, point);
    camera.ProjectPoint(x, top, Vec3::Add(point, {0.0f, 1.0f, 0.0f}));
    ASSERT_GT(bottom - top, 5.0f);
    // The line's column (either pixel beside the centre): white in every row of the line, which
    // the frame without the mark is not.
    auto whiteAt = [&](const std::vector<uint32_t>& pixels, int row) {
        for (int column = static_cast<int>(x) - 1; column <= static_cast<int>(x); ++column) {
            if ((pixels[static_cast<size_t>(row) * kWidth + column] & 0xFFFFFFu) == 0xFFFFFFu) return true;
        }
        return false;
    };
    for (int row = static_cast<int>(top) + 1; row < static_cast<int>(bottom) - 1; ++row) {
        EXPECT_TRUE(whiteAt(marked, row)) << "row " << row;
        EXPECT_FALSE(whiteAt(plain, row)) << "row " << row;
    }
    // Off the line nothing changed.
    for (int row : {static_cast<int>(top) - 4, static_cast<int>(bottom) + 4}) {
        EXPECT_FALSE(whiteAt(marked, row)) << "row " << row;
    }
}

// The view-distance option sets how far the terrain is drawn: at 0% (1000) the ground near the
// horizon is culled where at 100% (7000) it is drawn; the ground near the camera is the same.
TEST_F(ClientPictureTest, ViewDistanceOptionSetsHowFarTheGroundIsDrawn) {
    Camera& camera = client->ViewCamera();
    const Vec3 start = camera.position;
    auto frameAt = [&](int32_t option) {
        ViewDistanceOption().SetInt(option);
        server->Step(0.02f);
        client->Step(0.02f);
        camera.position = start;
        camera.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        camera.Update();
        return Frame();
    };
    const std::vector<uint32_t> near = frameAt(0);
    const std::vector<uint32_t> far = frameAt(100);
    ViewDistanceOption().SetInt(0);
    auto shareChanged = [&](int top, int bottom) {
        size_t changed = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                changed += near[i] != far[i] ? 1 : 0;
            }
        }
        return static_cast<double>(changed) / (static_cast<double>(bottom - top) * kWidth);
    };
    // Level view from 160 up: ground 1000 away shows about 60 rows below the centre, farther
    // ground nearer to it; the bottom rows show ground a few hundred away.
    EXPECT_GT(shareChanged(kHeight / 2, kHeight / 2 + 40), 0.2) << "the far ground near the horizon";
    EXPECT_EQ(shareChanged(kHeight * 4 / 5, kHeight), 0.0) << "the near ground";
}

}  // namespace
