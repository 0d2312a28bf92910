/*
 * Checks how EntityDispatcher and ReceiverFilterList keep receivers and deliver messages.
 * Receivers register one handler per message id and join with a handle, and each add or remove is
 * told to the listeners and to the receiver. Broadcast walks a snapshot taken when it starts. A
 * Destroy made while a broadcast runs removes the receiver at once but only queues it, and
 * DeletePending frees it later. Filter lists keep the receivers that handle one of their ids. All
 * events go into one shared journal, which tests clear before they check its order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"

namespace {

// Message ids are computed at compile time from their names.
constexpr MessageId zvUpdate = MessageIdFromName("zvUpdate");
constexpr MessageId zvRender = MessageIdFromName("zvRender");

// One journal is shared by every receiver and the listener; tests that check it clear it first.
std::vector<std::string> journal;

// Handles count up from 3, so the first AddWithNewHandle gives handle 3, the next 4.
class TestDispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 3;
};

// Handles zvUpdate (running a per-object action) and records scene messages.
class Updater : public Receiver<Updater> {
public:
    // This name is what the listener and Dump print for an Updater.
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvUpdater_S", MessageIdFromName("zvUpdater")};
        return info;
    }
    explicit Updater(std::string name) : name(std::move(name)) {
        RegisterHandler<&Updater::OnSceneAdd>(zvSceneAdd);
        RegisterHandler<&Updater::OnSceneDel>(zvSceneDel);
        RegisterHandler<&Updater::OnUpdate>(zvUpdate);
    }
    ~Updater() override { journal.push_back("delete " + name); }
    uint32_t OnSceneAdd(SceneAddData* data) {
        journal.push_back("add " + name + " " + std::to_string(data->handle));
        // The add message names the receiver it was sent to.
        EXPECT_EQ(data->receiver, this);
        return 1;
    }
    uint32_t OnSceneDel(char*) {
        journal.push_back("del " + name);
        return 1;
    }
    // The count goes up before the action runs, so a receiver that destroys itself or others still
    // counts this call.
    uint32_t OnUpdate(float*) {
        ++updates;
        if (action) action();
        return 1;
    }
    std::string name;
    int updates = 0;
    std::function<void()> action;
};

// Handles only zvRender, so a list filtering on zvRender and zvUpdate keeps it for that one id.
class Renderer : public Receiver<Renderer> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"zvRenderer_C", MessageIdFromName("zvRenderer")};
        return info;
    }
    Renderer() { RegisterHandler<&Renderer::OnRender>(zvRender); }
    uint32_t OnRender(void*) {
        ++renders;
        return 1;
    }
    int renders = 0;
};

class RecordingListener : public DispatcherListener {
public:
    void OnAdd(MessageReceiver* r) override { journal.push_back(std::string("listener add ") + r->GetName().CStr()); }
    void OnRemove(MessageReceiver*) override { journal.push_back("listener remove"); }
    void OnDestroyed(MessageReceiver*) override { journal.push_back("listener destroyed"); }
};

}  // namespace

TEST(EntityDispatcher, AddAndRemoveTellListenersAndReceiverInOrder) {
    journal.clear();
    TestDispatcher dispatcher;
    RecordingListener listener;
    dispatcher.AddListener(&listener);
    Updater a("a");
    // The receiver gets handle 3 and the dispatcher becomes its owner.
    EXPECT_EQ(dispatcher.AddWithNewHandle(&a), 1u);
    EXPECT_EQ(a.Handle(), 3u);
    EXPECT_EQ(a.Owner(), &dispatcher);
    EXPECT_TRUE(dispatcher.Remove(&a));
    // The second Remove returns false, yet the journal shows the receiver and the listener told of
    // it a second time.
    EXPECT_FALSE(dispatcher.Remove(&a));
    EXPECT_EQ(a.Owner(), nullptr);
    EXPECT_EQ(a.Handle(), 3u);  // server handles survive removal
    std::vector<std::string> expected = {"listener add zvUpdater_S", "add a 3", "del a", "listener remove", "del a",
                                         "listener remove"};
    EXPECT_EQ(journal, expected);
}

// 0x80000001 is a client handle and is cleared on removal; a receiver added with handle 0 is
// stored but never found by it.
TEST(EntityDispatcher, ClientHandlesAreClearedOnRemovalAndHandleZeroIsNeverFound) {
    TestDispatcher dispatcher;
    Updater client("client"), zero("zero");
    dispatcher.Add(&client, 0x80000001u);
    dispatcher.Add(&zero, 0);
    EXPECT_EQ(dispatcher.FindByHandle(0x80000001u), &client);
    EXPECT_EQ(dispatcher.FindByHandle(0), nullptr);
    dispatcher.Remove(&client);
    EXPECT_EQ(client.Handle(), 0u);
    EXPECT_EQ(dispatcher.FindByHandle(0x80000001u), nullptr);
}

TEST(EntityDispatcher, BroadcastUsesASnapshotOfTheLiveList) {
    journal.clear();
    TestDispatcher dispatcher;
    auto* a = new Updater("a");
    auto* b = new Updater("b");
    auto* late = new Updater("late");
    dispatcher.AddWithNewHandle(a);
    dispatcher.AddWithNewHandle(b);
    // a adds a receiver and destroys b during the broadcast.
    a->action = [&] {
        if (!late->Owner()) dispatcher.AddWithNewHandle(late);
        if (b->Owner()) b->Destroy();
    };
    float dt = 0.1f;
    // The snapshot holds a and b: late, added during the walk, is not called, and b, destroyed
    // during it, still is.
    EXPECT_EQ(dispatcher.Broadcast(zvUpdate, &dt, 4, 0), 2u);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);  // removed but still alive: it gets this broadcast
    EXPECT_EQ(late->updates, 0);
    // The pending entry is b; it is freed only by DeletePending.
    EXPECT_EQ(dispatcher.PendingCount(), 1);
    dispatcher.DeletePending();
    EXPECT_EQ(journal.back(), "delete b");
    a->action = nullptr;
    // Now the live list is a and late, so the count is again 2.
    EXPECT_EQ(dispatcher.Broadcast(zvUpdate, &dt, 4, 0), 2u);
    EXPECT_EQ(late->updates, 1);
    delete a;  // from its destructor: unregistered without a message
    EXPECT_EQ(dispatcher.Receivers().size(), 1u);
    delete late;
}

TEST(EntityDispatcher, QueuedTwiceDeletedOnceAndUnownedDestroyIsImmediate) {
    journal.clear();
    TestDispatcher dispatcher;
    auto* a = new Updater("a");
    dispatcher.AddWithNewHandle(a);
    // QueueDelete followed by Destroy leaves one pending entry, so DeletePending frees the
    // receiver once.
    dispatcher.QueueDelete(a);
    a->Destroy();
    EXPECT_EQ(dispatcher.PendingCount(), 1);
    dispatcher.DeletePending();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "delete a"), 1);
    (new Updater("free"))->Destroy();
    EXPECT_EQ(journal.back(), "delete free");
}

// One target hit by two contacts in a frame: the second Destroy, made from inside a broadcast,
// is ignored; the target still gets the running broadcast and is deleted once.
TEST(EntityDispatcher, DestroyingTwiceDeletesOnce) {
    journal.clear();
    TestDispatcher dispatcher;
    auto* first = new Updater("first");
    auto* second = new Updater("second");
    auto* target = new Updater("target");
    for (Updater* u : {first, second, target}) dispatcher.AddWithNewHandle(u);
    first->action = [&] { target->Destroy(); };
    second->action = [&] { target->Destroy(); };
    float dt = 0.1f;
    // The snapshot holds all three; target runs last and is still updated after both Destroy
    // calls.
    EXPECT_EQ(dispatcher.Broadcast(zvUpdate, &dt, 4, 0), 3u);
    EXPECT_EQ(target->updates, 1);
    target->Destroy();
    // Only the first Destroy removes target: one "del target" line and no deletion until
    // DeletePending.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "del target"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "delete target"), 0);
    EXPECT_EQ(dispatcher.PendingCount(), 1);
    dispatcher.DeletePending();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "delete target"), 1);
    EXPECT_EQ(dispatcher.Receivers().size(), 2u);
    delete first;
    delete second;
}

// A handler that broadcasts again: the inner broadcast takes its own snapshot (with a receiver
// added just before it), and the outer one goes on over the snapshot it took first; a receiver
// destroyed inside still gets both.
TEST(EntityDispatcher, NestedBroadcastsKeepTheirOwnSnapshots) {
    journal.clear();
    TestDispatcher dispatcher;
    Updater a("a"), b("b"), d("d");
    auto* c = new Updater("c");
    for (Updater* u : {&a, &b, c}) dispatcher.AddWithNewHandle(u);
    float dt = 0.1f;
    int depth = 0;
    uint32_t inner = 0;
    // The depth guard keeps the inner broadcast from starting a third one. d joins just before the
    // inner walk, so its snapshot has a, b, c and d, giving 4, while the outer walk stays on a, b
    // and c, giving 3.
    a.action = [&] {
        if (depth > 0) return;
        ++depth;
        dispatcher.AddWithNewHandle(&d);
        inner = dispatcher.Broadcast(zvUpdate, &dt, 4, 0);
        --depth;
    };
    b.action = [&] {
        // c is destroyed inside the inner walk, yet both snapshots still hold it, so it is updated
        // twice.
        if (depth > 0) c->Destroy();
    };
    EXPECT_EQ(dispatcher.Broadcast(zvUpdate, &dt, 4, 0), 3u);
    EXPECT_EQ(inner, 4u);
    EXPECT_EQ(a.updates, 2);
    EXPECT_EQ(b.updates, 2);
    EXPECT_EQ(c->updates, 2);
    EXPECT_EQ(d.updates, 1);
    dispatcher.DeletePending();
    EXPECT_EQ(journal.back(), "delete c");
}

TEST(ReceiverFilterList, KeepsOnlyReceiversThatHandleItsIds) {
    ReceiverFilterList renderList;
    ReceiverFilterList updateList;
    TestDispatcher dispatcher;
    Updater u("u");
    Renderer r;
    dispatcher.AddWithNewHandle(&u);
    // u was added before this list was attached, yet the list holds it after attaching, so Kept
    // counts u and r.
    renderList.AddMessageId(zvRender);
    renderList.AddMessageId(zvUpdate);  // r handles only one of the two: kept once
    dispatcher.AddListener(&renderList);
    dispatcher.AddWithNewHandle(&r);
    EXPECT_EQ(renderList.Kept().size(), 2u);

    dispatcher.AddListener(&updateList);
    EXPECT_TRUE(updateList.Kept().empty());
    // An id added to an attached list rebuilds it from the live receivers, so u is found.
    updateList.AddMessageId(zvUpdate);  // attached: rebuilt from the live receivers
    ASSERT_EQ(updateList.Kept().size(), 1u);
    EXPECT_EQ(updateList.Kept()[0], &u);
    float dt = 0;
    EXPECT_EQ(updateList.Broadcast(zvUpdate, &dt, 4, 0), 1u);

    dispatcher.Remove(&r);
    EXPECT_EQ(renderList.Kept().size(), 1u);
    {
        // Destroyed at the end of the block without a Remove, gone drops out of the list through
        // its destructor.
        Renderer gone;
        dispatcher.AddWithNewHandle(&gone);
        EXPECT_EQ(renderList.Kept().size(), 2u);
    }
    EXPECT_EQ(renderList.Kept().size(), 1u);  // its destructor unregistered it
}

TEST(EntityDispatcher, DumpPrintsACensusByType) {
    TestDispatcher dispatcher;
    Updater e1("1"), e2("2"), e3("3");
    Renderer chopper;
    dispatcher.AddWithNewHandle(&e1);
    dispatcher.AddWithNewHandle(&chopper);
    dispatcher.AddWithNewHandle(&e2);
    dispatcher.AddWithNewHandle(&e3);
    zvtest::LogCapture log(0);
    dispatcher.Dump();
    // Types are listed in the order their first receiver was added, each with its count and a
    // blank line.
    std::vector<std::string> expected = {
        "^1EntityDump list (4 entities active)",
        "^1EntityDump stats (2 types active)",
        "EntityType: Name = zvUpdater_S",
        "EntityType: Count = 3",
        "",
        "EntityType: Name = zvRenderer_C",
        "EntityType: Count = 1",
        "",
        "^1EntityDump complete (4 entities active) (2 types active)",
    };
    EXPECT_EQ(log.Lines(), expected);
}

// Receivers that leave during a broadcast (themselves or one already visited) must not make the
// walk skip the receiver after them, and a receiver removed before its turn is not called.
TEST(ReceiverFilterList, BroadcastReachesEveryoneWhenReceiversLeaveDuringIt) {
    struct Case {
        const char* name;
        int remover;  // index of the receiver whose update removes someone
        int removed;  // index of the receiver it removes
        std::vector<int> expectedUpdates;
    };
    // Removing itself, or one already visited, must not make the walk skip the next receiver. A
    // later one removed before its turn is not called.
    const Case cases[] = {
        {"removes itself", 1, 1, {1, 1, 1, 1}},
        {"removes an earlier one", 2, 0, {1, 1, 1, 1}},
        {"removes a later one", 1, 2, {1, 1, 0, 1}},
        {"first removes itself", 0, 0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDispatcher dispatcher;
        ReceiverFilterList updateList;
        updateList.AddMessageId(zvUpdate);
        dispatcher.AddListener(&updateList);
        std::vector<std::unique_ptr<Updater>> updaters;
        for (int i = 0; i < 4; ++i) {
            updaters.push_back(std::make_unique<Updater>("u" + std::to_string(i)));
            dispatcher.AddWithNewHandle(updaters.back().get());
        }
        Updater* victim = updaters[c.removed].get();
        // The lambda captures victim and dispatcher by reference; both outlive the broadcast.
        updaters[c.remover]->action = [&] { dispatcher.Remove(victim); };
        float dt = 0;
        updateList.Broadcast(zvUpdate, &dt, 4, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(updaters[i]->updates, c.expectedUpdates[i]) << "receiver " << i;
        // After the removal, three of the four updaters are left in the list.
        EXPECT_EQ(updateList.Kept().size(), 3u);
    }
}
