/*
 * Keeps the client's drawable receivers in two places. Entities that answer zvVisData sit in
 * quadtree node chains linked through their own visNext and visNode fields, and other receivers
 * that answer zvRender sit on the always-drawn list. The dispatcher's add, remove and destroy
 * callbacks keep both places current. Collect refills the visible list from the nodes the camera
 * sees, and Render walks the always-drawn list and then that visible list, so Collect has to run
 * first in each frame.
 */
#include "render/VisScene.h"

#include <algorithm>

#include "core/messages/GameMessages.h"
#include "render/Camera.h"

namespace {

void EraseFirst(std::vector<MessageReceiver*>& list, MessageReceiver* receiver) {
    auto it = std::find(list.begin(), list.end(), receiver);
    if (it != list.end()) list.erase(it);
}

void EraseAll(std::vector<MessageReceiver*>& list, MessageReceiver* receiver) {
    list.erase(std::remove(list.begin(), list.end(), receiver), list.end());
}

}  // namespace

VisEntity::~VisEntity() {
    if (visScene != nullptr) visScene->Forget(this);
}

VisScene::~VisScene() {
    for (QuadtreeNode& node : tree_.Nodes()) {
        // The scene dies before its entities: clearing their links stops each later VisEntity
        // destructor from calling back into it.
        for (VisEntity* e = node.first; e != nullptr;) {
            VisEntity* next = e->visNext;
            e->visScene = nullptr;
            e->visNode = nullptr;
            e->visNext = nullptr;
            e = next;
        }
    }
}

uint32_t VisScene::Build(const Vec3& centre, const Vec3& halfExtents, uint32_t depth) {
    return tree_.Build(centre, halfExtents, depth);
}

QuadBox VisScene::AskBox(VisEntity* entity) {
    VisBounds bounds{};
    // The bounds start zeroed, so an entity that leaves them unfilled gets a zero-size box at the
    // origin. Only x and z span the box: centre x 10 with half extent 2 gives 8 to 12.
    entity->HandleMessage(zvVisData, &bounds, sizeof(bounds), 0);
    return {bounds.centre.x - bounds.halfExtents.x, bounds.centre.x + bounds.halfExtents.x,
            bounds.centre.z - bounds.halfExtents.z, bounds.centre.z + bounds.halfExtents.z};
}

void VisScene::Insert(VisEntity* entity) {
    QuadtreeNode* root = tree_.Root();
    // Before Build there is no root, so the entity stays unfiled and gets no scene.
    if (root == nullptr) return;
    entity->visFlags = (entity->CanHandle(zvVisData) ? kVisAnswersData : 0u) |
                       (entity->CanHandle(zvVisTest) ? kVisAnswersTest : 0u);
    entity->visScene = this;
    // An entity that reports no bounds lives in the root.
    if ((entity->visFlags & kVisAnswersData) == 0) {
        Quadtree::File(root, entity);
        return;
    }
    Quadtree::File(tree_.Deepest(root, AskBox(entity)), entity);
}

void VisScene::OnAdd(MessageReceiver* receiver) {
    if (receiver->CanHandle(zvVisData)) {
        if (auto* entity = dynamic_cast<VisEntity*>(receiver)) {
            // Re-adding an entity first takes it out of whatever scene held it, this one included,
            // so it is never filed twice.
            if (entity->visScene != nullptr) entity->visScene->Forget(entity);
            Insert(entity);
            return;
        }
    }
    if (receiver->CanHandle(zvRender)) always_.push_back(receiver);
}

void VisScene::OnRemove(MessageReceiver* receiver) {
    EraseAll(visible_, receiver);
    if (receiver->CanHandle(zvVisData)) {
        auto* entity = dynamic_cast<VisEntity*>(receiver);
        if (entity != nullptr) {
            // An entity filed in another scene is left there.
            if (entity->visScene == this) Forget(entity);
            return;
        }
    }
    if (receiver->CanHandle(zvRender)) EraseFirst(always_, receiver);
}

void VisScene::OnDestroyed(MessageReceiver* receiver) {
    // Called from the receiver's destructor: its class is gone, so nothing may be asked of it.
    // A visible entity has left the quadtree in its own destructor already.
    EraseAll(visible_, receiver);
    EraseFirst(always_, receiver);
}

void VisScene::Forget(VisEntity* entity) {
    Quadtree::Unlink(entity);
    EraseAll(visible_, entity);
    entity->visScene = nullptr;
}

void VisScene::Collect(Camera* camera, uint32_t) {
    visible_.clear();
    work_.clear();
    tree_.CollectNodes(*camera, work_);
    for (QuadtreeNode* node : work_) {
        for (VisEntity* e = node->first; e != nullptr; e = e->visNext) {
            // Entities that do not answer zvVisTest are filed but never collected, so they are
            // never drawn from this list.
            if ((e->visFlags & kVisAnswersTest) == 0) continue;
            VisTestInfo info{camera, 0};
            // The entity counts as visible only when the handler returns non-zero and also sets
            // info.visible.
            if (e->HandleMessage(zvVisTest, &info, sizeof(info), 0) != 0 && info.visible != 0) visible_.push_back(e);
        }
    }
}

uint32_t VisScene::Render(Camera* camera, uint32_t layer) {
    // The mask bit wraps at 32: layer 33 gives mask 2.
    RenderInfo info{camera, layer, 1u << (layer & 31)};
    uint32_t result = 0;
    // Index loops: a handler may add or remove receivers while the lists are walked.
    for (size_t i = 0; i < always_.size(); ++i) result = always_[i]->HandleMessage(zvRender, &info, sizeof(info), 0);
    for (size_t i = 0; i < visible_.size(); ++i)
        result = visible_[i]->HandleMessage(zvRender, &info, sizeof(info), 0);
    return result;
}

void RefileVisObject(VisEntity* entity) {
    VisScene* scene = entity->visScene;
    if (scene == nullptr || entity->visNode == nullptr || (entity->visFlags & kVisAnswersData) == 0) return;
    // The search for a fitting node starts at the entity's current node, not at the root.
    QuadtreeNode* target = scene->tree_.Deepest(entity->visNode, scene->AskBox(entity));
    if (target == entity->visNode) return;
    Quadtree::Unlink(entity);
    Quadtree::File(target, entity);
}
