// What the weapon tests meet: a target sphere in the server's collision space that answers the
// target query and records the damage it takes, and a client session logged in to a running
// server application over TCP on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "collision/PhysicsGeometry.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"
#include "game/server/ServerApp.h"
#include "game/session/SessionHost.h"
#include "game/session/zvClientGame.h"
#include "net/NetClient.h"
#include "net/NetTestSupport.h"

namespace weapontest {

inline const Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// A sphere that answers zvTargetData and keeps every zvDamage it gets. Its category is 2 (what
// bullets and bombs hit) unless the test gives another.
class Target : public Receiver<Target> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"WeaponTestTarget", MessageIdFromName("WeaponTestTarget")};
        return info;
    }
    Target(const Vec3& at, float radius, uint32_t category = 2) : sphere(radius) {
        RegisterHandler<&Target::OnTargetData>(zvTargetData);
        RegisterHandler<&Target::OnDamage>(zvDamage);
        sphere.SetOwner(this);
        sphere.SetPosition(at);
        sphere.SetCategoryBits(category);
        sphere.SetCollideBits(0);
        sphere.SetContactOrder(0);
    }
    uint32_t OnTargetData(TargetInfo* info) {
        info->position = sphere.GetPosition();
        info->orientation = kIdentity;
        info->velocity = velocity;
        info->status = 1.0f;
        return 1;
    }
    uint32_t OnDamage(DamageInfo* damage) {
        damages.push_back(*damage);
        return 1;
    }

    PhysicsSphere sphere;
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    std::vector<DamageInfo> damages;
};

// Adds targets to a server application's dispatcher and collision space and takes them out again.
class TargetList {
public:
    explicit TargetList(ServerApp* app) : app_(app) {}
    ~TargetList() { Clear(); }
    TargetList(const TargetList&) = delete;
    TargetList& operator=(const TargetList&) = delete;

    Target* Add(const Vec3& at, float radius, uint32_t category = 2) {
        auto* target = new Target(at, radius, category);
        app_->Game().Dispatcher().AddWithNewHandle(target);
        GeometryData add{&target->sphere};
        app_->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
        targets_.push_back(target);
        return target;
    }
    void Clear() {
        for (Target* target : targets_) {
            GeometryData del{&target->sphere};
            app_->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryDel, &del, sizeof(del), 0);
            app_->Game().Dispatcher().Remove(target);
            delete target;
        }
        targets_.clear();
    }

private:
    ServerApp* app_;
    std::vector<Target*> targets_;
};

class NullClientHost : public ClientSessionHost {
public:
    void EnterGame(uint32_t, const SharedName&, uint32_t, uint32_t) override { entered = true; }
    bool entered = false;
};

// A client session logged in to the server application; Step runs a server frame and lets the
// client take what arrived.
class ClientRig {
public:
    explicit ClientRig(ServerApp* app) : app_(app) {
        game.Dispatcher().Attach(&net);
        game.SetHost(&host);
    }
    ~ClientRig() { game.Disconnect(); }
    ClientRig(const ClientRig&) = delete;
    ClientRig& operator=(const ClientRig&) = delete;

    bool LogIn() {
        if (!game.Connect("127.0.0.1", app_->ListenPort())) return false;
        return nettest::PumpUntil([&] { return host.entered; }, [&] { Step(0.0f); });
    }
    void Step(float dt) {
        app_->Step(dt);
        game.Dispatcher().DeletePending();
        net.Update(dt);
    }
    // Runs frames of dt until done() holds (at most a few seconds of real time).
    bool StepUntil(float dt, const std::function<bool()>& done) {
        return nettest::PumpUntil(done, [&] { Step(dt); });
    }
    // Client frames: zvUpdate to every client entity.
    void UpdateClient(float dt) { game.Dispatcher().Broadcast(zvUpdate, &dt, sizeof(dt), 0); }

    NetClient net;
    zvClientGame game;
    NullClientHost host;

private:
    ServerApp* app_;
};

// The receivers of one class in a dispatcher.
template <typename T>
std::vector<T*> AllOf(const EntityDispatcher& dispatcher) {
    std::vector<T*> found;
    for (MessageReceiver* receiver : dispatcher.Receivers())
        if (auto* object = dynamic_cast<T*>(receiver)) found.push_back(object);
    return found;
}

}  // namespace weapontest
