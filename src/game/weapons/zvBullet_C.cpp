/*
 * Runs the client tracer. CreateClientBullet fills a pooled or new object at the muzzle, moving at
 * the carrier's speed plus the bullet speed. Each update after the first moves it by the shared
 * bullet flight step and removes it once that step reports it no longer flying. Drawing uses one
 * process-wide model turned along the direction, and zvSceneDel returns the object to the pool.
 */
#include "game/weapons/zvBullet_C.h"

#include <cmath>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/messages/EntityTypes.h"
#include "game/effects/FrameModel.h"
#include "render/Camera.h"
#include "render/MeshObject.h"

namespace {
InstancePool<zvBullet_C>& Pool() {
    static InstancePool<zvBullet_C> pool;
    return pool;
}

// The one model every tracer draws: made on first use and kept for the process.
MeshObject* SharedModel() {
    static MeshObject* model = NewFrameModel(SharedName("Models\\Bullet.ZVM")).release();
    return model;
}
}  // namespace

const EntityClassInfo& zvBullet_C::Info() {
    static EntityClassInfo info{"zvBullet_C", kTypeBullet};
    return info;
}

zvBullet_C::zvBullet_C() {
    RegisterHandler<&zvBullet_C::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvBullet_C::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvBullet_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvBullet_C::OnVisData>(zvVisData);
    RegisterHandler<&zvBullet_C::OnVisTest>(zvVisTest);
    RegisterHandler<&zvBullet_C::OnRender>(zvRender);
    SharedModel();
}

zvBullet_C::~zvBullet_C() = default;

int zvBullet_C::PooledCount() {
    return Pool().Count();
}

MeshObject* zvBullet_C::Model() {
    return SharedModel();
}

zvBullet_C* CreateClientBullet(const Vec3* muzzle, const Vec3* direction, float carrierSpeed, uint32_t owner,
                               const BulletParams* params) {
    zvBullet_C* bullet = Pool().Take();
    if (!bullet) bullet = new zvBullet_C();
    bullet->position_ = *muzzle;
    bullet->direction_ = *direction;
    bullet->owner_ = owner;
    bullet->params_ = *params;
    // Example: a carrier speed of 40 plus a bullet speed of 300 gives 340.
    bullet->speed_ = carrierSpeed + params->speed;
    // Cleared so a reused tracer again waits one update at the muzzle.
    bullet->started_ = 0;
    return bullet;
}

uint32_t zvBullet_C::OnSceneDel(void*) {
    Pool().Release(this);
    return 1;
}

uint32_t zvBullet_C::OnEndGameMessage(void*) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvBullet_C::OnUpdate(float* dt) {
    // The first update only marks the tracer started, which keeps it at the muzzle for that
    // update.
    if (!started_) {
        started_ = 1;
        return 1;
    }
    const bool flying = BulletFlightStep(position_, direction_, speed_, params_, *dt);
    // Refiled after each move, including the update that ends the tracer.
    RefileVisObject(this);
    if (!flying && Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvBullet_C::OnVisData(VisBounds* bounds) {
    bounds->centre = position_;
    // Zero extents when there is no model.
    bounds->halfExtents = SharedModel() ? SharedModel()->box.halfExtents : Vec3{0.0f, 0.0f, 0.0f};
    return 1;
}

uint32_t zvBullet_C::OnVisTest(VisTestInfo* info) {
    const Vec3 half = SharedModel() ? SharedModel()->box.halfExtents : Vec3{0.0f, 0.0f, 0.0f};
    info->visible = info->camera && info->camera->IsBoxVisible(position_, half) ? 1 : 0;
    return 1;
}

uint32_t zvBullet_C::OnRender(RenderInfo* info) {
    MeshObject* model = SharedModel();
    if (!model) return 1;
    // Example: direction (0,1,0) keeps the identity basis, while (0.6,0.8,0) is turned.
    Matrix4 world = Matrix4::Identity();
    // A tracer fired straight up or down has no basis with the up vector; it keeps no turn.
    if (std::fabs(direction_.y) < 0.99999f) world.SetBasisFromDirection(direction_);
    world.m[3][0] = position_.x;
    world.m[3][1] = position_.y;
    world.m[3][2] = position_.z;
    model->Render(&world, info->layer);
    return 1;
}
