// What the chopper types take from their body mesh "<type path>\Body.ZVM": the mesh object
// itself (the client draws it) and, for the server chopper, the named nodes in node order with
// their positions in body axes. The chain gun's barrels sit at the nodes whose names begin with
// "vulcan_rotate" and the rocket pods at those beginning with "Mini Rockets".
//
// This is the one place that reads the body mesh for the chopper types. Loading needs no video
// device: without one the mesh object has its nodes and points and draws nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"

class MeshObject;

// The name prefix of the rocket launcher's pods among the body's parts.
inline constexpr char kRocketPodPrefix[] = "Mini Rockets";

struct ChopperBodyPart {
    SharedName name;
    Vec3 position;
    int32_t node;  // index in the body mesh's nodes
};

struct ChopperBody {
    ChopperBody();
    ~ChopperBody();
    ChopperBody(const ChopperBody&) = delete;
    ChopperBody& operator=(const ChopperBody&) = delete;

    SharedName fileName;
    std::unique_ptr<MeshObject> mesh;
    std::vector<ChopperBodyPart> parts;

    // The parts whose names begin with the prefix, in node order.
    std::vector<ChopperBodyPart> PartsStartingWith(const char* prefix) const;
};

// Loads the body mesh through the mesh cache. A missing or unreadable mesh gives a body without
// parts (the mesh cache logs it): the type still exists.
std::shared_ptr<ChopperBody> LoadChopperBody(const SharedName& fileName);
