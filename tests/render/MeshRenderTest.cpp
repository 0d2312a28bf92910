// Meshes with a video device (over the recording GPU device): what a material makes of its
// parameters, the device resources of the chunks, and what a mesh object draws for a layer,
// with which shader, parent, buffers and "World" matrix; and an object built where a destroyed one
// lay drawing through the real fixed-function program with its own parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "VideoFixture.h"
#include "render/IndexBuffer.h"
#include "render/Mesh.h"
#include "render/MeshObject.h"
#include "render/ParamRegistry.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;
using namespace meshtest;

struct DrawRecord {
    std::string shader;
    uint32_t layer;
    const ParamBlock* parent;
    Matrix4 world;  // as "World" holds it: transposed
};

// A shader with a fixed pass mask that notes every fragment it is asked to set up.
class MaskShader : public Shader {
public:
    MaskShader(std::string name, uint32_t mask, std::vector<DrawRecord>* draws)
        : name_(std::move(name)), mask_(mask), draws_(draws) {}
    bool SelectStyle(const SharedName&) override { return false; }
    void SelectDetail(int32_t) override {}
    uint32_t GetPassMask() const override { return mask_; }
    void ValidateForLayer(uint32_t) override {}
    int32_t GetFragmentCount(uint32_t) override { return 1; }
    bool ApplyFragment(uint32_t layer, int32_t) override {
        DrawRecord record{name_, layer, Parent(), {}};
        ParamEntry* entry = nullptr;
        if (Find(ParamRegistry::FindId("World"), &entry) && entry->GetMatrix() != nullptr)
            record.world = *entry->GetMatrix();
        draws_->push_back(record);
        return true;
    }

private:
    std::string name_;
    uint32_t mask_;
    std::vector<DrawRecord>* draws_;
};

// The video device of the build with shaders that have fixed masks: layers 0 and 2 for the hull
// material, layer 2 for the glass.
class MaskShaderVideo : public D3D9Video {
public:
    MaskShaderVideo(std::unique_ptr<gpu::Device> device, std::vector<DrawRecord>* draws)
        : D3D9Video(std::move(device)), draws_(draws) {}
    Shader* CreateShader(const SharedName& fileName) override {
        ++shadersMade;
        if (fileName == "MeshTest.ZVS") return new MaskShader("hull", 0b101u, draws_);
        if (fileName == "MeshGlass.ZVS") return new MaskShader("glass", 0b100u, draws_);
        return nullptr;
    }
    int shadersMade = 0;

private:
    std::vector<DrawRecord>* draws_;
};

class MeshRenderTest : public ::testing::Test {
protected:
    MeshRenderTest() {
        UseModelsFolder();
        bool hasTextures = false;
        for (const SharedName& folder : TextureFactory().Folders()) hasTextures |= folder == "Textures";
        if (!hasTextures) TextureFactory().AddFolder("Textures");
        std::filesystem::create_directories(dir / "Models");
        std::filesystem::create_directories(dir / "Textures");
        auto recording = std::make_unique<gpu::RecordingDevice>();
        device = recording.get();
        video = std::make_unique<MaskShaderVideo>(std::move(recording), &draws);
        const int size[2] = {320, 240};
        video->Init(&window, size);
        SetMeshVideo(video.get());
        video->shadersMade = 0;
        device->ClearCalls();
    }
    ~MeshRenderTest() override {
        SetMeshVideo(nullptr);
        EXPECT_TRUE(MeshCache::Meshes().empty());
    }

    void WriteModel(const std::string& name, const MeshFile& mesh) {
        ASSERT_TRUE(WriteZvm(SharedName(("Models\\" + name).c_str()), mesh));
    }
    size_t DrawCalls() const { return device->Count(gpu::Call::DrawIndexedPrimitive); }

    zvtest::TempDir dir;
    zvtest::FakeWindow window;
    gpu::RecordingDevice* device = nullptr;
    std::vector<DrawRecord> draws;
    std::unique_ptr<MaskShaderVideo> video;
};

// Every part draws through the hull material, so each node draws once per hull layer.
MeshFile AllHull() {
    MeshFile mesh = SampleMesh(4);
    mesh.groups[0].parts[1].material = 0;
    mesh.groups[1].parts[0].material = 0;
    return mesh;
}

TEST_F(MeshRenderTest, MaterialsDeclareTheirParametersOnTheirShaders) {
    WriteModel("Plain.ZVM", SampleMesh(4));
    zvtest::LogCapture log(0);
    MeshObject object{SharedName("Plain.ZVM")};
    const Mesh& mesh = *object.GetMesh();
    ASSERT_EQ(mesh.materials.size(), 2u);
    Shader* hull = mesh.materials[0].shader;
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(video->shadersMade, 2);

    ParamEntry* entry = nullptr;
    ASSERT_TRUE(hull->Find(ParamRegistry::FindId("DiffuseTex"), &entry));
    EXPECT_EQ(entry->kind, kParamTexture);
    EXPECT_NE(entry->GetTexture(), nullptr);
    ASSERT_EQ(mesh.materials[0].textures.size(), 1u);
    EXPECT_EQ(entry->GetTexture(), mesh.materials[0].textures[0]);
    // Without Hull_S.ZVT there is no shininess texture and no line about the missing companion.
    EXPECT_FALSE(hull->Find(ParamRegistry::FindId("ShininessTex"), &entry));
    EXPECT_FALSE(log.Contains("HULL_S"));
    EXPECT_FALSE(log.Contains("Hull_S"));

    ASSERT_TRUE(hull->Find(ParamRegistry::FindId("Tint"), &entry));
    EXPECT_EQ(entry->kind, kParamData);
    EXPECT_EQ(entry->Size(), 16u);
    EXPECT_EQ(std::memcmp(entry->Data(), mesh.materials[0].params[1].value.data(), 16), 0);
    ASSERT_TRUE(hull->Find(ParamRegistry::FindId("Nothing"), &entry));
    EXPECT_EQ(entry->kind, kParamData);
    EXPECT_EQ(entry->Size(), 0u);
    EXPECT_EQ(entry->value, 0u);

    // The parts take their material's shader; the blade has none.
    EXPECT_EQ(mesh.groups[0].parts[0].shader, hull);
    EXPECT_EQ(mesh.groups[0].parts[1].shader, mesh.materials[1].shader);
    EXPECT_EQ(mesh.groups[1].parts[0].shader, nullptr);
    EXPECT_EQ(object.passMask, 0b101u);
}

TEST_F(MeshRenderTest, ACompanionTextureBecomesTheShininessTexture) {
    zvtest::WriteFile(dir / "Textures/Hull_S.ZVT", "not a real texture");
    WriteModel("Shiny.ZVM", SampleMesh(4));
    MeshObject object{SharedName("Shiny.ZVM")};
    ParamEntry* entry = nullptr;
    ASSERT_TRUE(object.GetMesh()->materials[0].shader->Find(ParamRegistry::FindId("ShininessTex"), &entry));
    EXPECT_EQ(entry->kind, kParamTexture);
    ASSERT_EQ(object.GetMesh()->materials[0].textures.size(), 2u);
    EXPECT_EQ(entry->GetTexture(), object.GetMesh()->materials[0].textures[1]);
}

TEST_F(MeshRenderTest, ChunksBecomeDeviceBuffersWithTheFileData) {
    WriteModel("Buffers.ZVM", SampleMesh(4));
    MeshObject object{SharedName("Buffers.ZVM")};
    const MeshChunk& chunk = object.GetMesh()->chunks[1];
    ASSERT_NE(chunk.format, nullptr);
    ASSERT_EQ(chunk.buffers.size(), 1u);
    ASSERT_NE(chunk.indices, nullptr);
    EXPECT_TRUE(chunk.indices->IsShortIndices());
    EXPECT_EQ(chunk.buffers[0]->Count(), 4u);
    EXPECT_EQ(chunk.buffers[0]->VertexSize(), 20u);

    const MeshFileChunk expected = QuadChunk(0.5f);
    void* vertices = chunk.buffers[0]->Lock({0, 4}, kLockAccessRead);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(std::memcmp(vertices, expected.streams[0].vertices.data(), 80), 0);
    chunk.buffers[0]->Unlock();
    ASSERT_NE(chunk.indices->Lock({0, 6}, kLockAccessRead), nullptr);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(*chunk.indices->ElementAddress(i), static_cast<uint32_t>(expected.indices[i]));
    chunk.indices->Unlock();
}

TEST_F(MeshRenderTest, ALayerWithoutPassesDrawsNothingAndTouchesNoState) {
    WriteModel("Layers.ZVM", SampleMesh(4));
    MeshObject object{SharedName("Layers.ZVM")};
    device->ClearCalls();
    const Matrix4 world = Matrix4::Identity();
    object.Render(&world, 3);
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_TRUE(draws.empty());

    // Layer 0: only the hull part of the body (the glass has no pass there, the blades no material).
    object.Render(&world, 0);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].shader, "hull");
    EXPECT_EQ(DrawCalls(), 1u);
    // Layer 2: both body parts, each with its own shader, the object the parent of both.
    draws.clear();
    object.Render(&world, 2);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].shader, "hull");
    EXPECT_EQ(draws[1].shader, "glass");
    for (const DrawRecord& d : draws) {
        EXPECT_EQ(d.parent, &object);
        EXPECT_EQ(d.layer, 2u);
    }
    const std::vector<gpu::RecordedCall> calls = device->CallsOf(gpu::Call::DrawIndexedPrimitive);
    ASSERT_EQ(calls.size(), 3u);
    // DrawIndexedPrimitive(type, base vertex, min vertex, vertex count, start index, primitives):
    // the glass part draws the second triangle.
    EXPECT_EQ(calls[2].args, (std::vector<uint32_t>{4, 0, 0, 4, 3, 1}));
}

TEST_F(MeshRenderTest, NodesArePlacedWithoutTheirScaleAndHiddenOnesSkipped) {
    WriteModel("Nodes.ZVM", AllHull());
    MeshObject first{SharedName("Nodes.ZVM")};
    MeshObject second(nullptr, first);
    first.nodes[1].hidden = 1;

    Matrix4 world = Matrix4::Identity();
    world.m[3][0] = 100.0f;
    first.Render(&world, 0);
    // Body (two parts) and blade_2; blade_1 is hidden.
    ASSERT_EQ(draws.size(), 3u);
    // blade_2: a quarter turn about y at (0, 3, 0), scale 2 not applied, moved by the world by 100 in x.
    const Matrix4 node = NodeMatrix(first.nodes[2]);
    const Matrix4 expected = Matrix4::Multiply(node, world).Transpose();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(draws[2].world.m[r][c], expected.m[r][c], 1e-6f) << r << c;
    }
    // Transposed: the translation sits in the fourth column; the rotation keeps unit length.
    EXPECT_NEAR(draws[2].world.m[0][3], 100.0f, 1e-5f);
    EXPECT_NEAR(draws[2].world.m[1][3], 3.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(draws[2].world.m[0][2]), 1.0f, 1e-6f);

    draws.clear();
    second.Render(&world, 0);
    EXPECT_EQ(draws.size(), 4u) << "the other object's blade_1 is drawn";
}

TEST_F(MeshRenderTest, AnObjectCopiedFromAnotherKeepsDrawingAfterIt) {
    WriteModel("Copied.ZVM", AllHull());
    auto first = std::make_unique<MeshObject>(SharedName("Copied.ZVM"));
    MeshObject second(nullptr, *first);
    first.reset();
    const Matrix4 world = Matrix4::Identity();
    second.Render(&world, 0);
    EXPECT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].parent, &second);
}

TEST_F(MeshRenderTest, LeavingTheDeviceReleasesItsResourcesButKeepsTheNodes) {
    WriteModel("Leaving.ZVM", AllHull());
    MeshObject object{SharedName("Leaving.ZVM")};
    const MeshChunk& chunk = object.GetMesh()->chunks[0];
    const void* deviceBuffer = chunk.buffers[0]->DeviceBuffer();
    device->ClearCalls();
    // The engine lets meshes go before it destroys its device.
    SetMeshVideo(nullptr);
    EXPECT_TRUE(device->Count(gpu::Call::ReleaseResource) > 0);
    bool released = false;
    for (const gpu::RecordedCall& c : device->CallsOf(gpu::Call::ReleaseResource)) released |= c.object == deviceBuffer;
    EXPECT_TRUE(released);
    EXPECT_EQ(object.GetMesh()->chunks[0].buffers[0], nullptr);
    EXPECT_EQ(object.GetMesh()->materials[0].shader, nullptr);
    ASSERT_EQ(object.nodes.size(), 3u);
    EXPECT_EQ(object.UpdatePassMask(), 0u);
    const Matrix4 world = Matrix4::Identity();
    object.Render(&world, 0);
    EXPECT_TRUE(draws.empty());
    // The device can go now; the object's destruction touches none of it.
    video.reset();
}

TEST_F(MeshRenderTest, PartsOutsideTheirChunkAreNeverDrawn) {
    MeshFile mesh = AllHull();
    mesh.groups[0].parts[0].chunk = 2;            // no such chunk
    mesh.groups[0].parts[1].firstIndex = 4;       // indices 4 to 6: one past the end
    mesh.groups[1].parts[0].firstVertex = 1;      // vertices 1 to 4: one past the end
    mesh.nodes[2].group = 2;                      // no such group
    WriteModel("Outside.ZVM", mesh);
    MeshObject object{SharedName("Outside.ZVM")};
    const Matrix4 world = Matrix4::Identity();
    object.Render(&world, 0);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(DrawCalls(), 0u);
}

}  // namespace

namespace {

// The generated demo data with the build's own shader descriptions: the aircraft bodies draw in
// the opaque layer, and the choppers' muzzle flames in the layer after the sky, where they are
// added to the picture.
class DemoDataMeshTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::filesystem::path(ZV_DATA_DIR) / "Choppers/Hawk/Body.ZVM"))
            GTEST_SKIP() << "no generated data in " << ZV_DATA_DIR;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(ZV_DATA_DIR);
        bool hasShaders = false;
        for (const SharedName& folder : ShaderFactory().Folders()) hasShaders |= folder == "Shaders";
        if (!hasShaders) ShaderFactory().AddFolder("Shaders");
        InitVideo();
        SetMeshVideo(video.get());
    }
    void TearDown() override {
        SetMeshVideo(nullptr);
        if (!previous_.empty()) std::filesystem::current_path(previous_);
    }
    std::filesystem::path previous_;
};

TEST_F(DemoDataMeshTest, BodiesDrawInTheOpaqueLayerAndFlamesAfterTheSky) {
    constexpr uint32_t kOpaque = 1u << 1;
    constexpr uint32_t kAdded = 1u << 3;
    const struct {
        const char* name;
        uint32_t passMask;
    } cases[] = {{"Choppers\\Hawk\\Body.ZVM", kOpaque | kAdded},
                 {"Choppers\\Viper\\Body.ZVM", kOpaque | kAdded},
                 {"Enemies\\Fighter.ZVM", kOpaque}};
    for (const auto& c : cases) {
        zvtest::LogCapture log;
        MeshObject object{SharedName(c.name)};
        EXPECT_FALSE(log.Contains("not a valid mesh")) << c.name;
        EXPECT_EQ(object.passMask, c.passMask) << c.name;
        for (const MeshNode& node : object.nodes) {
            const MeshGroup& group = object.GetMesh()->groups[static_cast<size_t>(node.group)];
            const bool flame = node.name.StartsWith("vulcan_flame");
            EXPECT_EQ(group.passMask, flame ? kAdded : kOpaque) << c.name << " " << node.name.CStr();
        }
    }
}

}  // namespace

namespace {

// Mesh objects drawing through real shaders and the real fixed-function program, whose parameter
// bindings a shader keeps for as long as its parent stays the same.
class MeshShaderBindingTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override {
        UseModelsFolder();
        std::filesystem::create_directories(dir / "Models");
        // The hull material draws in layer 0 through an unlit fixed-function program; the glass
        // material's file does not exist.
        zvtest::WriteFile(dir / "MeshTest.ZVS", R"(<Shader><Style Name="Default"><Technique><Pass Index="0">
            <Fragment VShader="v.zvls" PShader="p.zvls"/></Pass></Technique></Style></Shader>)");
        zvtest::WriteFile(dir / "v.zvls", "<Root/>");
        zvtest::WriteFile(dir / "p.zvls", R"(<P><Stage ColorOp="SelectArg1" ColorArg1="Diffuse"/></P>)");
        ASSERT_TRUE(WriteZvm("Models\\Shared.ZVM", AllHull()));
        InitVideo();
        SetMeshVideo(video.get());
    }
    void TearDown() override {
        SetMeshVideo(nullptr);
        EXPECT_TRUE(MeshCache::Meshes().empty());
    }

    // The x translation of the last world transform the device received.
    float LastWorldX() const {
        float x = -1.0f;
        for (const gpu::RecordedCall& c : device->CallsOf(gpu::Call::SetTransform)) {
            if (c.args[0] != static_cast<uint32_t>(gpu::kTsWorld) || c.data.size() != sizeof(gpu::Matrix)) continue;
            gpu::Matrix m;
            std::memcpy(&m, c.data.data(), sizeof m);
            x = m.m[3][0];
        }
        return x;
    }

    zvtest::TempDir dir;
};

TEST_F(MeshShaderBindingTest, AnObjectBuiltWhereADeadOneLayDrawsWithItsOwnParameters) {
    zvtest::LogCapture log(0);
    Matrix4 world = Matrix4::Identity();
    // A draws, B keeps the mesh and its shaders, A is destroyed and C is built in A's storage.
    alignas(MeshObject) unsigned char storage[sizeof(MeshObject)];
    auto* a = new (storage) MeshObject(SharedName("Shared.ZVM"));
    MeshObject keeper(nullptr, *a);
    world.m[3][0] = 10.0f;
    a->Render(&world, 0);
    ASSERT_GT(device->Count(gpu::Call::DrawIndexedPrimitive), 0u);
    EXPECT_EQ(LastWorldX(), 10.0f);
    a->~MeshObject();

    const Shader* hull = keeper.GetMesh()->materials[0].shader;
    ASSERT_NE(hull, nullptr);
    EXPECT_NE(hull->Parent(), static_cast<const void*>(storage)) << "the shader still names the dead object";

    // C's own "World" reaches the device: the shader does not read through A's freed entries.
    auto* c = new (storage) MeshObject(SharedName("Shared.ZVM"));
    device->ClearCalls();
    world.m[3][0] = 20.0f;
    c->Render(&world, 0);
    EXPECT_GT(device->Count(gpu::Call::DrawIndexedPrimitive), 0u);
    EXPECT_EQ(LastWorldX(), 20.0f);
    EXPECT_EQ(hull->Parent(), c);
    c->~MeshObject();
}

}  // namespace
