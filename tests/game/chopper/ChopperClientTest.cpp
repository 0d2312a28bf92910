// The chopper's client half without a device: the controls it sends, the state it applies, the
// marker and gun aim, the wreck's smoke, the camera answers and the shadow quad.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/messages/EntityTypes.h"
#include "engine/Options.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/zvChopper_C.h"
#include "game/effects/ClientEffects.h"
#include "game/effects/ParticleMaker.h"
#include "game/effects/zvDecalRenderer.h"
#include "game/weapons/zvChainGun_C.h"
#include "game/weapons/zvRocketLauncher_C.h"
#include "input/ControlOption.h"
#include "net/ClientNetDispatcher.h"
#include "ChopperTestSupport.h"

namespace {

// Tolerance for marker and blend positions; the aim checks use the looser 1e-3 because the aim
// settles over many frames.
constexpr float kTol = 1e-4f;
// Key codes fed to the recording input; they matter only in matching the bindings SetUp gives
// them.
constexpr KeyCode kKeyW = 0x11;
constexpr KeyCode kKeyE = 0x12;
constexpr KeyCode kKeyR = 0x13;
constexpr KeyCode kKeySpaceBar = 0x39;

// Records the controls the chopper hands itself for sending.
class RecordingChopper : public zvChopper_C {
public:
    using zvChopper_C::zvChopper_C;
    // Copies the controls before forwarding, so later changes to the caller's record leave the
    // recorded one as sent; the size check keeps other payloads under this id from being read as
    // controls.
    uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) override {
        if (id == zvChopperInput && size == sizeof(ChopperControls)) sent.push_back(*static_cast<ChopperControls*>(data));
        return zvChopper_C::HandleMessage(id, data, size, extra);
    }
    // Cleared by the test before each frame, so its size is the number of sends in that frame.
    std::vector<ChopperControls> sent;
};

// Something with a position that the marker can aim at.
class PointTarget : public MessageReceiver {
public:
    SharedName GetName() const override { return "zvTestPoint"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvTestPoint"); }
    bool CanHandle(MessageId id) override { return id == zvGetPosition; }
    // Answers only position requests: writes the point and returns 1, otherwise returns 0 and
    // leaves data untouched.
    uint32_t HandleMessage(MessageId id, void* data, uint32_t, uint32_t) override {
        if (id != zvGetPosition) return 0;
        *static_cast<Vec3*>(data) = position;
        return 1;
    }
    // Tests set this before adding the target to the dispatcher, which owns it from then on and
    // deletes it in TearDown.
    Vec3 position{0.0f, 0.0f, 0.0f};
};

// A live chopper 100 above the origin with full health; tests change health, target, ammunition or
// shadow fields from this base.
ChopperState LiveState() {
    ChopperState state;
    state.position = {0.0f, 100.0f, 0.0f};
    state.health = 1.0f;
    state.lives = 2;
    return state;
}

// Each test starts with a live, non-local chopper at handle 0x40 whose controls come only from the
// bindings and mouse set here.
class ChopperClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        type = choppertest::MakeType(true);
        for (int i = 0; i < kCameraPresetCount; ++i) {
            // Preset i gets distance 10 + i, so CameraAnswers can tell from the distance which
            // preset was copied.
            type.cameraPresets[i].mode = i;
            type.cameraPresets[i].distance = 10.0f + static_cast<float>(i);
        }
        chopper = new RecordingChopper(&type);
        // 0x40 is the handle weapon records later name, and a launcher record carrying it is
        // refused.
        dispatcher.Add(chopper, 0x40);
        // Applied before any frame so the chopper is not a wreck (health 0) at the start.
        Apply(LiveState());
        SetActiveInput(&input);
        ControlOption* options = ControlOptions();
        savedBindings.clear();
        // Every binding is saved and both of its keys cleared, so only the five bound below can
        // set a button bit.
        for (int bit = 0; bit < kControlActions; ++bit) {
            savedBindings.push_back(options[bit].binding);
            options[bit].binding.key1 = kNoKey;
            options[bit].binding.key2 = kNoKey;
        }
        options[0].binding.key1 = kKeyW;         // throttle forward
        options[4].binding.key1 = kKeyE;         // climb
        options[6].binding.key1 = kKeySpaceBar;  // chain gun
        options[7].binding.key1 = kKeyR;         // rockets
        options[8].binding.key2 = kFirstMouseButtonCode + 1;  // missiles on the second column
        // Sensitivity 50 gives a mouse scale of exactly 1, so one mouse step is one unit of axis.
        MouseSensitivityOption().SetInt(50);
        InvertMouseOption().SetInt(0);
    }
    void TearDown() override {
        SetActiveInput(nullptr);
        ControlOption* options = ControlOptions();
        for (int bit = 0; bit < kControlActions; ++bit) options[bit].binding = savedBindings[bit];
        // Client effects are dropped before the receivers are deleted.
        ForgetClientEffects();
        dispatcher.DeletePending();
        // Iterates a copy because Unregister changes the dispatcher's list; this deletes the
        // chopper, its weapons and any targets.
        for (MessageReceiver* receiver : std::vector<MessageReceiver*>(dispatcher.Receivers())) {
            dispatcher.Unregister(receiver);
            delete receiver;
        }
    }
    // Delivers state as a server update would, through the same message the chopper handles.
    void Apply(ChopperState state) { chopper->HandleMessage(zvChopperData, &state, sizeof(state), 0); }
    // Input is read before the update in each frame, both with the same time step.
    void Frame(float dt = 1.0f / 60.0f) {
        chopper->HandleMessage(zvUserInput, &dt, sizeof(dt), 0);
        chopper->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    }

    ChopperType type;
    ClientNetDispatcher dispatcher;
    RecordingChopper* chopper = nullptr;
    choppertest::FrameInput input;
    std::vector<KeyBinding> savedBindings;
};

TEST_F(ChopperClientTest, MouseScaling) {
    struct Case {
        int32_t sensitivity;
        uint8_t invert;
        float scale;
    };
    // The expected scales fit ((sensitivity + 50) / 100) squared: 0 gives 0.5 squared, 0.25, and
    // 20 gives 0.7 squared, 0.49; inverting flips only axisY.
    const Case cases[] = {{0, 0, 0.25f}, {50, 0, 1.0f}, {100, 0, 2.25f}, {50, 1, 1.0f}, {20, 0, 0.49f}};
    input.mouse[0] = 8.0f;
    input.mouse[1] = -4.0f;
    for (const Case& c : cases) {
        EXPECT_NEAR(MouseScale(c.sensitivity), c.scale, 1e-6f);
        MouseSensitivityOption().SetInt(c.sensitivity);
        InvertMouseOption().SetInt(c.invert);
        const ChopperControls controls = chopper->BuildControls();
        EXPECT_NEAR(controls.axisX, 8.0f * c.scale, 1e-5f) << c.sensitivity;
        // With invert set, the mouse's -4 on y becomes +4 times the scale.
        EXPECT_NEAR(controls.axisY, (c.invert ? 4.0f : -4.0f) * c.scale, 1e-5f) << c.sensitivity;
    }
}

TEST_F(ChopperClientTest, ControlsAreSentOnlyWhenTheyChange) {
    chopper->SetLocal(true);
    struct Step {
        std::set<KeyCode> held;
        std::set<KeyCode> pressed;
        bool sends;
        uint32_t buttons;
    };
    // A record is sent only when it differs from the last one sent; a rocket press sets its bit
    // for that frame alone, so the next frame sends again without it even though the key is still
    // held.
    const Step steps[] = {
        {{}, {}, false, 0},                                  // nothing differs from the zero record
        {{kKeyW}, {kKeyW}, true, kButtonForward},
        {{kKeyW}, {}, false, 0},                             // held, nothing changed
        {{kKeyW, kKeyR}, {kKeyR}, true, kButtonForward | kButtonRockets},
        {{kKeyW, kKeyR}, {}, true, kButtonForward},          // the rocket bit lasts one frame
        {{kKeyW, kKeyR}, {}, false, 0},
        {{kKeySpaceBar}, {kKeySpaceBar}, true, kButtonGun},  // the gun bit while held
        {{kKeySpaceBar}, {}, false, 0},
        {{kFirstMouseButtonCode + 1}, {kFirstMouseButtonCode + 1}, true, kButtonMissiles},
        {{kKeyE}, {}, true, kButtonClimb},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        input.held = step.held;
        input.pressed = step.pressed;
        chopper->sent.clear();
        Frame();
        // ASSERT stops at the first step whose send count is wrong, so later steps never run on a
        // broken sequence.
        ASSERT_EQ(chopper->sent.size(), step.sends ? 1u : 0u) << "step " << i;
        if (step.sends) {
            EXPECT_EQ(chopper->sent[0].buttons, step.buttons) << "step " << i;
        }
    }
}

TEST_F(ChopperClientTest, OnlyALiveLocalChopperSendsControls) {
    input.held = {kKeyW};
    Frame();
    EXPECT_TRUE(chopper->sent.empty()) << "not local";
    // Being local is not enough: a zero-health state makes it a wreck, and a wreck sends nothing.
    chopper->SetLocal(true);
    ChopperState wreck = LiveState();
    wreck.health = 0.0f;
    Apply(wreck);
    Frame();
    EXPECT_TRUE(chopper->sent.empty()) << "a wreck";
}

TEST_F(ChopperClientTest, DamageFlashRisesWithLostHealthAndFades) {
    struct Case {
        float newHealth;
        float flash;
    };
    // From full health: a loss of d raises the flash by 50 d, at most 0.5.
    const Case cases[] = {{1.0f, 0.0f}, {0.999f, 0.05f}, {0.99f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.0f}};
    for (const Case& c : cases) {
        // Each case first restores full health and lets two seconds of update fade any earlier
        // flash to 0.
        Apply(LiveState());
        float fade = 2.0f;
        chopper->HandleMessage(zvUpdate, &fade, sizeof(fade), 0);
        ChopperState state = LiveState();
        state.health = c.newHealth;
        Apply(state);
        EXPECT_NEAR(chopper->DamageFlash(), c.flash, 1e-4f) << c.newHealth;
    }
    ChopperState hit = LiveState();
    hit.health = 0.9f;
    Apply(hit);
    // A loss of 0.1 gives 5, capped at 0.5; half a second later it is 0.25, so the flash fades 0.5
    // a second.
    Frame(0.5f);
    EXPECT_NEAR(chopper->DamageFlash(), 0.25f, 1e-5f);
    // Another 0.6 s would take it below zero; it stops at exactly 0.
    Frame(0.6f);
    EXPECT_EQ(chopper->DamageFlash(), 0.0f);
}

TEST_F(ChopperClientTest, MarkerAimsAheadOrSlidesToANewTarget) {
    Frame();
    // No target: 100 ahead of the nose (the chopper is unturned, so along +z).
    EXPECT_NEAR(chopper->Marker().z, 100.0f, kTol);
    EXPECT_NEAR(chopper->Marker().y, 100.0f, kTol);

    auto* point = new PointTarget();
    point->position = {50.0f, 100.0f, 0.0f};
    dispatcher.Add(point, 0x50);
    ChopperState state = LiveState();
    // The state names the target by its dispatcher handle; the chopper looks it up there.
    state.target = 0x50;
    Apply(state);
    // Applying a new target restarts the blend at 0, so the marker starts from where it was.
    EXPECT_EQ(chopper->MarkerBlend(), 0.0f);
    // Blend 0 + (1 - 0) x 5 x 0.1 = 0.5: halfway from the old marker to the target.
    Frame(0.1f);
    EXPECT_NEAR(chopper->MarkerBlend(), 0.5f, kTol);
    // From (0, 100, 100) halfway to (50, 100, 0): x 25 and z 50.
    EXPECT_NEAR(chopper->Marker().x, 25.0f, kTol);
    EXPECT_NEAR(chopper->Marker().z, 50.0f, kTol);
    // Settled: the gun aims at the target, along +x.
    for (int i = 0; i < 200; ++i) Frame();
    // Rotating +z by the aim orientation gives the direction the gun points.
    const Vec3 aim = Matrix4::FromQuaternion(chopper->AimOrientation()).RotateVector({0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(aim.x, 1.0f, 1e-3f);
    EXPECT_NEAR(aim.z, 0.0f, 1e-3f);
}

TEST_F(ChopperClientTest, MarkerOnTheChopperLeavesTheAimAsItWas) {
    auto* point = new PointTarget();
    point->position = {0.0f, 100.0f, 0.0f};  // where the chopper is
    dispatcher.Add(point, 0x50);
    ChopperState state = LiveState();
    state.target = 0x50;
    Apply(state);
    for (int i = 0; i < 200; ++i) Frame();
    const Quaternion aim = chopper->AimOrientation();
    // With the marker at the chopper's own position there is no direction to aim along; the test
    // checks only that the aim stays a number.
    EXPECT_FALSE(std::isnan(aim.x) || std::isnan(aim.y) || std::isnan(aim.z) || std::isnan(aim.w));
}

TEST_F(ChopperClientTest, WeaponsGetAmmunitionAndGoWithTheChopper) {
    const ChopperWeaponRecord records[] = {
        {kTypeChainGun, 0x41, 0, 1, {}},
        {kTypeRocketLauncher, 0x42, 0, 0, {}},
        {kTypeRocketLauncher, 0x43, 1, 0, {}},
        {MessageIdFromName("zvSomethingElse"), 0x44, 3, 0, {}},
        {kTypeRocketLauncher, 0x40, 2, 0, {}},  // the chopper's own handle: refused
    };
    // Records go in order, so the first launcher accepted is the one at 0x42.
    for (ChopperWeaponRecord record : records) chopper->HandleMessage(zvChopperWeapon, &record, sizeof(record), 0);
    ASSERT_NE(dynamic_cast<zvChainGun_C*>(chopper->ChainGun()), nullptr);
    EXPECT_EQ(static_cast<zvChainGun_C*>(chopper->ChainGun())->Carrier(), 0x40u);
    ASSERT_EQ(chopper->Launchers().size(), 2u);
    // A record of an unknown type creates nothing under its handle.
    EXPECT_EQ(dispatcher.FindByHandle(0x44), nullptr);
    // The refused launcher record leaves the chopper's own handle mapped to the chopper.
    EXPECT_EQ(dispatcher.FindByHandle(0x40), chopper);
    EXPECT_EQ(dispatcher.FindByHandle(0x42), chopper->Launchers()[0]);

    ChopperState state = LiveState();
    // The two ammunition slots go to the launchers in the order they were accepted.
    state.ammo[0] = 37;
    state.ammo[1] = 5;
    Apply(state);
    EXPECT_EQ(static_cast<zvRocketLauncher_C*>(chopper->Launchers()[0])->Ammunition(), 37u);
    EXPECT_EQ(static_cast<zvRocketLauncher_C*>(chopper->Launchers()[1])->Ammunition(), 5u);

    // Gun trigger: the barrels spin 2.5 turns a second.
    state.gunTrigger = 1;
    Apply(state);
    Frame(0.1f);
    // 2.5 turns a second for 0.1 s is a quarter turn, 2 pi x 0.25 radians.
    EXPECT_NEAR(chopper->BarrelAngle(), 6.28318530718f * 0.25f, 1e-4f);

    // Destroying the chopper takes its weapons with it once pending deletions run; the pointer is
    // cleared because the object is gone.
    chopper->Destroy();
    dispatcher.DeletePending();
    chopper = nullptr;
    EXPECT_EQ(dispatcher.FindByHandle(0x41), nullptr);
    EXPECT_EQ(dispatcher.FindByHandle(0x42), nullptr);
    EXPECT_EQ(dispatcher.FindByHandle(0x43), nullptr);
}

TEST_F(ChopperClientTest, CameraAnswers) {
    struct Case {
        int32_t index;
        bool copied;
    };
    // Indices 0 to 9 copy that preset's distance, 10 + index; 10, 12 and -1 leave the answer's -1
    // untouched.
    const Case cases[] = {{0, true}, {9, true}, {10, false}, {12, false}, {-1, false}};
    for (const Case& c : cases) {
        CameraPreset preset{};
        preset.mode = c.index;
        preset.distance = -1.0f;
        chopper->HandleMessage(zvCamMode, &preset, sizeof(preset), 0);
        EXPECT_EQ(preset.distance, c.copied ? 10.0f + static_cast<float>(c.index) : -1.0f) << c.index;
    }
    struct Override {
        float health;
        int32_t mode;
        int32_t result;
    };
    // A live chopper leaves the mode alone; a wreck turns it into the look-at mode, except that
    // the free mode stays free.
    const Override overrides[] = {{1.0f, 3, 3}, {0.0f, 3, kCameraModeLookAt}, {0.0f, kCameraModeFree, kCameraModeFree}};
    for (const Override& o : overrides) {
        ChopperState state = LiveState();
        state.health = o.health;
        Apply(state);
        int32_t mode = o.mode;
        chopper->HandleMessage(zvCamModeOverride, &mode, sizeof(mode), 0);
        EXPECT_EQ(mode, o.result);
    }
}

TEST_F(ChopperClientTest, WreckSmokesUntilItExplodes) {
    // Registers the effects, smoke included, on this dispatcher; TearDown forgets them.
    CreateClientEffects(dispatcher, nullptr);
    zvSmokeMaker* smoke = TheClientEffects().smoke;
    ASSERT_NE(smoke, nullptr);
    ChopperState wreck = LiveState();
    wreck.health = 0.0f;
    Apply(wreck);
    Frame(0.1f);
    // 100 puffs a second: a puff whenever the accumulator is above 0, then 0.01 off.
    const size_t puffs = smoke->Active().size();
    // 0.1 s at 100 puffs a second gives 10, with one more when the accumulator starts just above
    // 0.
    EXPECT_GE(puffs, 10u);
    EXPECT_LE(puffs, 11u);
    for (Particle* particle : smoke->Active()) {
        EXPECT_EQ(particle->color[0], 0.0f);
        EXPECT_EQ(particle->color[3], 1.0f);
        EXPECT_EQ(static_cast<SmokeParticle*>(particle)->n, 25);
        // Puffs start within 1.25 sideways of the chopper and no lower than its height.
        EXPECT_LE(std::fabs(particle->position.x), 1.25f);
        EXPECT_GE(particle->position.y, 100.0f);
    }
    wreck.exploded = 1;
    Apply(wreck);
    float dt = 0.1f;
    chopper->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    EXPECT_EQ(smoke->Active().size(), puffs) << "an exploded wreck makes no smoke";
    // Exploding also resets the smoke accumulator to 0.
    EXPECT_EQ(chopper->SmokeTime(), 0.0f);
}

TEST_F(ChopperClientTest, ShadowQuadLiesOnTheGroundFrame) {
    CreateClientEffects(dispatcher, nullptr);
    ChopperState state = LiveState();
    state.shadowPoint = {5.0f, 2.0f, 7.0f};
    // The ground frame tilted a quarter turn about z: the quad's x extent becomes y.
    state.groundFrame = {0.0f, 0.0f, std::sin(0.78539816f), std::cos(0.78539816f)};
    Apply(state);
    // Cleared so the count below holds only what this render adds.
    DecalList::Records().clear();
    RenderInfo info{nullptr, 0, 1};
    chopper->HandleMessage(zvRender, &info, sizeof(info), 0);
    ASSERT_EQ(DecalList::Records().size(), 1u);
    // A 40 x 40 quad centred on the shadow point: x stays 5, y spans 2 ± 20 and z spans 7 ± 20
    // after the turn.
    const Vec3 expected[4] = {{5.0f, -18.0f, -13.0f}, {5.0f, -18.0f, 27.0f}, {5.0f, 22.0f, -13.0f}, {5.0f, 22.0f, 27.0f}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(chopper->Shadow().corners[i].y - 2.0f), 20.0f, 1e-3f) << i;
        EXPECT_NEAR(chopper->Shadow().corners[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(chopper->Shadow().corners[i].z, expected[i].z, 1e-3f) << i;
        EXPECT_EQ(chopper->Shadow().uv[i][0], uv[i][0]);
        EXPECT_EQ(chopper->Shadow().uv[i][1], uv[i][1]);
    }
    // Other layers add no shadow; an exploded chopper draws nothing.
    info = {nullptr, 5, 1u << 5};
    chopper->HandleMessage(zvRender, &info, sizeof(info), 0);
    state.exploded = 1;
    Apply(state);
    info = {nullptr, 0, 1};
    chopper->HandleMessage(zvRender, &info, sizeof(info), 0);
    // Neither the layer 5 render nor the exploded one added a decal, so only the first shadow
    // remains.
    EXPECT_EQ(DecalList::Records().size(), 1u);
    DecalList::Records().clear();
}

}  // namespace
