// The chopper's client half in a whole game over TCP on 127.0.0.1: the demo world and the demo
// chopper types, a server application and a client application with a recording video device.
// The client's mission asks for the player's chopper, the camera follows it, held keys and mouse
// movement steer it through the server's flight model, one press of the rocket key fires one
// rocket, and each rocket hides the next launch pod of the body this client draws for two seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ChopperTestSupport.h"
#include "TestSupport.h"
#include "engine/Options.h"
#include "game/chopper/ChopperBody.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/client/ClientApp.h"
#include "game/mission/zvBaseMission_C.h"
#include "game/server/ServerApp.h"
#include "game/weapons/zvRocket_S.h"
#include "input/ControlOption.h"
#include "net/NetTestSupport.h"
#include "render/MeshObject.h"
#include "game/DemoGameFixture.h"
#include "zvgen/DemoCameraPresets.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/DemoWorld.h"

namespace {

constexpr float kFrameTime = 0.02f;
constexpr KeyCode kKeyE = 0x12;
constexpr KeyCode kKeyR = 0x13;

float Distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class ChopperClientGameTest : public zvtest::DemoGameTest {
protected:
    void SetUp() override {
        ControlOption* options = ControlOptions();
        for (int bit = 0; bit < kControlActions; ++bit) {
            saved.push_back(options[bit].binding);
            options[bit].binding = KeyBinding();
        }
        options[4].binding.key1 = kKeyE;  // climb
        options[7].binding.key1 = kKeyR;  // rockets
        MouseSensitivityOption().SetInt(50);  // one mouse step is one unit of steering
        SetActiveInput(&input);
        StartDemoGame();
    }
    void TearDown() override {
        StopDemoGame();
        SetActiveInput(nullptr);
        for (int bit = 0; bit < kControlActions; ++bit) ControlOptions()[bit].binding = saved[bit];
    }
    // One frame of both applications, the client's input step included.
    void Frame() {
        server->Step(kFrameTime);
        client->timeActive = 10.0f;
        client->HandleInput();
        client->Step(kFrameTime);
        input.pressed.clear();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    zvChopper_C* Local() const { return client->Mission() != nullptr ? client->Mission()->LocalChopper() : nullptr; }
    // The player's rockets alive on the server (enemies fire missiles too).
    size_t ServerRockets() const {
        size_t count = 0;
        for (MessageReceiver* receiver : server->Game().Dispatcher().Receivers()) {
            auto* rocket = dynamic_cast<zvRocket_S*>(receiver);
            if (rocket != nullptr && Local() != nullptr && rocket->Carrier() == Local()->Handle()) ++count;
        }
        return count;
    }

    std::vector<KeyBinding> saved;
    choppertest::FrameInput input;
};

TEST_F(ChopperClientGameTest, PlayerChopperClimbsTurnsAndFiresWithTheCameraFollowing) {
    ASSERT_TRUE(nettest::PumpUntil([&] { return Local() != nullptr; }, [&] { Frame(); }));
    zvChopper_C* chopper = Local();
    EXPECT_TRUE(chopper->IsLocal());
    EXPECT_STREQ(chopper->Label().CStr(), "Varnel");
    EXPECT_EQ(client->EntityCamera().ViewEntity(), chopper->Handle());
    EXPECT_EQ(client->Mission()->Players().size(), 1u);

    // Climb: the chopper rises, and the camera's look point rises with it.
    Frames(20);
    const float startY = chopper->Position().y;
    input.held = {kKeyE};
    Frames(100);
    input.held.clear();
    EXPECT_GT(chopper->Position().y, startY + 10.0f);
    // Preset 0 looks at a point 3 above the chopper from 18 behind it.
    Frames(60);
    const Vec3 expectedLook = Vec3::Add(chopper->Position(), {0.0f, 3.0f, 0.0f});
    EXPECT_LT(Distance(client->EntityCamera().LookPoint(), expectedLook), 1.0f);
    EXPECT_NEAR(Distance(client->EntityCamera().position, client->EntityCamera().LookPoint()), 18.0f, 0.5f);

    // Mouse to the right: the nose swings toward +x, and the camera turns behind it.
    const Vec3 before = Matrix4::FromQuaternion(chopper->Orientation()).RotateVector({0.0f, 0.0f, 1.0f});
    input.mouse[0] = 5.0f;
    Frames(20);
    input.mouse[0] = 0.0f;
    Frames(60);
    const Vec3 after = Matrix4::FromQuaternion(chopper->Orientation()).RotateVector({0.0f, 0.0f, 1.0f});
    EXPECT_GT(after.x, before.x + 0.3f);
    const Vec3 camForward = Matrix4::FromQuaternion(client->EntityCamera().orientation).RotateVector({0, 0, 1});
    EXPECT_GT(camForward.x * after.x + camForward.z * after.z, 0.9f) << "the camera looks the chopper's way";

    // One press of the rocket key: one rocket leaves.
    ASSERT_EQ(ServerRockets(), 0u);
    input.held = {kKeyR};
    input.pressed = {kKeyR};
    Frames(10);
    input.held.clear();
    Frames(10);
    EXPECT_EQ(ServerRockets(), 1u);
}

// After each rocket the pod next in turn disappears from the chopper this client draws for two
// seconds: the pods take turns from the first, so shot k hides pod k + 1 (wrapping around).
TEST_F(ChopperClientGameTest, EachRocketHidesTheNextPodOfTheDrawnBodyForTwoSeconds) {
    ASSERT_TRUE(nettest::PumpUntil([&] { return Local() != nullptr; }, [&] { Frame(); }));
    zvChopper_C* chopper = Local();
    ASSERT_NE(chopper->Body(), nullptr);
    const std::vector<ChopperBodyPart> pods = chopper->Type()->body->PartsStartingWith("Mini Rockets");
    ASSERT_GE(pods.size(), 2u);
    Frames(20);
    // Which pods the drawn body hides, in pod order.
    auto hiddenPods = [&] {
        std::vector<int> hidden;
        for (size_t i = 0; i < pods.size(); ++i)
            if (chopper->Body()->nodes[static_cast<size_t>(pods[i].node)].hidden) hidden.push_back(static_cast<int>(i));
        return hidden;
    };
    ASSERT_TRUE(hiddenPods().empty());

    for (size_t shot = 0; shot <= pods.size(); ++shot) {
        SCOPED_TRACE("shot " + std::to_string(shot));
        input.held = {kKeyR};
        input.pressed = {kKeyR};
        Frame();
        input.held.clear();
        ASSERT_TRUE(nettest::PumpUntil([&] { return !hiddenPods().empty(); }, [&] { Frame(); }));
        EXPECT_EQ(hiddenPods(), std::vector<int>{static_cast<int>((shot + 1) % pods.size())});
        // Still hidden after 1.8 s, shown again after 2.2 s.
        Frames(90);
        EXPECT_EQ(hiddenPods().size(), 1u);
        Frames(20);
        EXPECT_TRUE(hiddenPods().empty());
    }
}

}  // namespace
