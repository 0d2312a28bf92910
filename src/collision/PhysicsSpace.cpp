/*
 * Tests one geometry against a simple library space and turns each overlapping pair into messages
 * to the owners, while changes asked for during a test wait in a pending list. Collide flushes,
 * raises colliding_, records tested_ and calls dSpaceCollide2, which calls Near for each candidate
 * pair. Near sends the cull messages, then ContactStep runs dCollide and sends the collision and
 * per-contact messages. After each message PairAlive is checked again, because handlers may
 * remove, destroy or re-wrap geometries. Add, Remove and Dispose act at once or record flags
 * through Entry. The static Spaces list lets any geometry find the test that locks it.
 */
#include "collision/PhysicsSpace.h"

#include <algorithm>
#include <cassert>

#include "collision/OdeBridge.h"
#include "core/Log.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"

namespace {

dGeomID AsGeom(dSpaceID space) {
    // A library space is also a geom, so it can be passed to the geom calls and carry user data.
    return reinterpret_cast<dGeomID>(space);
}

}  // namespace

std::vector<PhysicsSpace*>& PhysicsSpace::Spaces() {
    // Never destroyed, so that geometries destroyed at exit can still ask.
    static auto* spaces = new std::vector<PhysicsSpace*>();
    return *spaces;
}

// The contact buffer is allocated once, zero-filled, and reused for every pair; this is why only
// one test per space may run.
PhysicsSpace::PhysicsSpace() : contacts_(new dContact[kMaxContacts]()) {
    Spaces().push_back(this);
    CreateSpace();
}

PhysicsSpace::~PhysicsSpace() {
    assert(colliding_ == 0 && "a collision space destroyed during its own test");
    // The flush applies what it can. clear then drops any entry that the flush held back, together
    // with its keep object.
    FlushPending();
    pending_.clear();
    // Geometries still in the space leave it; they belong to their entities.
    dSpaceDestroy(space_);
    auto& spaces = Spaces();
    spaces.erase(std::remove(spaces.begin(), spaces.end(), this), spaces.end());
}

void PhysicsSpace::CreateSpace() {
    space_ = dSimpleSpaceCreate(nullptr);
    // A cleanup mode of 0 means destroying the space leaves the member geoms alive.
    dSpaceSetCleanup(space_, 0);
    // The data is set so that WrapperOf on this space, when it is nested in another, finds this
    // PhysicsSpace.
    dGeomSetData(AsGeom(space_), static_cast<PhysicsGeometry*>(this));
}

PhysicsSpace::Pending& PhysicsSpace::Entry(dGeomID geom) {
    // This is a linear search keeping at most one entry per geom, so flags from repeated calls
    // merge.
    for (Pending& entry : pending_) {
        if (entry.geom == geom) return entry;
    }
    pending_.push_back(Pending{0, geom, nullptr});
    return pending_.back();
}

uint32_t PhysicsSpace::FlagsOf(dGeomID geom) const {
    for (const Pending& entry : pending_) {
        if (entry.geom == geom) return entry.flags;
    }
    return 0;
}

uint32_t PhysicsSpace::PendingFlags(const PhysicsGeometry& geometry) const {
    return geometry.geom_ != nullptr ? FlagsOf(geometry.geom_) : 0;
}

bool PhysicsSpace::Contains(const PhysicsGeometry& geometry) const {
    return geometry.geom_ != nullptr && dGeomGetSpace(geometry.geom_) == space_;
}

int PhysicsSpace::Count() const {
    return dSpaceGetNumGeoms(space_);
}

void PhysicsSpace::Forget(dGeomID geom) {
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [geom](const Pending& e) { return e.geom == geom; }),
        pending_.end());
}

void PhysicsSpace::Insert(dGeomID geom) {
    dSpaceID holder = dGeomGetSpace(geom);
    // The geom is already here, so the call does nothing. A geom can sit in at most one library
    // space.
    if (holder == space_) return;
    if (holder != nullptr) {
        ConsoleHub::Error(EngineLog(), "Collision space: a geometry already in another space was not added");
        return;
    }
    dSpaceAdd(space_, geom);
}

void PhysicsSpace::Detach(dGeomID geom) {
    if (dGeomGetSpace(geom) == space_) dSpaceRemove(space_, geom);
}

void PhysicsSpace::Add(PhysicsGeometry* geometry) {
    if (geometry == nullptr || geometry->geom_ == nullptr) return;
    if (colliding_ > 0) {
        Entry(geometry->geom_).flags |= kPendingAdd;
        return;
    }
    // Changes recorded earlier land before this insertion.
    FlushPending();
    Insert(geometry->geom_);
    // Re-sending the bits through the setters applies any kept changes and writes the cached bits
    // to the library.
    geometry->SetCategoryBits(geometry->categoryBits_);
    geometry->SetCollideBits(geometry->collideBits_);
}

void PhysicsSpace::Remove(PhysicsGeometry* geometry) {
    if (geometry == nullptr || geometry->geom_ == nullptr) return;
    if (colliding_ > 0) {
        // The library's bits cannot change now; the test skips retired geometries instead.
        dGeomDisable(geometry->geom_);
        Entry(geometry->geom_).flags |= kPendingRemove;
        return;
    }
    FlushPending();
    Detach(geometry->geom_);
}

void PhysicsSpace::FlushPending() {
    if (colliding_ > 0 || pending_.empty()) return;
    std::vector<Pending> entries;
    // The loop works on a swapped-out copy. Entries held back are put back afterwards by the final
    // move.
    entries.swap(pending_);
    std::vector<Pending> held;
    for (Pending& entry : entries) {
        // A geom that another space's running test holds waits for that test.
        if (LockingSpace(entry.geom) != nullptr) {
            held.push_back(std::move(entry));
            continue;
        }
        const bool destroy = (entry.flags & kPendingDestroy) != 0;
        // The steps run in the order update, add, remove, destroy, and destroy skips update and
        // add. For example, add with remove inserts and then detaches, which leaves the geom
        // outside the space.
        if (!destroy && (entry.flags & kPendingUpdate) != 0) {
            if (PhysicsGeometry* wrapper = WrapperOf(entry.geom)) wrapper->ApplyDeferred();
        }
        if (!destroy && (entry.flags & kPendingAdd) != 0) Insert(entry.geom);
        if ((entry.flags & kPendingRemove) != 0) Detach(entry.geom);
        if (destroy) dGeomDestroy(entry.geom);
    }
    pending_ = std::move(held);
}

void PhysicsSpace::Collide(PhysicsGeometry* geometry) {
    if (geometry == nullptr || geometry->geom_ == nullptr) return;
    if (colliding_ > 0) {
        ConsoleHub::Error(EngineLog(),
                          "Collision space: a test asked for during a test of the same space was ignored");
        return;
    }
    FlushPending();
    // colliding_ and tested_ are what LockingSpace and Retired check while the test runs.
    ++colliding_;
    tested_ = geometry->geom_;
    // The library calls NearCallback for each pair of the tested geom and a space member whose
    // bounds may overlap.
    dSpaceCollide2(tested_, AsGeom(space_), this, &PhysicsSpace::NearCallback);
    tested_ = nullptr;
    --colliding_;
}

PhysicsSpace* PhysicsSpace::LockingSpace(dGeomID geom) {
    if (geom == nullptr) return nullptr;
    for (PhysicsSpace* space : Spaces()) {
        // The geom is locked when it is the one being tested or is a member of the testing space.
        if (space->colliding_ > 0 && (space->tested_ == geom || dGeomGetSpace(geom) == space->space_))
            return space;
    }
    return nullptr;
}

bool PhysicsSpace::Retired(dGeomID geom) {
    for (PhysicsSpace* space : Spaces()) {
        // Only flags in a space whose test is running count, since a flush clears them afterwards.
        if (space->colliding_ > 0 && (space->FlagsOf(geom) & (kPendingRemove | kPendingDestroy)) != 0)
            return true;
    }
    return false;
}

void PhysicsSpace::Dispose(dGeomID geom, std::unique_ptr<GeomKeepAlive> keep) {
    PhysicsSpace* locking = LockingSpace(geom);
    for (PhysicsSpace* space : Spaces()) {
        // Entries in the other spaces are dropped, so no later flush touches a destroyed geom.
        if (space != locking) space->Forget(geom);
    }
    if (locking != nullptr) {
        // The running test may still reach the geom: it stays, without a wrapper, until the flush.
        dGeomDisable(geom);
        // With the data cleared, WrapperOf returns null, so PairAlive and the mesh callback drop
        // the geom for the rest of the test.
        dGeomSetData(geom, nullptr);
        Pending& entry = locking->Entry(geom);
        entry.flags |= kPendingDestroy;
        // The keep object lives until the flush destroys the geom and the entry is discarded.
        entry.keep = std::move(keep);
        return;
    }
    dGeomDestroy(geom);
}

void PhysicsSpace::NearCallback(void* data, dGeomID g1, dGeomID g2) {
    static_cast<PhysicsSpace*>(data)->Near(g1, g2);
}

bool PhysicsSpace::PairAlive(dGeomID g1, dGeomID g2, const PhysicsGeometry* w1,
                             const PhysicsGeometry* w2) const {
    // The wrappers captured at the start of Near must still be the geoms' data, and neither geom
    // may be retired.
    return w1 != nullptr && w2 != nullptr && WrapperOf(g1) == w1 && WrapperOf(g2) == w2 && !Retired(g1) &&
           !Retired(g2);
}

namespace {

// Sends a CollisionData message; false when the handler refused.
bool AskOwner(MessageReceiver* owner, MessageId id, PhysicsGeometry* self, PhysicsGeometry* other) {
    // accept starts at 1; the handler clears it to refuse.
    CollisionData data{self, other, 1};
    owner->HandleMessage(id, &data, sizeof(data), 0);
    return data.accept != 0;
}

}  // namespace

void PhysicsSpace::Near(dGeomID g1, dGeomID g2) {
    // The library offers the tested geom paired with itself when it sits in the space.
    if (g1 == g2) return;
    PhysicsGeometry* w1 = WrapperOf(g1);
    PhysicsGeometry* w2 = WrapperOf(g2);
    if (!PairAlive(g1, g2, w1, w2)) return;
    // Side 1 is interested when w2's category meets w1's collide bits. For example, with w1
    // collide bits 0b0110 and w2 category 0b0010, interested1 is true. Only interested sides that
    // have an owner receive messages.
    const bool interested1 = (w2->categoryBits_ & w1->collideBits_) != 0;
    const bool interested2 = (w1->categoryBits_ & w2->collideBits_) != 0;
    if (interested1 && w1->owner_ != nullptr) {
        // A refusal from either side ends the pair.
        if (!AskOwner(w1->owner_, zvCollisionCull, w1, w2) || !PairAlive(g1, g2, w1, w2)) return;
    }
    if (interested2 && w2->owner_ != nullptr) {
        if (!AskOwner(w2->owner_, zvCollisionCull, w2, w1) || !PairAlive(g1, g2, w1, w2)) return;
    }
    ContactStep(g1, g2, w1, w2, interested1, interested2);
}

void PhysicsSpace::ContactStep(dGeomID g1, dGeomID g2, PhysicsGeometry* w1, PhysicsGeometry* w2,
                               bool interested1, bool interested2) {
    // A space nested in this one: its members are paired with the other geom.
    if (dGeomIsSpace(g1) || dGeomIsSpace(g2)) {
        // Nested members come back through NearCallback as pairs of their own.
        dSpaceCollide2(g1, g2, this, &PhysicsSpace::NearCallback);
        return;
    }
    dContact* contacts = contacts_.get();
    // dCollide writes up to kMaxContacts contact geoms at a stride of one dContact each.
    const int count = dCollide(g1, g2, kMaxContacts, &contacts[0].geom, sizeof(dContact));
    // Triangle handlers run inside dCollide and may have retired either geometry.
    if (count <= 0 || !PairAlive(g1, g2, w1, w2)) return;
    if (interested1 && w1->owner_ != nullptr) {
        if (!AskOwner(w1->owner_, zvCollision, w1, w2) || !PairAlive(g1, g2, w1, w2)) return;
    }
    if (interested2 && w2->owner_ != nullptr) {
        if (!AskOwner(w2->owner_, zvCollision, w2, w1) || !PairAlive(g1, g2, w1, w2)) return;
    }

    struct Side {
        PhysicsGeometry* geometry;
        bool interested;
        ContactData data;
    };
    for (int k = 0; k < count; ++k) {
        const dContactGeom& contact = contacts[k].geom;
        PhysicsGeometry* c1 = WrapperOf(contact.g1);
        PhysicsGeometry* c2 = WrapperOf(contact.g2);
        // Wrappers are taken from each contact's own geoms, which may be members of a nested
        // space.
        if (c1 == nullptr || c2 == nullptr) return;
        const Vec3 position = ToVec3(contact.pos);
        const Vec3 normal = ToVec3(contact.normal);
        // The second side receives the normal negated, matching its swapped self and other.
        const Vec3 reversed{-normal.x, -normal.y, -normal.z};
        const float depth = static_cast<float>(contact.depth);
        // The side values are triangle indices for meshes and are passed to GetOwner to find the
        // receiver for that part.
        const uint32_t side1 = static_cast<uint32_t>(contact.side1);
        const uint32_t side2 = static_cast<uint32_t>(contact.side2);
        void* body1 = c1->GetBodyOwner();
        void* body2 = c2->GetBodyOwner();
        Side sides[2] = {
            {c1, interested1,
             ContactData{c1, c2, body1, body2, c1->GetOwner(side1), c2->GetOwner(side2), position, normal,
                         depth, 1, 1}},
            {c2, interested2,
             ContactData{c2, c1, body2, body1, c2->GetOwner(side2), c1->GetOwner(side1), position, reversed,
                         depth, 1, 1}},
        };
        // On a tie, c1 goes first. For example, with c1's byte at 128 and c2's at 10, c2's side
        // hears first.
        const int firstIndex = c2->contactOrder_ < c1->contactOrder_ ? 1 : 0;
        Side& first = sides[firstIndex];
        Side& second = sides[1 - firstIndex];
        if (first.interested && first.geometry->owner_ != nullptr) {
            first.geometry->owner_->HandleMessage(zvContact, &first.data, sizeof(ContactData), 0);
            if (!PairAlive(g1, g2, w1, w2)) return;
            // passOn 0 keeps the contact from the second side. In that case continueOn decides
            // between moving to the next contact and ending the pair.
            if (first.data.passOn == 0) {
                if (first.data.continueOn != 0) continue;
                return;
            }
        }
        if (second.interested && second.geometry->owner_ != nullptr) {
            second.geometry->owner_->HandleMessage(zvContact, &second.data, sizeof(ContactData), 0);
            if (!PairAlive(g1, g2, w1, w2)) return;
            // The second side ends the pair only when it clears both passOn and continueOn.
            if (second.data.passOn == 0 && second.data.continueOn == 0) return;
        }
    }
}
