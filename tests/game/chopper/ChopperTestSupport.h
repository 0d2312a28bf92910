// A server chopper in a server session without a network: the session's dispatcher and
// collision space, a recording mission under handle 2, and stand-ins for what the chopper meets
// (a target with a sphere in the space, flat ground, weapons that record their input), and
// the keys and mouse of a client's frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "collision/PhysicsGeometry.h"
#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/GameMessages.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/ChopperWeapons.h"
#include "game/chopper/zvChopper_S.h"
#include "game/rules/DamageRules.h"
#include "game/session/SessionHandles.h"
#include "game/session/zvServerGame.h"
#include "game/world/WorldFixtures.h"
#include "input/Input.h"

namespace choppertest {

// The numbers of the first folder's type (first = true) or of every other.
inline ChopperType MakeType(bool first) {
    ChopperType type;
    type.path = first ? "Choppers\\Alpha" : "Choppers\\Beta";
    type.name = first ? "Alpha" : "Beta";
    type.id = ChopperTypeId(type.path);
    type.maxHealth = first ? 250.0f : 150.0f;
    type.forwardResponse = 1.0f;
    type.lateralResponse = 5.0f;
    type.verticalResponse = 5.0f;
    type.forwardThrust = first ? 80.0f : 120.0f;
    type.lateralThrust = first ? 500.0f : 750.0f;
    type.verticalThrust = first ? 500.0f : 750.0f;
    type.rocketAmmo = first ? 80 : 40;
    type.missileAmmo = first ? 16 : 8;
    return type;
}

// Something the seeker can find: a sphere of category 32 that answers zvTargetData.
class TargetStub : public MessageReceiver {
public:
    TargetStub(const Vec3& position, float status) : sphere(1.0f), status(status) {
        sphere.SetOwner(this);
        sphere.SetPosition(position);
        sphere.SetCategoryBits(32);
        sphere.SetCollideBits(0);
    }
    SharedName GetName() const override { return "zvTestTarget"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvTestTarget"); }
    bool CanHandle(MessageId id) override { return id == zvTargetData; }
    uint32_t HandleMessage(MessageId id, void* data, uint32_t, uint32_t) override {
        if (id != zvTargetData) return 0;
        auto* info = static_cast<TargetInfo*>(data);
        info->position = sphere.GetPosition();
        info->status = status;
        return 1;
    }
    PhysicsSphere sphere;
    float status;
};

// A weapon that records its input and answers ammunition queries.
class WeaponStub : public MessageReceiver {
public:
    SharedName GetName() const override { return "zvTestWeapon"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvTestWeapon"); }
    bool CanHandle(MessageId) override { return true; }
    uint32_t HandleMessage(MessageId id, void* data, uint32_t, uint32_t) override {
        if (id == zvWeaponInput) inputs.push_back(*static_cast<WeaponInput*>(data));
        if (id == zvWeaponSetAmmo) ammo = *static_cast<int32_t*>(data);
        if (id == zvWeaponGetAmmo) *static_cast<int32_t*>(data) = ammo;
        return 1;
    }
    std::vector<WeaponInput> inputs;
    int32_t ammo = 0;
    int32_t kind = -1;
};

inline std::vector<WeaponStub*>& MadeWeapons() {
    static std::vector<WeaponStub*> made;
    return made;
}

// The mounts the last chopper handed to its chain gun and rocket launcher.
inline std::vector<Vec3>& LastBarrels() {
    static std::vector<Vec3> barrels;
    return barrels;
}
inline std::vector<ChopperBodyPart>& LastPods() {
    static std::vector<ChopperBodyPart> pods;
    return pods;
}

inline void InstallWeaponStubs() {
    MadeWeapons().clear();
    ChopperWeaponMaker maker;
    maker.chainGun = [](uint32_t, const std::vector<Vec3>& barrels) -> MessageReceiver* {
        LastBarrels() = barrels;
        MadeWeapons().push_back(new WeaponStub());
        return MadeWeapons().back();
    };
    maker.launcher = [](uint32_t, int32_t kind, int32_t ammo, const std::vector<ChopperBodyPart>& pods) -> MessageReceiver* {
        if (kind == 0) LastPods() = pods;
        auto* weapon = new WeaponStub();
        weapon->kind = kind;
        weapon->ammo = ammo;
        MadeWeapons().push_back(weapon);
        return weapon;
    };
    SetChopperWeaponMaker(maker);
}

inline void RemoveWeaponStubs() {
    SetChopperWeaponMaker({});
    MadeWeapons().clear();
}

// One chopper of the type at (0, 100, 0), owned by client 7, in a session of its own.
class ChopperRig {
public:
    explicit ChopperRig(bool firstType = true) : type(MakeType(firstType)) {
        FillDamageTable();
        game.Dispatcher().Add(&mission, kMissionHandle);
        chopper = new zvChopper_S(&type);
        chopper->Respawn({0.0f, 100.0f, 0.0f});
        chopper->SetOwnerClient(7);
        game.Dispatcher().AddWithNewHandle(chopper);
    }
    ~ChopperRig() {
        chopper->Destroy();
        game.Dispatcher().DeletePending();
        game.Dispatcher().Unregister(&mission);
    }
    ChopperRig(const ChopperRig&) = delete;
    ChopperRig& operator=(const ChopperRig&) = delete;

    void Update(float dt, int times = 1) {
        for (int i = 0; i < times; ++i) chopper->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    }
    void Input(uint32_t buttons, float axisX = 0.0f, float axisY = 0.0f) {
        ChopperControls controls{axisX, axisY, buttons};
        chopper->HandleMessage(zvChopperInput, &controls, sizeof(controls), 7);
    }
    void Damage(float amount, uint32_t kind, uint32_t source) {
        DamageInfo damage{amount, static_cast<int32_t>(kind), source};
        chopper->HandleMessage(zvDamage, &damage, sizeof(damage), 0);
    }
    // Adds a receiver with a geometry to the dispatcher and the collision space.
    void AddToSpace(MessageReceiver* receiver, PhysicsGeometry* geometry) {
        game.Dispatcher().AddWithNewHandle(receiver);
        GeometryData add{geometry};
        game.HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
    }

    zvServerGame game;
    worldtest::Recorder mission;
    ChopperType type;
    zvChopper_S* chopper = nullptr;
};

// Keys held, keys pressed this frame and the mouse movement of this frame.
class FrameInput : public Input {
public:
    void Init(Window*, bool) override {}
    void Update(float) override {}
    bool IsDown(KeyCode code) override { return held.count(code) != 0; }
    bool WasPressed(KeyCode code) override { return pressed.count(code) != 0; }
    const float* GetMouseMovement() override { return mouse; }
    void OnCharacter(uint32_t) override {}
    std::set<KeyCode> held;
    std::set<KeyCode> pressed;
    float mouse[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace choppertest
