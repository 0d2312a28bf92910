// Scenes for the collision tests. Probe is a small entity that owns geometries, writes every
// collision message it receives into a shared journal ("A cull B", "A collision B",
// "A contact B", "M triangle 1 R") and can run an action on each message before the space reads
// the payload back. The fixture builds named geometries in one space, each owned by its probe.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collision/PhysicsGeometry.h"
#include "collision/PhysicsSpace.h"
#include "collision/PhysicsTriMesh.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"

struct CollisionJournal {
    std::vector<std::string> lines;
    std::map<const PhysicsGeometry*, std::string> names;

    std::string NameOf(const PhysicsGeometry* g) const {
        auto it = names.find(g);
        return it == names.end() ? "?" : it->second;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : lines) n += l == line ? 1 : 0;
        return n;
    }
};

class Probe : public Receiver<Probe> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvProbe_S", MessageIdFromName("zvProbe")};
        return info;
    }
    explicit Probe(CollisionJournal* journal) : journal(journal) {
        RegisterHandler<&Probe::OnCollisionCull>(zvCollisionCull);
        RegisterHandler<&Probe::OnCollision>(zvCollision);
        RegisterHandler<&Probe::OnContact>(zvContact);
        RegisterHandler<&Probe::OnTriangleContact>(zvTriangleContact);
    }

    uint32_t OnCollisionCull(CollisionData* data, uint32_t size, uint32_t extra) {
        Note(data->self, " cull ", data->other, size, sizeof(CollisionData), extra);
        if (onCull) onCull(*data);
        return 1;
    }
    uint32_t OnCollision(CollisionData* data, uint32_t size, uint32_t extra) {
        Note(data->self, " collision ", data->other, size, sizeof(CollisionData), extra);
        if (onCollision) onCollision(*data);
        return 1;
    }
    uint32_t OnContact(ContactData* data, uint32_t size, uint32_t extra) {
        Note(data->self, " contact ", data->other, size, sizeof(ContactData), extra);
        contacts.push_back(*data);
        if (onContact) onContact(*data);
        return 1;
    }
    uint32_t OnTriangleContact(TriangleContactData* data, uint32_t size, uint32_t extra) {
        Note(data->mesh, " triangle " + std::to_string(data->triangle) + " ", data->other, size,
             sizeof(TriangleContactData), extra);
        triangles.push_back(*data);
        if (onTriangle) onTriangle(*data);
        return 1;
    }

    CollisionJournal* journal;
    std::vector<ContactData> contacts;
    std::vector<TriangleContactData> triangles;
    std::function<void(CollisionData&)> onCull;
    std::function<void(CollisionData&)> onCollision;
    std::function<void(ContactData&)> onContact;
    std::function<void(TriangleContactData&)> onTriangle;
    bool badSizeOrExtra = false;

private:
    void Note(const PhysicsGeometry* self, const std::string& what, const PhysicsGeometry* other,
              uint32_t size, size_t expected, uint32_t extra) {
        journal->lines.push_back(journal->NameOf(self) + what + journal->NameOf(other));
        if (size != expected || extra != 0) badSizeOrExtra = true;
    }
};

using Lines = std::vector<std::string>;

// A triangle mesh whose triangles belong to different receivers, as the world's collision mesh
// maps its triangles to buildings: the triangle's part word indexes the owner table.
class OwnedMesh : public PhysicsTriMesh {
public:
    MessageReceiver* GetOwner(uint32_t part) const override {
        if (part >= Triangles().size()) return Owner();
        const uint32_t slot = Triangles()[part].part;
        return slot < partOwners.size() ? partOwners[slot] : nullptr;
    }
    std::vector<MessageReceiver*> partOwners;
};

class CollisionSpace : public ::testing::Test {
protected:
    // Each geometry gets its own probe as owner and a name in the journal.
    template <typename G, typename... Args>
    G* Make(const std::string& name, uint32_t category, uint32_t collide, Args&&... args) {
        auto geometry = std::make_unique<G>(std::forward<Args>(args)...);
        auto probe = std::make_unique<Probe>(&journal);
        geometry->SetOwner(probe.get());
        geometry->SetCategoryBits(category);
        geometry->SetCollideBits(collide);
        journal.names[geometry.get()] = name;
        G* raw = geometry.get();
        probes[name] = std::move(probe);
        geometries[name] = std::move(geometry);
        return raw;
    }
    PhysicsSphere* Sphere(const std::string& name, uint32_t category, uint32_t collide, float radius,
                          Vec3 at) {
        PhysicsSphere* s = Make<PhysicsSphere>(name, category, collide, radius);
        s->SetPosition(at);
        space.Add(s);
        return s;
    }
    PhysicsBox* Box(const std::string& name, uint32_t category, uint32_t collide, Vec3 half, Vec3 at) {
        PhysicsBox* b = Make<PhysicsBox>(name, category, collide, half);
        b->SetPosition(at);
        space.Add(b);
        return b;
    }
    // Mesh "M" in the space: a 10 by 10 floor at y = 0 cut along its diagonal into triangle 0
    // (0, 2, 1), owned by `first`, and triangle 1 (0, 3, 2), owned by `second`.
    OwnedMesh* SplitFloor(MessageReceiver* first, MessageReceiver* second) {
        OwnedMesh* mesh = Make<OwnedMesh>("M", 1, 0);
        mesh->partOwners = {first, second};
        mesh->Vertices() = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        mesh->Triangles() = {{{0, 2, 1}, 0}, {{0, 3, 2}, 1}};
        mesh->Build();
        space.Add(mesh);
        return mesh;
    }
    Probe& P(const std::string& name) { return *probes.at(name); }
    void Destroy(const std::string& name) { geometries.erase(name); }
    Lines Take() {
        Lines out;
        out.swap(journal.lines);
        return out;
    }

    CollisionJournal journal;
    PhysicsSpace space;
    std::map<std::string, std::unique_ptr<Probe>> probes;
    std::map<std::string, std::unique_ptr<PhysicsGeometry>> geometries;
};
