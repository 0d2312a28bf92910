// What the server chopper needs of its type's body mesh: the named parts, in part order, with
// their positions in body axes. The chain gun's barrels sit at the parts whose names begin with
// "vulcan_rotate" and the rocket pods at those beginning with "Mini Rockets".
//
// This is the one place that reads the body mesh file for the chopper types.
#pragma once

#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"

struct ChopperBodyPart {
    SharedName name;
    Vec3 position;
};

struct ChopperBody {
    SharedName fileName;
    std::vector<ChopperBodyPart> parts;

    // The positions of the parts whose names begin with the prefix (case-insensitively), in part
    // order.
    std::vector<ChopperBodyPart> PartsStartingWith(const char* prefix) const;
};

// Loads the body mesh "<type path>\Body.ZVM". A missing or unreadable mesh gives a body without
// parts: the type still exists.
std::shared_ptr<ChopperBody> LoadChopperBody(const SharedName& fileName);
