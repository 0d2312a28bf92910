// The collision messages: placing geometries in the server's collision space and the reports
// the space sends to the geometries' owners while it tests one geometry against the others.
// Every record here holds pointers, so none of them ever leaves the server process; their sizes
// are those of a 32-bit build there and larger on 64-bit, which is why both are checked.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/Math3D.h"
#include "core/MessageId.h"

class MessageReceiver;
class PhysicsGeometry;

// Sent to the server session to put a geometry into the collision space, or take it out.
inline constexpr MessageId zvGeometryAdd = MessageIdFromName("zvGeometryAdd");
inline constexpr MessageId zvGeometryDel = MessageIdFromName("zvGeometryDel");
// Reports of one test, in the order the space sends them for a pair of geometries.
inline constexpr MessageId zvCollisionCull = MessageIdFromName("zvCollisionCull");
inline constexpr MessageId zvCollision = MessageIdFromName("zvCollision");
inline constexpr MessageId zvContact = MessageIdFromName("zvContact");
// Sent by a triangle mesh to its owner for every triangle another geometry touches.
inline constexpr MessageId zvTriangleContact = MessageIdFromName("zvTriangleContact");

// Payload of zvGeometryAdd and zvGeometryDel: the geometry itself.
struct GeometryData {
    PhysicsGeometry* geometry;
};

// Payload of zvCollisionCull and zvCollision. accept is 1 when sent; a handler sets it to 0 to
// drop the pair (cull) or its contacts (collision).
struct CollisionData {
    PhysicsGeometry* self;
    PhysicsGeometry* other;
    uint8_t accept;
};

// Payload of zvContact: one contact point as seen from the receiving geometry.
struct ContactData {
    PhysicsGeometry* self;
    PhysicsGeometry* other;
    void* selfBodyOwner;  // user data of the geometry's body; always 0, nothing has a body
    void* otherBodyOwner;
    MessageReceiver* selfPartOwner;   // self->GetOwner(its side index of the contact)
    MessageReceiver* otherPartOwner;  // other->GetOwner(its side index)
    Vec3 position;
    Vec3 normal;  // pointing as the collision library gives it for self
    float depth;
    uint8_t passOn;      // 1 when sent; 0 keeps this contact from the other side
    uint8_t continueOn;  // 1 when sent; 0 together with passOn 0 ends the pair's contacts
};

// Payload of zvTriangleContact. accept is 1 when sent; 0 makes the library ignore that
// triangle for this pair.
struct TriangleContactData {
    PhysicsGeometry* mesh;
    PhysicsGeometry* other;
    uint32_t triangle;
    int32_t accept;
};

namespace detail {
constexpr bool kPointers32 = sizeof(void*) == 4;
}

static_assert(std::is_standard_layout_v<GeometryData> && std::is_trivially_copyable_v<GeometryData>);
static_assert(std::is_standard_layout_v<CollisionData> && std::is_trivially_copyable_v<CollisionData>);
static_assert(std::is_standard_layout_v<ContactData> && std::is_trivially_copyable_v<ContactData>);
static_assert(std::is_standard_layout_v<TriangleContactData> &&
              std::is_trivially_copyable_v<TriangleContactData>);
static_assert(sizeof(GeometryData) == sizeof(void*));
static_assert(sizeof(CollisionData) == (detail::kPointers32 ? 12 : 24));
static_assert(sizeof(ContactData) == (detail::kPointers32 ? 56 : 80));
static_assert(sizeof(TriangleContactData) == (detail::kPointers32 ? 16 : 24));
