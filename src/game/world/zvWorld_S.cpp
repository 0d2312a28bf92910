/*
 * Keeps the server's collision view of the world: one triangle mesh made from the file, the
 * buildings that own some of its triangles and the mission helpers. Load builds and announces the
 * mesh, gives every triangle a null owner (terrain), then creates buildings that claim their
 * triangle ranges. Each update collides the mesh. General contacts damage the touching body, and
 * triangle contacts go to the triangle's building or follow the terrain rule. World and buildings
 * point at each other; whichever goes first unlinks the other.
 */
#include "game/world/zvWorld_S.h"

#include <algorithm>

#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/GameMessages.h"
#include "game/rules/DamageRules.h"
#include "game/world/zvBuilding_S.h"

namespace {
// Damage grows with penetration: a contact 5 units deep deals 0.5.
constexpr float kContactDamagePerDepth = 0.1f;
}

const EntityClassInfo& zvWorld_S::Info() {
    static EntityClassInfo info{"zvWorld_S", MessageIdFromName("zvWorld")};
    return info;
}

zvWorld_S::zvWorld_S() {
    RegisterHandler<&zvWorld_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvWorld_S::OnContact>(zvContact);
    RegisterHandler<&zvWorld_S::OnTriangleContact>(zvTriangleContact);
}

zvWorld_S::~zvWorld_S() { DestroyBuildings(); }

// The dispatcher deletes them at its next DeletePending (at once when it is gone already).
void zvWorld_S::DestroyBuildings() {
    std::vector<zvBuilding_S*> buildings;
    // The list is emptied before any building is destroyed, and each building's world is cleared
    // first, so no building calls back into this world while it goes.
    buildings.swap(buildings_);
    for (zvBuilding_S* building : buildings) {
        building->SetWorld(nullptr);
        if (mesh_) mesh_->Unlink(building);
        building->Destroy();
    }
}

void zvWorld_S::ForgetBuilding(zvBuilding_S* building) {
    // Unlinking turns the building's triangles back into terrain; a building that is not listed
    // leaves the list unchanged.
    if (mesh_) mesh_->Unlink(building);
    auto it = std::find(buildings_.begin(), buildings_.end(), building);
    if (it != buildings_.end()) buildings_.erase(it);
}

bool zvWorld_S::Load(const SharedName& fileName, MessageReceiver* game) {
    if (mesh_) {
        ConsoleHub::Error(EngineLog(), "%s: the world is already loaded", fileName.CStr());
        return false;
    }
    WorldFile file;
    // Only collision data, objects and helpers are needed here, so render data is skipped.
    if (!ReadWorldFile(fileName, file, WorldReadMode::SkipRenderData)) return false;

    mesh_ = std::make_unique<WorldCollisionMesh>();
    mesh_->SetOwner(this);
    mesh_->Vertices() = std::move(file.vertices);
    std::vector<MeshTriangle>& triangles = mesh_->Triangles();
    triangles.resize(file.triangles.size());
    for (size_t i = 0; i < file.triangles.size(); ++i) {
        const WorldTriangle& t = file.triangles[i];
        // The triangle's extra value is kept beside its three vertex indices.
        triangles[i] = {{static_cast<uint32_t>(t.vertices[0]), static_cast<uint32_t>(t.vertices[1]),
                         static_cast<uint32_t>(t.vertices[2])},
                        static_cast<uint32_t>(t.extra)};
    }
    // The mesh is built and given its bits before the game hears of it.
    mesh_->Build();
    mesh_->SetCategoryBits(kMeshCategory);
    mesh_->SetCollideBits(kMeshCollide);
    if (game) {
        GeometryData add{mesh_.get()};
        game->HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
    }
    // One owner slot per triangle, all null (terrain); CreateBuildings writes into these slots, so
    // this must come first.
    mesh_->OwnerTable().assign(triangles.size(), nullptr);

    CreateBuildings(file);
    helpers_ = std::move(file.helpers);
    return true;
}

void zvWorld_S::CreateBuildings(const WorldFile& file) {
    EntityDispatcher* dispatcher = Owner();
    // Without a dispatcher no building is made and the first handle stays 0, although the mesh is
    // already in place.
    if (!dispatcher) {
        ConsoleHub::Error(EngineLog(), "zvWorld_S: no dispatcher, the world's buildings are not created");
        return;
    }
    // Taken before the loop, so it is recorded even when no building follows; the buildings then
    // take handles one after another.
    firstBuildingHandle_ = dispatcher->NextHandle();
    for (const WorldObjectRecord& object : file.objects) {
        const WorldObjectClass kind = ClassifyWorldObject(object.name);
        if (kind.kind == WorldObjectKind::Scenery) continue;

        const WorldBox& box = file.meshes[static_cast<size_t>(object.mesh)].box;
        // The centre is the mesh box centre rotated by the object's rotation and moved to its
        // position; the object's scale is not used.
        const Vec3 offset = Matrix4::FromQuaternion(object.rotation).RotateVector(box.centre);
        const Vec3 centre = Vec3::Add(object.position, offset);
        const float strength = static_cast<float>(kind.strength);
        auto* building =
            new zvBuilding_S(centre, box.halfExtents, strength, 2u * static_cast<uint32_t>(kind.strength));
        building->SetHidden(kind.containsNovis);
        building->SetWorld(this);
        buildings_.push_back(building);

        std::vector<MessageReceiver*>& owners = mesh_->OwnerTable();
        const size_t end =
            static_cast<size_t>(object.firstTriangle) + static_cast<size_t>(object.triangleCount);
        // Triangles firstTriangle up to firstTriangle + triangleCount - 1 belong to the building:
        // first 10 and count 4 claim 10 to 13.
        for (size_t t = static_cast<size_t>(object.firstTriangle); t < end; ++t) owners[t] = building;

        dispatcher->AddWithNewHandle(building);
    }
}

int zvWorld_S::FindMissionHelper(const SharedName& prefix, SharedName& name, Vec3& position, Vec3& aim,
                                 Vec3& direction, int startIndex) const {
    if (startIndex < 0) return -1;
    // The helper names are matched against the upper-cased prefix.
    SharedName upper = prefix.Copy();
    upper.ToUpper();
    for (size_t i = static_cast<size_t>(startIndex); i < helpers_.size(); ++i) {
        const MissionHelper& helper = helpers_[i];
        if (!helper.name.StartsWith(upper)) continue;
        name = helper.name.MidToEnd(upper.Length());
        position = helper.position;
        aim = helper.aim;
        // The direction points from the aim towards the position.
        direction = Vec3::Sub(helper.position, helper.aim);
        if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) {
            direction = {0.0f, 0.0f, 1.0f};
        } else {
            direction.Normalise();
        }
        // Returning i + 1 lets the caller pass the result back as the next start: with matches at
        // 3 and 7, a search from 0 returns 4, and from 4 returns 8.
        return static_cast<int>(i) + 1;
    }
    if (startIndex == 0) {
        ConsoleHub::Error(EngineLog(), "Cannot find missionhelper %s. Crash might result.", prefix.CStr());
        name = prefix;
        position = {0.0f, 0.0f, 0.0f};
        aim = {0.0f, 0.0f, 0.0f};
        direction = {0.0f, 0.0f, 1.0f};
    }
    return -1;
}

uint32_t zvWorld_S::OnUpdate(float*) {
    // Without a mesh an update does nothing.
    if (mesh_) mesh_->Collide();
    return 1;
}

uint32_t zvWorld_S::OnContact(ContactData* contact) {
    // Only a contact whose other part has an owner causes damage; the contact is passed on either
    // way.
    if (MessageReceiver* touched = contact->otherPartOwner) {
        DamageInfo damage{kContactDamagePerDepth * contact->depth, static_cast<int32_t>(kDamageWorldContact),
                          touched->Handle()};
        touched->HandleMessage(zvDamage, &damage, sizeof(damage), 0);
    }
    contact->passOn = 1;
    return 1;
}

uint32_t zvWorld_S::OnTriangleContact(TriangleContactData* contact, uint32_t size) {
    if (MessageReceiver* building = mesh_ ? mesh_->TriangleOwner(contact->triangle) : nullptr) {
        building->HandleMessage(zvTriangleContact, contact, size, 0);
    } else {
        // Terrain accepts the contact unless the other geometry's category has bit 0x10: category
        // 0x12 is refused, 0x02 is accepted.
        contact->accept = (contact->other->GetCategoryBits() & kPassesTerrain) != 0 ? 0 : 1;
    }
    return 1;
}
