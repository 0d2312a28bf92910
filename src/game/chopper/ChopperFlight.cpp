/*
 * Pure helpers of the chopper flight model, each working on plain floats or vectors with no entity
 * state.
 */
#include "game/chopper/ChopperFlight.h"

#include <algorithm>
#include <cmath>

int FlightStepLengths(float dt, float (&steps)[kMaxFlightSteps]) {
    float rem = std::min(dt, kMaxFlightTime);
    // Zero, negative and NaN frame times give no steps.
    if (!(rem > 0.0f)) return 0;
    int count = 0;
    if (rem <= kSingleStepLimit) {
        steps[count++] = rem;
        return count;
    }
    // Example: dt 0.05 gives three steps of 1/75 and a last step of 0.01, four in all. The capped
    // 0.5 gives 38 steps, within the 40-entry array.
    while (rem > kSingleStepLimit && count < kMaxFlightSteps - 1) {
        steps[count++] = kFlightStep;
        rem -= kFlightStep;
    }
    steps[count++] = rem;
    return count;
}

float EffectiveThrottle(float s, float noseClimb) {
    const float h = noseClimb * 0.5f;
    // Example with throttle 1: climb 0.4 gives 0.8 and dive 0.4 gives 1.2. Throttle -1 gives -0.8
    // for either.
    if (s >= 0.0f) return h >= 0.0f ? s - std::min(h, s) : s - std::max(h, -s);
    return h >= 0.0f ? s + std::min(h, -s) : s - std::max(h, s);
}

float LerpClamped(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

Vec3 LerpClamped(const Vec3& a, const Vec3& b, float t) {
    return {LerpClamped(a.x, b.x, t), LerpClamped(a.y, b.y, t), LerpClamped(a.z, b.z, t)};
}

float SmoothAxis(float value, float goal, float rate, float dt) {
    value += (goal - value) * std::clamp(dt * rate, 0.0f, 1.0f);
    // Example at rate 5 and dt 0.1: value 0.5 released to goal 0 eases to 0.25, then decays to
    // 0.125. A full goal of plus or minus 1 has no decay.
    value -= value * std::clamp((1.0f - std::fabs(goal)) * dt * rate, 0.0f, 1.0f);
    return value;
}

float Drag(float v, float rate, float exponent, float h) {
    if (v == 0.0f) return 0.0f;
    // Exponent 1 skips pow. Example: v -2, rate 0.5, exponent 2, h 0.1 gives -1.8.
    const float magnitude = exponent == 1.0f ? std::fabs(v) : std::pow(std::fabs(v), exponent);
    return v - magnitude * rate * (v > 0.0f ? 1.0f : -1.0f) * h;
}
