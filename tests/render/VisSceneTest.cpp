// The visibility scene: the quadtree's shape and filing rules, the scene as a listener on a real
// dispatcher (quadtree, always-drawn list, removal and destruction), collection through a
// camera and the zvRender messages per layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/EntityDispatcher.h"
#include "core/messages/GameMessages.h"
#include "render/Camera.h"
#include "render/VisScene.h"

namespace {

class TestDispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 10;
};

std::vector<std::string>* journal = nullptr;

void Note(const std::string& line) {
    if (journal != nullptr) journal->push_back(line);
}

// A visible entity with a box; it answers zvVisTest with its `seen` flag.
class BoxEntity : public Receiver<BoxEntity, VisEntity> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvTestBox_C", MessageIdFromName("zvTestBox")};
        return info;
    }
    BoxEntity(std::string name, Vec3 centre, Vec3 half) : name(std::move(name)), centre(centre), half(half) {
        RegisterHandler<&BoxEntity::OnVisData>(zvVisData);
        RegisterHandler<&BoxEntity::OnVisTest>(zvVisTest);
        RegisterHandler<&BoxEntity::OnRender>(zvRender);
    }
    uint32_t OnVisData(VisBounds* bounds) {
        bounds->centre = centre;
        bounds->halfExtents = half;
        return 1;
    }
    uint32_t OnVisTest(VisTestInfo* info) {
        ++tests;
        info->visible = seen ? 1 : 0;
        return 1;
    }
    uint32_t OnRender(RenderInfo* info) {
        Note(name + " " + std::to_string(info->layer) + " " + std::to_string(info->layerBit));
        return 7;
    }

    std::string name;
    Vec3 centre;
    Vec3 half;
    bool seen = true;
    int tests = 0;
};

// Reports bounds but never answers zvVisTest: filed, never drawn.
class UntestedEntity : public Receiver<UntestedEntity, VisEntity> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvTestUntested_C", MessageIdFromName("zvTestUntested")};
        return info;
    }
    UntestedEntity() {
        RegisterHandler<&UntestedEntity::OnVisData>(zvVisData);
        RegisterHandler<&UntestedEntity::OnRender>(zvRender);
    }
    uint32_t OnVisData(VisBounds* bounds) {
        bounds->centre = {0.0f, 0.0f, 10.0f};
        bounds->halfExtents = {1.0f, 1.0f, 1.0f};
        return 1;
    }
    uint32_t OnRender(RenderInfo*) {
        Note("untested");
        return 1;
    }
};

// Draws without bounds: on the always-drawn list.
class SkyEntity : public Receiver<SkyEntity> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvTestSky_C", MessageIdFromName("zvTestSky")};
        return info;
    }
    SkyEntity() { RegisterHandler<&SkyEntity::OnRender>(zvRender); }
    uint32_t OnRender(RenderInfo* info) {
        Note("sky " + std::to_string(info->layer));
        return 3;
    }
};

// The world box: x and z from -512 to 512.
constexpr Vec3 kWorldCentre{0.0f, 0.0f, 0.0f};
constexpr Vec3 kWorldHalf{512.0f, 100.0f, 512.0f};

TEST(Quadtree, NodeCountsAndChildOrder) {
    struct Case {
        uint32_t depth;
        uint32_t nodes;
    };
    for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 21}, Case{7, 21845}}) {
        Quadtree tree;
        EXPECT_EQ(tree.Build(kWorldCentre, kWorldHalf, c.depth), c.nodes);
        EXPECT_EQ(tree.Nodes().size(), c.nodes);
    }
    Quadtree tree;
    tree.Build(kWorldCentre, kWorldHalf, 2);
    const QuadtreeNode* root = tree.Root();
    // Child 2i + j: i picks the x half, j the z half; y keeps the parent's extent.
    EXPECT_EQ(root->children, root + 1);
    EXPECT_EQ(root->children[0].maxX, 0.0f);
    EXPECT_EQ(root->children[0].maxZ, 0.0f);
    EXPECT_EQ(root->children[1].minZ, 0.0f);
    EXPECT_EQ(root->children[1].maxX, 0.0f);
    EXPECT_EQ(root->children[2].minX, 0.0f);
    EXPECT_EQ(root->children[2].maxZ, 0.0f);
    EXPECT_EQ(root->children[3].minX, 0.0f);
    EXPECT_EQ(root->children[3].minY, -100.0f);
    // Depth first: child 0's children come before child 1.
    EXPECT_EQ(root->children[0].children, root + 5);
    EXPECT_EQ(root->children[1].children, root + 9);
    EXPECT_EQ(root->children[0].children[3].minX, -256.0f);
    EXPECT_EQ(root->children[0].children[3].maxZ, 0.0f);
    EXPECT_EQ(root->children[0].children[0].children, nullptr);
}

class VisSceneTest : public ::testing::Test {
protected:
    VisSceneTest() {
        journal = &lines;
        scene.Build(kWorldCentre, kWorldHalf, 3);
        dispatcher.AddListener(&scene);
        const int32_t rect[4] = {0, 0, 800, 600};
        camera.SetViewport(rect);
        camera.SetViewDistance(400.0f);
        camera.position = {0.0f, 0.0f, -500.0f};
        camera.Update();
    }
    ~VisSceneTest() override { journal = nullptr; }

    BoxEntity* AddBox(const std::string& name, Vec3 centre, Vec3 half) {
        auto* e = new BoxEntity(name, centre, half);
        owned.emplace_back(e);
        dispatcher.AddWithNewHandle(e);
        return e;
    }
    int Depth(const VisEntity* e) const {
        int depth = 0;
        for (const QuadtreeNode* n = e->visNode; n != nullptr && n->parent != nullptr; n = n->parent) ++depth;
        return depth;
    }

    std::vector<std::string> lines;
    TestDispatcher dispatcher;
    VisScene scene;
    Camera camera;
    std::vector<std::unique_ptr<MessageReceiver>> owned;
};

TEST_F(VisSceneTest, EntitiesAreFiledInTheDeepestNodeHoldingTheirBox) {
    // A small box deep in the (-x, -z) corner goes down to a leaf.
    BoxEntity* corner = AddBox("corner", {-500.0f, 0.0f, -500.0f}, {2.0f, 2.0f, 2.0f});
    EXPECT_EQ(Depth(corner), 3);
    EXPECT_EQ(corner->visScene, &scene);
    EXPECT_EQ(corner->visFlags, kVisAnswersData | kVisAnswersTest);
    // Reaching exactly to the boundary between child 0 and child 2 from child 0's side.
    BoxEntity* edge = AddBox("edge", {-10.0f, 0.0f, -300.0f}, {10.0f, 5.0f, 10.0f});
    const QuadtreeNode* child0 = scene.Tree().Root()->children;
    ASSERT_NE(edge->visNode, nullptr);
    EXPECT_NE(edge->visNode, scene.Tree().Root());
    bool underChild0 = false;
    for (const QuadtreeNode* n = edge->visNode; n != nullptr; n = n->parent) underChild0 |= n == child0;
    EXPECT_TRUE(underChild0);
    // Straddling the centre, or larger than the world: the root.
    EXPECT_EQ(AddBox("middle", {0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f})->visNode, scene.Tree().Root());
    EXPECT_EQ(AddBox("huge", {0.0f, 0.0f, 0.0f}, {900.0f, 1.0f, 900.0f})->visNode, scene.Tree().Root());
    // The height of a box does not matter.
    EXPECT_EQ(Depth(AddBox("tall", {-500.0f, 0.0f, -500.0f}, {2.0f, 5000.0f, 2.0f})), 3);
    EXPECT_EQ(scene.Tree().Root()->count, 5u);
    EXPECT_EQ(child0->count, 3u);
}

TEST(VisSceneDepth, DepthZeroFilesEverythingInTheRoot) {
    TestDispatcher dispatcher;
    VisScene scene;
    EXPECT_EQ(scene.Build(kWorldCentre, kWorldHalf, 0), 1u);
    dispatcher.AddListener(&scene);
    BoxEntity box("box", {-500.0f, 0.0f, -500.0f}, {1.0f, 1.0f, 1.0f});
    dispatcher.AddWithNewHandle(&box);
    EXPECT_EQ(box.visNode, scene.Tree().Root());
    dispatcher.Remove(&box);
}

TEST_F(VisSceneTest, RefilingMovesOnlyEntitiesThatLeftTheirNode) {
    BoxEntity* box = AddBox("box", {-500.0f, 0.0f, -500.0f}, {2.0f, 2.0f, 2.0f});
    const QuadtreeNode* before = box->visNode;
    box->centre = {-490.0f, 0.0f, -495.0f};
    RefileVisObject(box);
    EXPECT_EQ(box->visNode, before);

    box->centre = {300.0f, 0.0f, 300.0f};
    RefileVisObject(box);
    EXPECT_NE(box->visNode, before);
    EXPECT_EQ(Depth(box), 3);
    EXPECT_EQ(before->first, nullptr);
    EXPECT_EQ(before->count, 0u);
    EXPECT_EQ(scene.Tree().Root()->children[0].count, 0u);
    EXPECT_EQ(scene.Tree().Root()->children[3].count, 1u);
    EXPECT_EQ(scene.Tree().Root()->count, 1u);
}

TEST_F(VisSceneTest, CollectsWhatTheCameraMaySeeAndRendersEachLayer) {
    // The camera at z = -500 looks along +z and sees 400 units far: z up to -100.
    BoxEntity* front = AddBox("front", {20.0f, 0.0f, -300.0f}, {5.0f, 5.0f, 5.0f});
    BoxEntity* hidden = AddBox("hidden", {40.0f, 0.0f, -300.0f}, {5.0f, 5.0f, 5.0f});
    hidden->seen = false;
    BoxEntity* beyond = AddBox("beyond", {50.0f, 0.0f, 400.0f}, {5.0f, 5.0f, 5.0f});
    auto* untested = new UntestedEntity;
    owned.emplace_back(untested);
    dispatcher.AddWithNewHandle(untested);
    auto* sky = new SkyEntity;
    owned.emplace_back(sky);
    dispatcher.AddWithNewHandle(sky);

    EXPECT_NE(untested->visNode, nullptr);
    EXPECT_EQ(Depth(beyond), 3);
    EXPECT_EQ(scene.AlwaysDrawn().size(), 1u);

    scene.Collect(&camera, 0xFFFFFFFFu);
    EXPECT_EQ(beyond->tests, 0) << "a node beyond the far plane is skipped with its entities";
    EXPECT_EQ(front->tests, 1);
    EXPECT_EQ(hidden->tests, 1);
    ASSERT_EQ(scene.Visible().size(), 1u);

    EXPECT_EQ(scene.Render(&camera, 3), 1u);
    // The sky first, then the visible entities; the untested entity is never drawn.
    EXPECT_EQ(lines, (std::vector<std::string>{"sky 3", "front 3 8"}));
}

TEST_F(VisSceneTest, ANodeWhollyAboveTheViewIsStillSearched) {
    // Lowered far below the world's floor, the camera sees every node from beneath: the leaf
    // holding the box (x 0 to 128, z -384 to -256, y -100 to 100) and its parent lie wholly
    // above the top plane, yet inside the near, far, left and right planes.
    camera.position = {0.0f, -400.0f, -500.0f};
    camera.Update();
    BoxEntity* above = AddBox("above", {20.0f, 0.0f, -300.0f}, {5.0f, 5.0f, 5.0f});
    ASSERT_EQ(Depth(above), 3);
    for (const QuadtreeNode* node = above->visNode; node->parent->parent != nullptr; node = node->parent) {
        const Vec3 centre{(node->minX + node->maxX) * 0.5f, (node->minY + node->maxY) * 0.5f, (node->minZ + node->maxZ) * 0.5f};
        const Vec3 half{(node->maxX - node->minX) * 0.5f, (node->maxY - node->minY) * 0.5f, (node->maxZ - node->minZ) * 0.5f};
        ASSERT_FALSE(camera.IsBoxVisible(centre, half)) << "the node is not outside the view";
        ASSERT_GT(node->minY, camera.position.y) << "the node is not above the view";
    }
    EXPECT_FALSE(camera.IsBoxVisible(above->centre, above->half));

    scene.Collect(&camera, 0xFFFFFFFFu);
    EXPECT_EQ(above->tests, 1) << "only the near, far, left and right planes decide which nodes are searched";
    ASSERT_EQ(scene.Visible().size(), 1u);
    EXPECT_EQ(scene.Visible()[0], above);
}

TEST_F(VisSceneTest, RemovedAndDestroyedEntitiesLeaveTheSceneAndItsLists) {
    BoxEntity* box = AddBox("box", {0.0f, 0.0f, -300.0f}, {5.0f, 5.0f, 5.0f});
    auto* sky = new SkyEntity;
    dispatcher.AddWithNewHandle(sky);
    scene.Collect(&camera, 0xFFFFFFFFu);
    ASSERT_EQ(scene.Visible().size(), 1u);

    dispatcher.Remove(box);
    EXPECT_EQ(box->visScene, nullptr);
    EXPECT_EQ(box->visNode, nullptr);
    EXPECT_EQ(scene.Tree().Root()->count, 0u);
    EXPECT_TRUE(scene.Visible().empty());

    // Destroyed while still added: leaves the quadtree, the visible and the always-drawn lists.
    BoxEntity* doomed = AddBox("doomed", {0.0f, 0.0f, -300.0f}, {5.0f, 5.0f, 5.0f});
    scene.Collect(&camera, 0xFFFFFFFFu);
    ASSERT_EQ(scene.Visible().size(), 1u);
    for (auto& o : owned) {
        if (o.get() == doomed) o.reset();
    }
    delete sky;
    EXPECT_TRUE(scene.Visible().empty());
    EXPECT_TRUE(scene.AlwaysDrawn().empty());
    EXPECT_EQ(scene.Tree().Root()->count, 0u);
    lines.clear();
    scene.Render(&camera, 0);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
