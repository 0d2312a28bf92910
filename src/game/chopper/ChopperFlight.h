// The rules of the chopper's flight model that need no entity: how a frame's time is cut into
// fixed steps, how pitch changes the forward thrust, the control easing and the drag.
#pragma once

#include <cstdint>

#include "core/Math3D.h"

// The fixed flight step and the most simulated time one update may take.
inline constexpr float kFlightStep = 1.0f / 75.0f;
inline constexpr float kMaxFlightTime = 0.5f;
// A frame time up to this is taken as one step.
inline constexpr float kSingleStepLimit = 0.016f;
inline constexpr int kMaxFlightSteps = 40;

// The step lengths for a frame time: dt capped at 0.5 s; up to 0.016 s one step of it; else
// steps of 1/75 s while more than 0.016 s is left, then one step of the rest. Returns the count.
int FlightStepLengths(float dt, float (&steps)[kMaxFlightSteps]);

// The forward thrust factor for the throttle s and the nose's climb fy (the forward axis' y):
// climbing eats forward thrust down to zero, diving adds up to the throttle again, and reverse
// thrust is reduced either way.
float EffectiveThrottle(float throttle, float noseClimb);

// a + (b - a) x clamp(t, 0, 1).
float LerpClamped(float a, float b, float t);
Vec3 LerpClamped(const Vec3& a, const Vec3& b, float t);

// Eases one control axis toward its goal at the rate, then lets a released axis decay again.
float SmoothAxis(float value, float goal, float rate, float dt);

// Drag on one velocity component: v - |v|^exponent x rate x sign(v) x h.
float Drag(float v, float rate, float exponent, float h);
