// Changes made by message handlers while a test runs: they wait for the next flush, a geometry
// removed or destroyed during the test is reported no more, and the library never sees a change
// to a space it is walking (which would abort the process).
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "collision/CollisionFixture.h"

namespace {

// True when a journal line names the geometry as its first or last word.
bool Mentions(const Lines& lines, const std::string& name) {
    for (const std::string& line : lines) {
        const std::string first = line.substr(0, line.find(' '));
        const std::string last = line.substr(line.rfind(' ') + 1);
        if (first == name || last == name) return true;
    }
    return false;
}

}  // namespace

TEST_F(CollisionSpace, AGeometryRemovingItselfInItsContactHandlerIsReportedNoMore) {
    PhysicsBox* a = Box("A", 1, 1, {1, 1, 1}, {0, 0, 0});
    PhysicsBox* b = Box("B", 1, 1, {1, 1, 1}, {0, 1.9f, 0});  // face to face: several contacts
    Sphere("C", 1, 1, 1.0f, {1.8f, 0, 0});
    P("B").onContact = [&](ContactData&) { space.Remove(b); };
    a->Collide();
    EXPECT_EQ(journal.Count("B contact A"), 1);
    EXPECT_EQ(journal.Count("A contact B"), 1);  // A heard the first contact, then the pair ended
    EXPECT_GE(journal.Count("A contact C"), 1);
    EXPECT_GE(journal.Count("C contact A"), 1);
    Take();
    // Still in the space, disabled, waiting for the flush.
    EXPECT_TRUE(space.Contains(*b));
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_EQ(space.PendingFlags(*b), static_cast<uint32_t>(PhysicsSpace::kPendingRemove));
    EXPECT_EQ(b->GetCategoryBits(), 1u);

    a->Collide();
    EXPECT_FALSE(space.Contains(*b));
    EXPECT_EQ(space.PendingCount(), 0);
    EXPECT_FALSE(Mentions(Take(), "B"));
}

TEST_F(CollisionSpace, TheTestedGeometryRemovingItselfEndsItsReports) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    Sphere("C", 1, 1, 1.0f, {-1.5f, 0, 0});
    P("A").onCull = [&](CollisionData&) { space.Remove(a); };
    a->Collide();
    EXPECT_EQ(Take().size(), 1u);  // the one cull in which it removed itself
    space.FlushPending();
    EXPECT_FALSE(space.Contains(*a));
}

TEST_F(CollisionSpace, AGeometryRemovedByAnotherHandlerIsSilentForTheRestOfTheTest) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    PhysicsSphere* b = Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    PhysicsSphere* c = Sphere("C", 1, 1, 1.0f, {-1.5f, 0, 0});
    std::string removed;
    // At the first pair A hears of, it removes the geometry of the other pair.
    P("A").onCull = [&](CollisionData& d) {
        if (!removed.empty()) return;
        PhysicsGeometry* victim = d.other == b ? static_cast<PhysicsGeometry*>(c) : b;
        removed = journal.NameOf(victim);
        space.Remove(victim);
    };
    a->Collide();
    const Lines lines = Take();
    ASSERT_FALSE(removed.empty());
    EXPECT_FALSE(Mentions(lines, removed));
    EXPECT_EQ(lines.size(), 6u);  // the whole report of the surviving pair
}

TEST_F(CollisionSpace, AGeometryAddedDuringATestJoinsAtTheNextFlush) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    PhysicsSphere* d = Make<PhysicsSphere>("D", 1, 1, 1.0f);
    d->SetPosition({0, 1.5f, 0});
    P("B").onContact = [&](ContactData&) { space.Add(d); };
    a->Collide();
    EXPECT_FALSE(Mentions(Take(), "D"));
    EXPECT_FALSE(space.Contains(*d));
    EXPECT_EQ(space.PendingFlags(*d), static_cast<uint32_t>(PhysicsSpace::kPendingAdd));
    P("B").onContact = nullptr;

    a->Collide();
    EXPECT_TRUE(space.Contains(*d));
    EXPECT_EQ(journal.Count("D contact A"), 1);
}

TEST_F(CollisionSpace, AddingAndRemovingInOneTestLeavesOneEntryAppliedInOrder) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    PhysicsSphere* d = Make<PhysicsSphere>("D", 1, 1, 1.0f);
    P("B").onCull = [&](CollisionData&) {
        space.Add(d);
        space.Remove(d);
    };
    a->Collide();
    EXPECT_EQ(space.PendingCount(), 1);
    EXPECT_EQ(space.PendingFlags(*d),
              static_cast<uint32_t>(PhysicsSpace::kPendingAdd | PhysicsSpace::kPendingRemove));
    space.FlushPending();
    EXPECT_FALSE(space.Contains(*d));
    EXPECT_EQ(space.PendingCount(), 0);
}

TEST_F(CollisionSpace, GeometriesDestroyedInHandlersWaitForTheFlush) {
    struct Case {
        const char* killer;  // whose handler runs the destruction
        const char* victim;
        MessageId at;
    };
    const Case cases[] = {
        {"B", "B", zvContact},        // itself, in its own contact handler
        {"B", "A", zvCollisionCull},  // the geometry being tested
        {"A", "B", zvCollision},      // the other side of the pair
        {"C", "C", zvCollisionCull},  // a third geometry
    };
    for (const Case& c : cases) {
        PhysicsBox* a = Box("A", 1, 1, {1, 1, 1}, {0, 0, 0});
        Box("B", 1, 1, {1, 1, 1}, {0, 1.9f, 0});
        Sphere("C", 1, 1, 1.0f, {-1.8f, 0, 0});
        const std::string victim = c.victim;
        size_t killedAt = 0;
        bool done = false;
        auto kill = [&] {
            if (done) return;
            done = true;
            killedAt = journal.lines.size();
            Destroy(victim);
        };
        Probe& killer = P(c.killer);
        if (c.at == zvContact) killer.onContact = [&](ContactData&) { kill(); };
        if (c.at == zvCollisionCull) killer.onCull = [&](CollisionData&) { kill(); };
        if (c.at == zvCollision) killer.onCollision = [&](CollisionData&) { kill(); };
        a->Collide();
        ASSERT_TRUE(done) << c.killer << " " << c.victim;
        const Lines lines = Take();
        EXPECT_FALSE(Mentions(Lines(lines.begin() + killedAt, lines.end()), victim))
            << c.killer << " " << c.victim;
        EXPECT_EQ(space.PendingCount(), 1) << c.victim;
        EXPECT_EQ(space.Count(), 3);
        space.FlushPending();
        EXPECT_EQ(space.PendingCount(), 0);
        EXPECT_EQ(space.Count(), 2);
        geometries.clear();
    }
}

TEST_F(CollisionSpace, ChangesDuringATestWaitForTheFlushButAreSeenAtOnce) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    PhysicsBox* b = Box("B", 1, 1, {1, 1, 1}, {1.5f, 0, 0});
    PhysicsRay* r = Make<PhysicsRay>("R", 0, 0, 5.0f);
    r->Set({0, 0, -1}, {0, 0, 1});
    space.Add(r);
    const Quaternion turn{0, 0, 0.70710678f, 0.70710678f};
    P("B").onCull = [&](CollisionData&) {
        b->SetPosition({10, 0, 0});
        b->SetOrientation(turn);
        b->SetHalfExtents({2, 3, 4});
        b->SetCategoryBits(4);
        b->SetCollideBits(4);
        r->Set({1, 2, 3}, {0, 1, 0});
        r->SetLength(50.0f);
    };
    a->Collide();
    // Who is interested is settled when the pair starts: this pair is reported whole.
    Lines expected = {"A cull B", "B cull A", "A collision B", "B collision A", "A contact B", "B contact A"};
    EXPECT_EQ(Take(), expected);

    // The getters answer with the new values; the library still has the old ones.
    EXPECT_FLOAT_EQ(b->GetPosition().x, 10.0f);
    Vec3 half;
    b->GetHalfExtents(half);
    EXPECT_FLOAT_EQ(half.z, 4.0f);
    Quaternion q;
    b->GetOrientation(q);
    EXPECT_NEAR(q.z, turn.z, 1e-5f);
    Vec3 origin, direction;
    r->Get(origin, direction);
    EXPECT_FLOAT_EQ(origin.y, 2.0f);
    EXPECT_FLOAT_EQ(direction.y, 1.0f);
    EXPECT_FLOAT_EQ(r->GetLength(), 50.0f);
    EXPECT_DOUBLE_EQ(dGeomGetPosition(b->Geom())[0], 1.5);
    EXPECT_EQ(dGeomGetCategoryBits(b->Geom()), 1u);
    EXPECT_DOUBLE_EQ(dGeomRayGetLength(r->Geom()), 5.0);
    EXPECT_EQ(space.PendingFlags(*b), static_cast<uint32_t>(PhysicsSpace::kPendingUpdate));

    // A change made after the test and before the flush is not undone by the flush.
    b->SetPosition({20, 0, 0});
    EXPECT_DOUBLE_EQ(dGeomGetPosition(b->Geom())[0], 20.0);
    space.FlushPending();
    EXPECT_DOUBLE_EQ(dGeomGetPosition(b->Geom())[0], 20.0);
    dVector3 lengths;
    dGeomBoxGetLengths(b->Geom(), lengths);
    EXPECT_DOUBLE_EQ(lengths[2], 8.0);
    EXPECT_EQ(dGeomGetCategoryBits(b->Geom()), 4u);
    EXPECT_EQ(dGeomGetCollideBits(b->Geom()), 4u);
    EXPECT_NEAR(dGeomGetRotation(b->Geom())[4], 1.0, 1e-6);  // x axis turned onto y
    dVector3 libraryOrigin, libraryDirection;
    dGeomRayGet(r->Geom(), libraryOrigin, libraryDirection);
    EXPECT_DOUBLE_EQ(libraryOrigin[2], 3.0);
    EXPECT_DOUBLE_EQ(libraryDirection[1], 1.0);
    EXPECT_DOUBLE_EQ(dGeomRayGetLength(r->Geom()), 50.0);
}

TEST_F(CollisionSpace, AGeometryDestroyedBeforeItsPendingAddIsFlushedIsForgotten) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    PhysicsSphere* d = Make<PhysicsSphere>("D", 1, 1, 1.0f);
    P("B").onCull = [&](CollisionData&) { space.Add(d); };
    a->Collide();
    EXPECT_EQ(space.PendingCount(), 1);
    Destroy("D");
    EXPECT_EQ(space.PendingCount(), 0);
    P("B").onCull = nullptr;
    a->Collide();
    EXPECT_EQ(journal.Count("A contact B"), 2);
}

TEST_F(CollisionSpace, AMeshDestroyedByItsOwnTriangleHandlerStaysUsableUntilTheFlush) {
    PhysicsTriMesh* mesh = Make<PhysicsTriMesh>("M", 1, 0);
    mesh->Vertices() = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    mesh->Triangles() = {{{0, 2, 1}, 0}, {{0, 3, 2}, 1}};
    mesh->Build();
    space.Add(mesh);
    PhysicsSphere* s = Sphere("S", 8, 1, 1.0f, {0, 0.5f, 0});  // touches both triangles
    P("M").onTriangle = [&](TriangleContactData&) { Destroy("M"); };
    s->Collide();
    Lines expected = {"S cull M", "M triangle 0 S"};
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(space.PendingCount(), 1);
    s->Collide();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(space.PendingCount(), 0);
}

TEST_F(CollisionSpace, ATestAskedForDuringATestIsRefused) {
    zvtest::LogCapture log;
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    PhysicsSphere* b = Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    P("B").onCull = [&](CollisionData&) { b->Collide(); };
    a->Collide();
    Lines expected = {"A cull B", "B cull A", "A collision B", "B collision A", "A contact B", "B contact A"};
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("during a test"));
}
