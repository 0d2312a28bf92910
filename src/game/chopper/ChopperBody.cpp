/*
 * Loads a chopper body mesh and lists its nodes as parts, keeping each node's name, position and
 * index in node order. PartsStartingWith filters that list by name prefix into a new vector of
 * copies.
 */
#include "game/chopper/ChopperBody.h"

#include "render/MeshObject.h"

ChopperBody::ChopperBody() = default;
ChopperBody::~ChopperBody() = default;

std::vector<ChopperBodyPart> ChopperBody::PartsStartingWith(const char* prefix) const {
    std::vector<ChopperBodyPart> found;
    const SharedName wanted(prefix);
    for (const ChopperBodyPart& part : parts) {
        // A linear scan; no match gives an empty vector.
        if (part.name.StartsWith(wanted)) found.push_back(part);
    }
    return found;
}

std::shared_ptr<ChopperBody> LoadChopperBody(const SharedName& fileName) {
    auto body = std::make_shared<ChopperBody>();
    body->fileName = fileName;
    body->mesh = std::make_unique<MeshObject>(fileName);
    const std::vector<MeshNode>& nodes = body->mesh->nodes;
    for (size_t i = 0; i < nodes.size(); ++i)
        body->parts.push_back({nodes[i].name, nodes[i].position, static_cast<int32_t>(i)});
    return body;
}
