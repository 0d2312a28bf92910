// Launch pods: the parts of a carrier's body mesh that a rocket launcher fires from in turn.
// After each shot the pod that is next in turn is hidden for two seconds, and shown again once its
// timer runs out. Both launcher halves keep their pods by these rules: the server's launcher for
// its own record, the client's launcher on the body mesh its carrier draws.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class MeshObject;

struct LaunchPod {
    Vec3 position{0.0f, 0.0f, 0.0f};  // in the carrier's frame
    int32_t node = -1;                // index in the carrier's body mesh nodes, -1 for none
    float timer = 0.0f;
    uint8_t hidden = 0;
};

inline constexpr float kPodHideTime = 2.0f;

// Hides the pod for kPodHideTime seconds, and its node of the body when a body is given.
void HidePod(LaunchPod& pod, MeshObject* body);
// Counts every pod's timer down by dt; a pod whose timer is below 0 is shown again, and its node
// of the body when a body is given.
void AdvancePods(std::vector<LaunchPod>& pods, float dt, MeshObject* body);
