/*
 * Runs the collision space through the CollisionSpace fixture, which makes geometries with
 * category and collide bits and a Probe owner per name. Each probe writes journal lines that
 * Take() returns. A tested geometry's Collide() reports each pair in a fixed order: cull, then
 * collision, then contacts, each told to both sides in turn. Handlers steer that order by clearing
 * accept, passOn or continueOn. Triangle meshes add a per-triangle report with the triangle's own
 * owner, and one pair delivers at most kMaxContacts contacts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision/CollisionFixture.h"

// Sphere radius 1 at the origin against a box of half extent 1 centred at x = 1.5: the box face is
// at x = 0.5 and the sphere reaches x = 1, so depth is 1 − 0.5 = 0.5 and the contact lies between
// 0.5 and 1.
TEST_F(CollisionSpace, SphereAgainstBoxReportsCullCollisionAndContactsToBothSides) {
    // A has category 1 and collide 2, B has category 2 and collide 1, so each side's collide bits
    // meet the other's category and both sides hear.
    PhysicsSphere* a = Sphere("A", 1, 2, 1.0f, {0, 0, 0});
    PhysicsBox* b = Box("B", 2, 1, {1, 1, 1}, {1.5f, 0, 0});
    a->Collide();
    Lines expected = {"A cull B", "B cull A", "A collision B", "B collision A", "A contact B", "B contact A"};
    EXPECT_EQ(Take(), expected);
    EXPECT_FALSE(P("A").badSizeOrExtra);
    EXPECT_FALSE(P("B").badSizeOrExtra);

    ASSERT_EQ(P("A").contacts.size(), 1u);
    const ContactData& ca = P("A").contacts[0];
    EXPECT_EQ(ca.self, a);
    EXPECT_EQ(ca.other, b);
    // No body is attached here, so only the part owners, the probes registered under each name,
    // are filled in.
    EXPECT_EQ(ca.selfBodyOwner, nullptr);
    EXPECT_EQ(ca.otherBodyOwner, nullptr);
    EXPECT_EQ(ca.selfPartOwner, &P("A"));
    EXPECT_EQ(ca.otherPartOwner, &P("B"));
    EXPECT_NEAR(ca.position.x, 0.75f, 0.26f);
    EXPECT_NEAR(ca.depth, 0.5f, 1e-5f);
    // Both flags arrive set; the contact-loop test below shows what clearing them changes.
    EXPECT_EQ(ca.passOn, 1);
    EXPECT_EQ(ca.continueOn, 1);
    const ContactData& cb = P("B").contacts[0];
    EXPECT_EQ(cb.self, b);
    EXPECT_EQ(cb.other, a);
    EXPECT_EQ(cb.selfPartOwner, &P("B"));
    EXPECT_EQ(cb.otherPartOwner, &P("A"));
    // The library's normal for its first geom, negated for the second.
    EXPECT_NEAR(std::fabs(ca.normal.x), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(cb.normal.x, -ca.normal.x);
    EXPECT_FLOAT_EQ(cb.position.x, ca.position.x);

    // Apart: nothing.
    b->SetPosition({5, 0, 0});
    a->Collide();
    EXPECT_TRUE(Take().empty());
}

TEST_F(CollisionSpace, CategoryAndCollideBitsDecideWhoHears) {
    struct Case {
        uint32_t catA, colA, catB, colB;
        Lines expected;
    };
    // A side hears when its collide bits meet the other's category: in the second case A's collide
    // 2 meets B's category 2, but B's collide 0 meets nothing, so only A's lines appear.
    const Case cases[] = {
        {1, 1, 2, 2, {}},  // neither side's collide bits meet the other's category
        {1, 2, 2, 0, {"A cull B", "A collision B", "A contact B"}},
        {1, 0, 2, 1, {"B cull A", "B collision A", "B contact A"}},
        {3,
         3,
         3,
         3,
         {"A cull B", "B cull A", "A collision B", "B collision A", "A contact B", "B contact A"}},
    };
    for (const Case& c : cases) {
        PhysicsSphere* a = Sphere("A", c.catA, c.colA, 1.0f, {0, 0, 0});
        Sphere("B", c.catB, c.colB, 1.0f, {1.5f, 0, 0});
        a->Collide();
        EXPECT_EQ(Take(), c.expected) << c.catA << " " << c.colA << " " << c.catB << " " << c.colB;
        // Both are destroyed so the next case can create A and B again under the same names.
        Destroy("A");
        Destroy("B");
    }
}

// A disabled B is skipped when A is tested, yet B tested itself gets a full report, with B, the
// tested side, speaking first at each stage.
TEST_F(CollisionSpace, ADisabledGeometryIsNoCandidateButCanBeTested) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    PhysicsSphere* b = Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    b->Disable();
    a->Collide();
    EXPECT_TRUE(Take().empty());
    b->Collide();
    Lines expected = {"B cull A", "A cull B", "B collision A", "A collision B", "B contact A", "A contact B"};
    EXPECT_EQ(Take(), expected);
}

// Without an owner A is still tested against B; only B's lines appear.
TEST_F(CollisionSpace, AGeometryWithoutOwnerIsTestedButNeverTold) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    a->SetOwner(nullptr);
    a->Collide();
    Lines expected = {"B cull A", "B collision A", "B contact A"};
    EXPECT_EQ(Take(), expected);
}

// Clearing accept ends the pair right after the refuser's own line; for example, B refusing at
// collision leaves both culls and both collisions but no contacts.
TEST_F(CollisionSpace, RefusingACullOrACollisionStopsThePair) {
    struct Case {
        const char* refuser;
        bool atCull;
        Lines expected;
    };
    const Case cases[] = {
        {"A", true, {"A cull B"}},
        {"B", true, {"A cull B", "B cull A"}},
        {"A", false, {"A cull B", "B cull A", "A collision B"}},
        {"B", false, {"A cull B", "B cull A", "A collision B", "B collision A"}},
    };
    for (const Case& c : cases) {
        PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
        Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
        auto refuse = [](CollisionData& d) { d.accept = 0; };
        if (c.atCull) {
            P(c.refuser).onCull = refuse;
        } else {
            P(c.refuser).onCollision = refuse;
        }
        a->Collide();
        EXPECT_EQ(Take(), c.expected) << c.refuser << " " << c.atCull;
        Destroy("A");
        Destroy("B");
    }
}

// B's order 10 is below A's, so B hears each contact first even though A is the tested geometry.
TEST_F(CollisionSpace, TheSmallerContactOrderHearsEachContactFirst) {
    PhysicsSphere* a = Sphere("A", 1, 1, 1.0f, {0, 0, 0});
    PhysicsSphere* b = Sphere("B", 1, 1, 1.0f, {1.5f, 0, 0});
    b->SetContactOrder(10);
    a->Collide();
    Lines expected = {"A cull B", "B cull A", "A collision B", "B collision A", "B contact A", "A contact B"};
    EXPECT_EQ(Take(), expected);
    // Equal bytes: the library's first geom, the tested one, hears first.
    b->SetContactOrder(128);
    b->Collide();
    expected = {"B cull A", "A cull B", "B collision A", "A collision B", "B contact A", "A contact B"};
    EXPECT_EQ(Take(), expected);
}

TEST_F(CollisionSpace, PassOnAndContinueFlagsSteerTheContactLoop) {
    // Two boxes resting face to face touch in several points.
    struct Case {
        const char* name;
        bool firstSide;  // which side's handler clears the flags
        uint8_t passOn, continueOn;
        bool secondHearsAll, stopsAfterFirstContact;
    };
    // A is the tested side and hears each contact first. Clearing passOn keeps the contact from
    // the other side. Clearing continueOn ends the loop after the first contact. When the second
    // side clears them, the first side has already heard that contact.
    const Case cases[] = {
        {"first keeps both", true, 1, 1, true, false},   {"first clears pass-on", true, 0, 1, false, false},
        {"first clears both", true, 0, 0, false, true},  {"second clears pass-on", false, 0, 1, true, false},
        {"second clears both", false, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        PhysicsBox* a = Box("A", 1, 1, {1, 1, 1}, {0, 0, 0});
        Box("B", 1, 1, {1, 1, 1}, {0, 1.9f, 0});
        Probe& handler = P(c.firstSide ? "A" : "B");
        // The lambda keeps a reference to the current case, which stays alive for the whole
        // Collide call.
        handler.onContact = [&c](ContactData& d) {
            d.passOn = c.passOn;
            d.continueOn = c.continueOn;
        };
        a->Collide();
        const int contactsA = journal.Count("A contact B");
        const int contactsB = journal.Count("B contact A");
        Take();
        // When the loop stops after one contact, B hears it only if A let it pass; otherwise B
        // hears exactly as many contacts as A, or none.
        if (c.stopsAfterFirstContact) {
            EXPECT_EQ(contactsA, 1) << c.name;
            EXPECT_EQ(contactsB, c.secondHearsAll ? 1 : 0) << c.name;
        } else {
            EXPECT_GT(contactsA, 1) << c.name;
            EXPECT_EQ(contactsB, c.secondHearsAll ? contactsA : 0) << c.name;
        }
        Destroy("A");
        Destroy("B");
    }
}

TEST_F(CollisionSpace, RayAgainstTriangleMeshNamesTheTriangleAndItsOwner) {
    Probe houseA(&journal), houseB(&journal);
    OwnedMesh* mesh = SplitFloor(&houseA, &houseB);
    PhysicsRay* ray = Make<PhysicsRay>("R", 8, 1, 100.0f);
    // From y = 10 heading down, the ray meets the floor at (−2, 0, 3) after 10 units, which the
    // test expects as the contact depth.
    ray->Set({-2, 10, 3}, {0, -1, 0});  // above triangle 1 (0, 3, 2)
    space.Add(ray);
    ray->Collide();
    // The triangle report comes between cull and collision. The contact's other part owner is the
    // triangle's owner, not the mesh probe.
    Lines expected = {"R cull M", "M triangle 1 R", "R collision M", "R contact M"};
    EXPECT_EQ(Take(), expected);
    ASSERT_EQ(P("M").triangles.size(), 1u);
    const TriangleContactData& t = P("M").triangles[0];
    EXPECT_EQ(t.mesh, mesh);
    EXPECT_EQ(t.other, ray);
    EXPECT_EQ(t.triangle, 1u);
    EXPECT_EQ(t.accept, 1);
    EXPECT_EQ(mesh->GetOwner(t.triangle), &houseB);
    ASSERT_EQ(P("R").contacts.size(), 1u);
    const ContactData& c = P("R").contacts[0];
    EXPECT_EQ(c.other, mesh);
    EXPECT_EQ(c.selfPartOwner, &P("R"));
    EXPECT_EQ(c.otherPartOwner, &houseB);
    EXPECT_NEAR(c.position.x, -2.0f, 1e-4f);
    EXPECT_NEAR(c.position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(c.depth, 10.0f, 1e-4f);
    EXPECT_FALSE(P("M").badSizeOrExtra);
}

TEST_F(CollisionSpace, RefusingATriangleSuppressesOnlyThatTriangle) {
    Probe houseA(&journal), houseB(&journal);
    SplitFloor(&houseA, &houseB);
    // A sphere on the shared diagonal touches both triangles.
    PhysicsSphere* s = Sphere("S", 8, 1, 1.0f, {0, 0.5f, 0});
    // The handler reads refused by reference, so reassigning it between runs changes which
    // triangles are refused.
    std::vector<uint32_t> refused;
    P("M").onTriangle = [&refused](TriangleContactData& t) {
        if (std::find(refused.begin(), refused.end(), t.triangle) != refused.end()) t.accept = 0;
    };
    s->Collide();
    EXPECT_EQ(journal.Count("M triangle 0 S"), 1);
    EXPECT_EQ(journal.Count("M triangle 1 S"), 1);
    EXPECT_GE(journal.Count("S contact M"), 1);
    Take();

    refused = {1};
    // Clearing the probe's contacts keeps the check to this run's contacts.
    P("S").contacts.clear();
    s->Collide();
    ASSERT_FALSE(P("S").contacts.empty());
    // With triangle 1 refused, every contact left comes from triangle 0, whose owner is houseA.
    for (const ContactData& c : P("S").contacts) EXPECT_EQ(c.otherPartOwner, &houseA);
    Take();

    refused = {0, 1};
    s->Collide();
    // With both triangles refused, the triangle reports still appear, but no collision or contact
    // lines follow.
    Lines expected = {"S cull M", "M triangle 0 S", "M triangle 1 S"};
    EXPECT_EQ(Take(), expected);
}

TEST_F(CollisionSpace, AtMost1024ContactsOfOnePairAreDelivered) {
    // A box lying on a fine grid touches far more than 1024 triangles.
    PhysicsTriMesh* mesh = Make<PhysicsTriMesh>("M", 1, 0);
    // 61 × 61 vertices make 60 × 60 cells and 7200 triangles; the box's 50 × 50 footprint at depth
    // 0.5 overlaps about 5000 of them.
    const int n = 60;
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) mesh->Vertices().push_back({x - n / 2.0f, 0, z - n / 2.0f});
    }
    for (uint32_t z = 0; z < n; ++z) {
        for (uint32_t x = 0; x < n; ++x) {
            // Vertex (x, z) has index z·61 + x; each cell splits into two triangles along the same
            // diagonal.
            const uint32_t i = z * (n + 1) + x;
            mesh->Triangles().push_back({{i, i + n + 1, i + 1}, 0});
            mesh->Triangles().push_back({{i + 1, i + n + 1, i + n + 2}, 0});
        }
    }
    mesh->Build();
    space.Add(mesh);
    PhysicsBox* box = Box("B", 8, 1, {25, 1, 25}, {0, 0.5f, 0});
    box->Collide();
    // Triangle reports are not capped, but delivered contacts stop at kMaxContacts.
    EXPECT_EQ(journal.Count("B contact M"), PhysicsSpace::kMaxContacts);
    EXPECT_GT(P("M").triangles.size(), static_cast<size_t>(PhysicsSpace::kMaxContacts));
}
