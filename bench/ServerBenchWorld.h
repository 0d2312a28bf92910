// What the server benchmarks share: a working folder holding the demo world, and for the
// collision baselines the world's mesh loaded by the game's server world into a collision space
// of its own, with a receiver that counts the contacts the bare queries report.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "collision/PhysicsSpace.h"
#include "core/EntityDispatcher.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"
#include "game/world/zvWorld_S.h"
#include "zvgen/DemoWorld.h"

namespace benchworld {

// A temporary folder with the demo world and one chopper type, entered while it lives.
class DemoFolder {
public:
    DemoFolder() {
        char pattern[] = "/tmp/zvbench.XXXXXX";
        path_ = mkdtemp(pattern);
        std::string error;
        MakeDemoWorld(path_, &error);
        std::filesystem::create_directories(path_ / "Choppers" / "Hawk");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~DemoFolder() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// The demo world's mesh in a collision space, registered with a dispatcher of its own.
class BaselineWorld {
public:
    BaselineWorld() : world_(std::make_unique<zvWorld_S>()) {
        dispatcher_.Add(world_.get(), 2);
        world_->Load("Maps\\World.ZVW", nullptr);
        space_.Add(world_->CollisionMesh());
    }
    PhysicsSpace& Space() { return space_; }
    // Takes the world out of the dispatcher and the space.
    void Release() {
        dispatcher_.Unregister(world_.get());
        space_.Remove(world_->CollisionMesh());
    }

private:
    struct NullDispatcher : EntityDispatcher {
        uint32_t AllocateHandle() override { return next++; }
        uint32_t NextHandle() const override { return next; }
        uint32_t next = 3;
    };
    NullDispatcher dispatcher_;
    PhysicsSpace space_;
    std::unique_ptr<zvWorld_S> world_;
};

// Counts the contacts reported to it; Names gives the entity class name and the message name.
template <typename Names>
class ContactSink : public Receiver<ContactSink<Names>> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{Names::kClassName, MessageIdFromName(Names::kMessageName)};
        return info;
    }
    ContactSink() { this->template RegisterHandler<&ContactSink::OnContact>(zvContact); }
    uint32_t OnContact(ContactData*) {
        ++contacts;
        return 1;
    }
    int contacts = 0;
};

}  // namespace benchworld
