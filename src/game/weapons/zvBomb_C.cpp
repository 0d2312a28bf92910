/*
 * Runs the client bomb. The object is pooled and is filled from the server's creation record. Each
 * update advances it by the same motion step the server uses, turns it to face its velocity and
 * trails smoke puffs from the client's smoke maker. It is drawn with one model kept for the whole
 * process. Bombs are made through a factory registered for the bomb type, and the zvSceneDel
 * handler returns each object to the pool for the next Create.
 */
#include "game/weapons/zvBomb_C.h"

#include <cmath>
#include <cstring>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/effects/FrameModel.h"
#include "game/effects/GameSound.h"
#include "game/effects/ParticleMaker.h"
#include "game/session/EntityFactory.h"
#include "game/weapons/BombMotion.h"
#include "render/Camera.h"
#include "render/MeshObject.h"

namespace {
// Minimum and maximum distances of the 3D release sound.
constexpr float kSoundMinDistance = 50.0f;
constexpr float kSoundMaxDistance = 250.0f;
// Scale of each puff's random velocity: x and z fall in ±1.25 and y in 0 to 2.5.
constexpr float kPuffSpeed = 2.5f;

// One pool shared by all client bombs, built on the first call.
InstancePool<zvBomb_C>& Pool() {
    static InstancePool<zvBomb_C> pool;
    return pool;
}

// The one model every bomb draws: made on first use and kept for the process.
MeshObject* SharedModel() {
    static MeshObject* model = NewFrameModel(SharedName("Models\\Bomb.ZVM")).release();
    return model;
}

// Zero extents when there is no model, so the visibility code still gets a box.
Vec3 HalfExtents() {
    return SharedModel() ? SharedModel()->box.halfExtents : Vec3{0.0f, 0.0f, 0.0f};
}

// Returns the first receiver of the smoke-maker type. It is null without a dispatcher or such a
// receiver, and the bomb then flies without smoke.
ParticleMaker* FindSmokeMaker(const EntityDispatcher* dispatcher) {
    if (!dispatcher) return nullptr;
    for (MessageReceiver* receiver : dispatcher->Receivers())
        if (receiver->GetTypeId() == kTypeSmokeMaker) return dynamic_cast<ParticleMaker*>(receiver);
    return nullptr;
}

class BombFactory : public EntityFactory {
public:
    BombFactory() : EntityFactory(kTypeBomb) {}
    MessageReceiver* Create() override { return zvBomb_C::Create(); }
};
}  // namespace

const EntityClassInfo& zvBomb_C::Info() {
    static EntityClassInfo info{"zvBomb_C", kTypeBomb};
    return info;
}

// Reuses a pooled bomb when one is free. Its state is overwritten by OnCreateEntity, not here.
zvBomb_C* zvBomb_C::Create() {
    zvBomb_C* bomb = Pool().Take();
    return bomb ? bomb : new zvBomb_C();
}

std::unique_ptr<EntityFactory> MakeBombFactory() {
    return std::make_unique<BombFactory>();
}

// Handlers are bound once per object and pooled objects keep them. Calling SharedModel here loads
// the model with the first bomb, before any render.
zvBomb_C::zvBomb_C() {
    RegisterHandler<&zvBomb_C::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvBomb_C::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvBomb_C::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvBomb_C::OnCreateEntity>(zvCreateEntity);
    RegisterHandler<&zvBomb_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvBomb_C::OnVisData>(zvVisData);
    RegisterHandler<&zvBomb_C::OnVisTest>(zvVisTest);
    RegisterHandler<&zvBomb_C::OnRender>(zvRender);
    SharedModel();
}

zvBomb_C::~zvBomb_C() = default;

int zvBomb_C::PooledCount() {
    return Pool().Count();
}

// The bomb ends only on the server's destroy message, by leaving its dispatcher.
uint32_t zvBomb_C::OnDestroyEntity(void*, uint32_t) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvBomb_C::OnEndGameMessage(void*) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

// The smoke maker pointer is dropped before pooling, so a reused bomb looks it up again on its
// next record.
uint32_t zvBomb_C::OnSceneDel(void*) {
    smoke_ = nullptr;
    Pool().Release(this);
    return 1;
}

uint32_t zvBomb_C::OnCreateEntity(EntityCreateRecord* record, uint32_t, uint32_t arrivedSize) {
    // The session checks the size of a record from the network; a shorter one is not read.
    if (arrivedSize < sizeof(BombCreateRecord)) return 1;
    // Copies the full bomb record out of the generic header pointer; the size check above keeps
    // the copy within what arrived.
    BombCreateRecord bomb{};
    std::memcpy(&bomb, record, sizeof(bomb));
    position_ = bomb.position;
    orientation_ = bomb.orientation;
    velocity_ = bomb.velocity;
    // With the clock at zero, the first update emits one puff at once.
    smokeClock_ = 0.0f;
    smoke_ = FindSmokeMaker(Owner());
    PlayGameSound3D("Bomb_Fire.WAV", position_, kSoundMinDistance, kSoundMaxDistance);
    return 1;
}

uint32_t zvBomb_C::OnUpdate(float* dtPointer) {
    const float dt = *dtPointer;
    BombMotionStep(position_, velocity_, dt);
    // The model points along the velocity; a bomb falling straight down keeps its last turn.
    const float speed = std::sqrt(velocity_.x * velocity_.x + velocity_.y * velocity_.y + velocity_.z * velocity_.z);
    const float horizontal = std::sqrt(velocity_.x * velocity_.x + velocity_.z * velocity_.z);
    // Example: velocity (0,-30,0) has no horizontal part and keeps the old orientation; (3,-4,0)
    // has speed 5 and faces (0.6,-0.8,0).
    if (speed > 0.0f && horizontal > 1e-6f * speed) {
        Matrix4 basis = Matrix4::Identity();
        basis.SetBasisFromDirectionWorldUp(Vec3::Scale(velocity_, 1.0f / speed));
        orientation_ = Quaternion::FromMatrix(basis);
    }
    // Emits one puff per 0.025 s of accumulated time. After a 0.1 s frame the clock is about
    // 0.075, so the next update emits four puffs (at 0.075, 0.05, 0.025 and 0); float rounding may
    // change the last one.
    while (smokeClock_ >= 0.0f) {
        if (smoke_) {
            if (Particle* puff = smoke_->Acquire(ParticleMaker::kAcquireGrow)) {
                // Puffs start up to 0.01 s of travel ahead along the velocity, which spreads them
                // along the path.
                puff->position = Vec3::Add(position_, Vec3::Scale(velocity_, RandomFloat(0.0f, 0.01f)));
                puff->velocity.x = RandomFloat(-0.5f, 0.5f) * kPuffSpeed;
                puff->velocity.y = RandomFloat(0.0f, 1.0f) * kPuffSpeed;
                puff->velocity.z = RandomFloat(-0.5f, 0.5f) * kPuffSpeed;
                puff->shaderIndex = 0;
                puff->color[3] = 1.0f;
            }
        }
        // The clock runs down even without a maker, so the smoke timing stays in step.
        smokeClock_ -= kSmokeInterval;
    }
    smokeClock_ += dt;
    // Refiles the bomb in the vis scene at its new position.
    RefileVisObject(this);
    return 1;
}

uint32_t zvBomb_C::OnVisData(VisBounds* bounds) {
    bounds->centre = position_;
    bounds->halfExtents = HalfExtents();
    return 1;
}

uint32_t zvBomb_C::OnVisTest(VisTestInfo* info) {
    info->visible = info->camera && info->camera->IsBoxVisible(position_, HalfExtents()) ? 1 : 0;
    return 1;
}

uint32_t zvBomb_C::OnRender(RenderInfo* info) {
    MeshObject* model = SharedModel();
    if (!model) return 1;
    // The rotation comes from the orientation, and the translation is written into row 3.
    Matrix4 world = Matrix4::FromQuaternion(orientation_);
    world.m[3][0] = position_.x;
    world.m[3][1] = position_.y;
    world.m[3][2] = position_.z;
    model->Render(&world, info->layer);
    return 1;
}
