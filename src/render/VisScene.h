// The visibility scene of the client: a listener on the client game's entity dispatcher that
// files every visible entity able to report its bounds (zvVisData) into a quadtree over the
// world, keeps receivers that draw but report no bounds on an always-drawn list, collects once
// per frame the entities a camera sees (asking each with zvVisTest), and sends zvRender to the
// always-drawn and then the visible ones once per render layer. Moving entities re-file
// themselves with RefileVisObject after they move.
//
// Client halves that can be seen derive from VisEntity (as the base of their Receiver), which
// carries the scene's links and leaves the scene by itself when it is destroyed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/EntityDispatcher.h"
#include "core/MessageReceiver.h"
#include "render/Quadtree.h"

class Camera;
class VisScene;

inline constexpr uint32_t kVisAnswersData = 1;  // the entity handles zvVisData
inline constexpr uint32_t kVisAnswersTest = 2;  // the entity handles zvVisTest

class VisEntity : public MessageReceiver {
public:
    VisEntity() = default;
    // Leaves the quadtree and the scene's lists while the entity is still whole.
    ~VisEntity() override;

    // No handlers of its own: the entity class's map answers.
    bool CanHandle(MessageId) override { return false; }
    uint32_t HandleMessage(MessageId, void*, uint32_t, uint32_t) override { return 0; }

    VisScene* visScene = nullptr;  // null when not filed in a quadtree
    VisEntity* visNext = nullptr;   // next entity of the same quadtree node
    QuadtreeNode* visNode = nullptr;
    uint32_t visFlags = 0;
};

class VisScene : public DispatcherListener {
public:
    VisScene() = default;
    // Filed entities are left without a scene.
    virtual ~VisScene();
    VisScene(const VisScene&) = delete;
    VisScene& operator=(const VisScene&) = delete;

    void OnAdd(MessageReceiver* receiver) override;
    void OnRemove(MessageReceiver* receiver) override;
    void OnDestroyed(MessageReceiver* receiver) override;
    void Reset() override {}
    uint32_t Broadcast(MessageId, void*, uint32_t, uint32_t) override { return 0; }

    // Builds the quadtree over the world box; the client uses depth 7 (21845 nodes).
    uint32_t Build(const Vec3& centre, const Vec3& halfExtents, uint32_t depth);
    // Rebuilds the visible list for the camera. The layer mask does not change what is collected.
    void Collect(Camera* camera, uint32_t layerMask);
    // Sends zvRender {camera, layer, 1 << layer} to the always-drawn, then the visible entities;
    // returns the last handler's result.
    uint32_t Render(Camera* camera, uint32_t layer);

    // Takes the entity out of the quadtree and the visible list (its scene is cleared).
    void Forget(VisEntity* entity);

    Quadtree& Tree() { return tree_; }
    const std::vector<MessageReceiver*>& Visible() const { return visible_; }
    const std::vector<MessageReceiver*>& AlwaysDrawn() const { return always_; }

private:
    friend void RefileVisObject(VisEntity* entity);
    void Insert(VisEntity* entity);
    QuadBox AskBox(VisEntity* entity);

    Quadtree tree_;
    std::vector<MessageReceiver*> visible_;
    std::vector<MessageReceiver*> always_;
    std::vector<QuadtreeNode*> work_;
};

// Called by an entity after it moved: files it in the node that now fits its bounds.
void RefileVisObject(VisEntity* entity);
