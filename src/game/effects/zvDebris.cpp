/*
 * Keeps one loaded mesh per debris file and a list of flying pieces that share those meshes by
 * index. Spawn and SpawnAll add pieces with a random unit orientation and a velocity of the given
 * speed. On each update message, Update applies the constant acceleration, moves the pieces and
 * drops those whose life has run out. On each render message, Render draws every piece whose model
 * belongs to the layer and whose box the camera sees. The end-game message clears all pieces and
 * keeps the models.
 */
#include "game/effects/zvDebris.h"

#include <cmath>

#include "core/SharedName.h"
#include "core/Stream.h"
#include "render/Camera.h"
#include "render/MeshObject.h"

const EntityClassInfo& zvDebris::Info() {
    static EntityClassInfo info{"zvDebris", MessageIdFromName("zvDebris")};
    return info;
}

zvDebris::zvDebris(const SharedName& pattern, float ax, float ay, float az) : acceleration{ax, ay, az} {
    std::vector<SharedName> files;
    // With no matching file there are no models: Spawn then returns at once and SpawnAll adds
    // nothing.
    ListFilesWithPath(files, pattern, true, false);
    for (const SharedName& file : files) {
        models.push_back(std::make_unique<MeshObject>(file));
        // The pass mask is read by Render to skip models that have no pass in the layer being
        // drawn.
        models.back()->UpdatePassMask();
    }
    RegisterHandler<&zvDebris::OnEndGame>(zvEndGameMessage);
    RegisterHandler<&zvDebris::OnUpdate>(zvUpdate);
    RegisterHandler<&zvDebris::OnRender>(zvRender);
}

zvDebris::~zvDebris() = default;

void zvDebris::SetParamParent(ParamBlock* parent) {
    for (auto& model : models) model->SetParent(parent);
}

void zvDebris::AddPiece(int32_t model, const Vec3& position, float life, float speed) {
    // Spin starts at zero and nothing here changes it, so Update's three rotations leave the
    // orientation as spawned.
    DebrisPiece piece{model, position, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, life};
    Quaternion& q = piece.orientation;
    // Each component is drawn in about -0.5 to 0.5 and the four are then scaled to unit length; a
    // draw of all zeros falls back to the identity rotation.
    q.x = RandomFloat(0.0f, 1.0f) - 0.5f;
    q.y = RandomFloat(0.0f, 1.0f) - 0.5f;
    q.z = RandomFloat(0.0f, 1.0f) - 0.5f;
    q.w = RandomFloat(0.0f, 1.0f) - 0.5f;
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0.0f) {
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
    } else {
        q = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    // Mostly sideways and upward; the upward part is never zero, so the direction is defined.
    Vec3 v{RandomFloat(-0.25f, 0.25f), RandomFloat(0.02f, 0.2f), RandomFloat(-0.25f, 0.25f)};
    v.Normalise();
    // The direction was normalised, so the velocity's length is speed: a speed of 30 gives 30
    // units per second.
    piece.velocity = Vec3::Scale(v, speed);
    pieces.push_back(piece);
}

void zvDebris::Spawn(const Vec3& position, float life, int32_t minimum, int32_t maximum, float speed) {
    if (models.empty()) return;
    // The draw is truncated toward zero: between 2 and 5, a draw of 4.7 gives 4 pieces.
    auto count = static_cast<int32_t>(RandomFloat(static_cast<float>(minimum), static_cast<float>(maximum)));
    for (int32_t i = 0; i < count; ++i) {
        // Picks a model index in 0 to models.size() - 1, so pieces of one model can repeat within
        // a spawn.
        int32_t model = EngineRand() % static_cast<int32_t>(models.size());
        AddPiece(model, position, life, speed);
    }
}

void zvDebris::SpawnAll(const Vec3& position, float life, float speed) {
    for (size_t i = 0; i < models.size(); ++i) AddPiece(static_cast<int32_t>(i), position, life, speed);
}

void zvDebris::Update(float dt) {
    // Velocity changes before position, so this frame's move already uses the new velocity: with
    // acceleration (0, -10, 0) and dt 0.1, velocity y drops by 1, and position then moves by the
    // new velocity times 0.1.
    Vec3 dv = Vec3::Scale(acceleration, dt);
    for (size_t i = 0; i < pieces.size();) {
        DebrisPiece& piece = pieces[i];
        piece.orientation.RotateAxisAngle({1.0f, 0.0f, 0.0f}, piece.spin.x * dt * 5.0f);
        piece.orientation.RotateAxisAngle({0.0f, 1.0f, 0.0f}, piece.spin.y * dt * 5.0f);
        piece.orientation.RotateAxisAngle({0.0f, 0.0f, 1.0f}, piece.spin.z * dt * 5.0f);
        piece.velocity = Vec3::Add(piece.velocity, dv);
        piece.position = Vec3::Add(piece.position, Vec3::Scale(piece.velocity, dt));
        piece.life -= dt;
        if (piece.life <= 0.0f) {
            // Erasing keeps the remaining pieces in order; i is not advanced, so the piece that
            // moves into slot i is handled next.
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void zvDebris::Render(const RenderInfo& info) {
    if (info.camera == nullptr) return;
    for (const DebrisPiece& piece : pieces) {
        // A piece whose model index is outside the list is skipped and not drawn.
        if (piece.modelIndex < 0 || static_cast<size_t>(piece.modelIndex) >= models.size()) continue;
        MeshObject& model = *models[static_cast<size_t>(piece.modelIndex)];
        if (!(model.passMask & info.layerBit)) continue;
        // The box moves with the piece but does not turn with it.
        Vec3 centre = Vec3::Add(piece.position, model.box.centre);
        if (!info.camera->IsBoxVisible(centre, model.box.halfExtents)) continue;
        // The quaternion gives the rotation part; the bottom row then sets the translation to the
        // piece position plus the model's box centre.
        Matrix4 world = Matrix4::FromQuaternion(piece.orientation);
        world.m[3][0] = centre.x;
        world.m[3][1] = centre.y;
        world.m[3][2] = centre.z;
        model.Render(&world, info.layer);
    }
}

// The handlers return 1 after doing their work.
uint32_t zvDebris::OnEndGame(void*) {
    pieces.clear();
    return 1;
}

uint32_t zvDebris::OnUpdate(float* dt) {
    Update(*dt);
    return 1;
}

uint32_t zvDebris::OnRender(RenderInfo* info) {
    Render(*info);
    return 1;
}
