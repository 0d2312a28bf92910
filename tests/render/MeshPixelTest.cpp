// Mesh objects drawn on the OpenGL device under a real display, through a camera. The shader
// used here is a minimal fixed-function one made for the test: it takes "World" from the mesh
// object it is parented to and the view and projection from the camera, and draws the vertex
// colour unlit. Expected pixels come from projecting the model's corners with the camera, and the
// colours are the ones the vertices carry. Skipped when no display can be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MeshFixtures.h"
#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/Window.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/Mesh.h"
#include "render/MeshObject.h"
#include "render/ParamRegistry.h"
#include "render/Shader.h"
#include "zvgen/MeshBuilder.h"

namespace {

namespace gpu = plat::gpu;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

constexpr zvtest::PixelWindowSpec kWindow{"zvMeshPixelTest", "mesh test", 60, 40, kWidth, kHeight};

gpu::Matrix ToDevice(const Matrix4& m) {
    gpu::Matrix out;
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}

// Unlit vertex colour with the object's "World" and the camera's view and projection.
class CameraColourShader : public zvtest::SinglePassTestShader {
public:
    CameraColourShader(D3D9Video* video, const Camera* camera) : video_(video), camera_(camera) {}
    bool ApplyFragment(uint32_t, int32_t) override {
        ParamEntry* world = nullptr;
        if (!Find(ParamRegistry::FindId("World"), &world) || world->GetMatrix() == nullptr) return false;
        gpu::Device* device = video_->ActiveDevice();
        // "World" holds the transposed matrix.
        device->SetTransform(gpu::kTsWorld, ToDevice(world->GetMatrix()->Transpose()));
        device->SetTransform(gpu::kTsView, ToDevice(camera_->view));
        device->SetTransform(gpu::kTsProjection, ToDevice(camera_->projection));
        zvtest::SelectFixedStageArgument(*video_, nullptr, gpu::kTaDiffuse);
        return true;
    }

private:
    D3D9Video* video_;
    const Camera* camera_;
};

class CameraShaderVideo : public D3D9Video {
public:
    CameraShaderVideo() : D3D9Video(gpu::CreateGlDevice()) {}
    Shader* CreateShader(const SharedName& fileName) override {
        if (fileName == "zvLine.ZVS") return nullptr;
        return new CameraColourShader(this, camera);
    }
    const Camera* camera = nullptr;
};

constexpr uint32_t kRed = 0xFFE01010u;
constexpr uint32_t kGreen = 0xFF10C020u;

// Two boxes of their own colours on two nodes, each 2 x 2 x 2 around its node.
MeshFile TwoBoxes(const char* shader = "Camera.ZVS") {
    MeshBuilder b;
    b.AddMaterial(shader);
    const int32_t red = b.BeginGroup("red");
    b.SetColour(kRed);
    b.Box(Place({0.0f, 0.0f, 0.0f}), {1.0f, 1.0f, 1.0f});
    const int32_t green = b.BeginGroup("green");
    b.SetColour(kGreen);
    b.Box(Place({0.0f, 0.0f, 0.0f}), {1.0f, 1.0f, 1.0f});
    b.AddNode("left", red, {-4.0f, 0.0f, 0.0f});
    b.AddNode("right", green, {4.0f, 0.0f, 0.0f});
    return b.Finish("boxes");
}

class MeshPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        meshtest::UseModelsFolder();
        std::filesystem::create_directories(dir / "Models");
        ASSERT_TRUE(WriteZvm("Models\\Boxes.ZVM", TwoBoxes()));
        video_ = std::make_unique<CameraShaderVideo>();
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
        video_->camera = &camera;
        SetMeshVideo(video_.get());

        const int32_t rect[4] = {0, 0, kWidth, kHeight};
        camera.SetViewport(rect);
        camera.position = {0.0f, 0.0f, -20.0f};
        camera.Update();
    }
    void TearDown() override {
        SetMeshVideo(nullptr);
        video_.reset();
    }

    std::vector<uint32_t> Draw(MeshObject& object, const Matrix4& world) {
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
        const float rect[4] = {0, 0, kWidth, kHeight};
        video_->SetViewport(nullptr, rect, 0.0f, 1.0f);
        object.Render(&world, 0);
        return zvtest::PresentAndCapture(*video_);
    }

    // The pixel rectangle the front face of a 2 x 2 x 2 box at the centre covers: its nearer face
    // (z = centre − 1) projected with the camera. Left, top, right, bottom.
    struct PixelRect {
        float left, top, right, bottom;
    };
    PixelRect Projected(const Vec3& centre) const {
        PixelRect r{1e9f, 1e9f, -1e9f, -1e9f};
        for (float dx : {-1.0f, 1.0f}) {
            for (float dy : {-1.0f, 1.0f}) {
                float x = 0.0f;
                float y = 0.0f;
                camera.ProjectPoint(x, y, {centre.x + dx, centre.y + dy, centre.z - 1.0f});
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
            }
        }
        return r;
    }
    // Every pixel whose centre lies well inside the rectangle has the colour; the pixels just
    // outside it do not.
    void ExpectBox(const std::vector<uint32_t>& pixels, const PixelRect& r, uint32_t colour, const char* what) {
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
        int inside = 0;
        for (int y = static_cast<int>(std::ceil(r.top + 1.0f)); y < static_cast<int>(r.bottom - 1.0f); ++y) {
            for (int x = static_cast<int>(std::ceil(r.left + 1.0f)); x < static_cast<int>(r.right - 1.0f); ++x) {
                ASSERT_EQ(pixels[static_cast<size_t>(y * kWidth + x)], colour) << what << " at " << x << ", " << y;
                ++inside;
            }
        }
        EXPECT_GT(inside, 20) << what;
        const int midY = static_cast<int>((r.top + r.bottom) * 0.5f);
        const int midX = static_cast<int>((r.left + r.right) * 0.5f);
        for (const auto& [x, y] : {std::pair<int, int>{static_cast<int>(r.left) - 2, midY}, {static_cast<int>(r.right) + 2, midY},
                                   {midX, static_cast<int>(r.top) - 2}, {midX, static_cast<int>(r.bottom) + 2}}) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
            EXPECT_NE(pixels[static_cast<size_t>(y * kWidth + x)], colour) << what << " outside at " << x << ", " << y;
        }
    }

    zvtest::TempDir dir;
    zvtest::PixelTestWindow* window_ = nullptr;
    Camera camera;
    std::unique_ptr<CameraShaderVideo> video_;
};

TEST_F(MeshPixelTest, NodesLandWhereTheCameraProjectsThem) {
    MeshObject object{SharedName("Boxes.ZVM")};
    ASSERT_EQ(object.passMask, 1u);
    // The object moved up by 2: each box lands on the projection of its node plus that offset.
    Matrix4 world = Matrix4::Identity();
    world.m[3][1] = 2.0f;
    const std::vector<uint32_t> pixels = Draw(object, world);
    ExpectBox(pixels, Projected({-4.0f, 2.0f, 0.0f}), kRed, "left box");
    ExpectBox(pixels, Projected({4.0f, 2.0f, 0.0f}), kGreen, "right box");
    // Nothing between them.
    float x = 0.0f;
    float y = 0.0f;
    camera.ProjectPoint(x, y, {0.0f, 2.0f, 0.0f});
    EXPECT_EQ(pixels[static_cast<size_t>(static_cast<int>(y) * kWidth + static_cast<int>(x))], 0xFF000000u);
}

TEST_F(MeshPixelTest, NodeTransformsMoveTheirPartsAndHiddenNodesVanish) {
    MeshObject object{SharedName("Boxes.ZVM")};
    // The left node moved down and turned a quarter about z (a square stays a square); the right hidden.
    object.nodes[0].position = {-3.0f, -3.0f, 0.0f};
    object.nodes[0].rotation = AxisAngle({0.0f, 0.0f, 1.0f}, 3.14159265f * 0.5f);
    object.nodes[1].hidden = 1;
    const std::vector<uint32_t> pixels = Draw(object, Matrix4::Identity());
    ExpectBox(pixels, Projected({-3.0f, -3.0f, 0.0f}), kRed, "moved left box");
    const PixelRect oldPlace = Projected({-4.0f, 0.0f, 0.0f});
    const PixelRect hidden = Projected({4.0f, 0.0f, 0.0f});
    for (const PixelRect& r : {oldPlace, hidden}) {
        const int cx = static_cast<int>((r.left + r.right) * 0.5f);
        const int cy = static_cast<int>((r.top + r.bottom) * 0.5f);
        EXPECT_EQ(pixels[static_cast<size_t>(cy * kWidth + cx)], 0xFF000000u) << cx << ", " << cy;
    }
    // The other object of the same mesh still has its own nodes in place.
    MeshObject other(nullptr, object);
    const std::vector<uint32_t> again = Draw(other, Matrix4::Identity());
    ExpectBox(again, Projected({-4.0f, 0.0f, 0.0f}), kRed, "other left box");
    ExpectBox(again, Projected({4.0f, 0.0f, 0.0f}), kGreen, "other right box");
}

// The same through the engine's own shader objects: a description with a fixed-function
// fragment that reads "World" from the mesh object and "View" and "Proj" from the frame's shared
// block, the object's parent.
TEST_F(MeshPixelTest, ThroughAShaderDescriptionAndTheSharedBlock) {
    zvtest::WriteFile(dir / "v.zvls", "<Root/>");
    zvtest::WriteFile(dir / "p.zvls",
                      R"(<P><Stage ColorOp="SelectArg1" ColorArg1="Diffuse" AlphaOp="SelectArg1" AlphaArg1="Diffuse"/></P>)");
    zvtest::WriteFile(dir / "Flat.ZVS",
                      R"(<S><Style><Technique><Pass><Fragment VShader="v.zvls" PShader="p.zvls"/></Pass></Technique></Style></S>)");
    ASSERT_TRUE(WriteZvm("Models\\FlatBoxes.ZVM", TwoBoxes("Flat.ZVS")));
    SetMeshVideo(nullptr);
    video_.reset();
    auto video = std::make_unique<D3D9Video>(gpu::CreateGlDevice());
    ASSERT_TRUE(zvtest::InitPixelVideo(*video, window_, kWidth, kHeight));
    SetMeshVideo(video.get());
    {
        ParamBlock frame;
        const Matrix4 view = camera.view.Transpose();
        const Matrix4 projection = camera.projection.Transpose();
        frame.SetMatrix(frame.Add("View", kParamMatrix, false), &view);
        frame.SetMatrix(frame.Add("Proj", kParamMatrix, false), &projection);
        MeshObject object{SharedName("FlatBoxes.ZVM")};
        object.SetParent(&frame);
        ASSERT_EQ(object.passMask, 1u);
        object.nodes[1].position = {5.0f, -2.0f, 0.0f};

        video->BeginScene();
        video->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
        const float rect[4] = {0, 0, kWidth, kHeight};
        video->SetViewport(nullptr, rect, 0.0f, 1.0f);
        const Matrix4 world = Matrix4::Identity();
        object.Render(&world, 0);
        video->EndScene();
        video->Present();
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(video->CaptureScreen(pixels));
        ExpectBox(pixels, Projected({-4.0f, 0.0f, 0.0f}), kRed, "left box");
        ExpectBox(pixels, Projected({5.0f, -2.0f, 0.0f}), kGreen, "moved right box");
    }
    SetMeshVideo(nullptr);
}

}  // namespace
