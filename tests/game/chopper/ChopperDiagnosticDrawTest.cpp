// The server chopper's diagnostic view: on zvRender it draws its body box as twelve blue lines
// through the engine's video device, here over the recording GPU device. The expected edges are
// worked out from the chopper's position and visual orientation (the box's half size is 1 along
// the body axes), for a chopper as placed and for one that has flown and turned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChopperTestSupport.h"
#include "TestSupport.h"
#include "engine/EngineFakes.h"
#include "engine/zvEngine.h"
#include "game/chopper/zvChopper_S.h"
#include "platform/gpu/RecordingDevice.h"
#include "render/D3D9Video.h"
#include "render/VideoFixture.h"

namespace {

namespace gpu = plat::gpu;

// A device whose shader files all give a shader of one fragment, so the line shader exists.
class LineShaderVideo : public D3D9Video {
public:
    using D3D9Video::D3D9Video;
    Shader* CreateShader(const SharedName&) override { return new zvtest::CountingShader(1); }
};

struct Segment {
    Vec3 a, b;
};

bool Near(const Vec3& p, const Vec3& q) {
    return std::fabs(p.x - q.x) < 1e-3f && std::fabs(p.y - q.y) < 1e-3f && std::fabs(p.z - q.z) < 1e-3f;
}

// The twelve edges of the unit-half-size box at the position, its axes the rows of the rotation.
std::vector<Segment> BoxEdges(const Vec3& position, const Quaternion& orientation) {
    const Matrix4 r = Matrix4::FromQuaternion(orientation);
    auto corner = [&](int signs) {
        Vec3 c = position;
        for (int axis = 0; axis < 3; ++axis) {
            const float s = (signs >> axis) & 1 ? 1.0f : -1.0f;
            c = Vec3::Add(c, Vec3::Scale(Vec3{r.m[axis][0], r.m[axis][1], r.m[axis][2]}, s));
        }
        return c;
    };
    std::vector<Segment> edges;
    for (int signs = 0; signs < 8; ++signs) {
        for (int axis = 0; axis < 3; ++axis) {
            if ((signs >> axis) & 1) continue;
            edges.push_back({corner(signs), corner(signs | (1 << axis))});
        }
    }
    return edges;
}

class ChopperDiagnosticDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto recording = std::make_unique<gpu::RecordingDevice>();
        device = recording.get();
        auto* video = new LineShaderVideo(std::move(recording));
        const int size[2] = {640, 480};
        video->Init(&window, size);
        Engine().Init(video, new zvtest::RecordingAudio(&log), nullptr, "English");
    }
    void TearDown() override {
        Engine().Shutdown();
        zvtest::RemoveRtfSinks();
    }

    // The lines one zvRender of the chopper draws, with their colours.
    std::vector<Segment> DrawnLines(zvChopper_S& chopper, std::vector<uint32_t>& colours) {
        struct LineVertex {
            float x, y, z;
            uint32_t colour;
        };
        device->ClearCalls();
        Engine().GetVideo()->BeginScene();
        RenderInfo info{nullptr, 0, 1};
        chopper.HandleMessage(zvRender, &info, sizeof(info), 0);
        Engine().GetVideo()->EndScene();
        std::vector<Segment> lines;
        for (const gpu::RecordedCall& call : device->CallsOf(gpu::Call::DrawPrimitiveUP)) {
            EXPECT_EQ(call.Text(), "DrawPrimitiveUP(2, 1, 16)");
            if (call.data.size() != 2 * sizeof(LineVertex)) continue;
            LineVertex v[2];
            std::memcpy(v, call.data.data(), sizeof v);
            lines.push_back({{v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z}});
            colours.push_back(v[0].colour);
            colours.push_back(v[1].colour);
        }
        return lines;
    }

    zvtest::TempDir dir;
    zvtest::FakeWindow window;
    zvtest::CallLog log;
    gpu::RecordingDevice* device = nullptr;
};

TEST_F(ChopperDiagnosticDrawTest, BodyBoxIsDrawnAsTwelveBlueEdges) {
    choppertest::ChopperRig rig;
    const struct {
        const char* what;
        uint32_t buttons;
        float turn;
        int updates;
    } cases[] = {
        {"as placed", 0, 0.0f, 0},
        {"flown forward while turning", 1, 3.0f, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.updates > 0) rig.Input(c.buttons, c.turn);
        rig.Update(0.02f, c.updates);
        std::vector<uint32_t> colours;
        const std::vector<Segment> drawn = DrawnLines(*rig.chopper, colours);
        const std::vector<Segment> expected =
            BoxEdges(rig.chopper->Position(), rig.chopper->VisualOrientation());
        ASSERT_EQ(drawn.size(), expected.size());
        for (const Segment& edge : expected) {
            int found = 0;
            for (const Segment& line : drawn)
                found += (Near(line.a, edge.a) && Near(line.b, edge.b)) ||
                         (Near(line.a, edge.b) && Near(line.b, edge.a));
            EXPECT_EQ(found, 1) << "edge (" << edge.a.x << ", " << edge.a.y << ", " << edge.a.z << ") to ("
                                << edge.b.x << ", " << edge.b.y << ", " << edge.b.z << ")";
        }
        for (uint32_t colour : colours) EXPECT_EQ(colour, 0xFF0000FFu);
    }
    // The turning case really turned the box away from the world axes.
    EXPECT_LT(std::fabs(rig.chopper->VisualOrientation().w), 0.999f);
}

}  // namespace
