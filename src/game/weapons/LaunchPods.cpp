/*
 * Hides rocket pods and shows them again on a timer. HidePod starts a pod's timer and hides its
 * node. AdvancePods counts the timers down and shows a pod whose timer has gone negative. A null
 * body or an out-of-range node only skips the mesh update.
 */
#include "game/weapons/LaunchPods.h"

#include "render/MeshObject.h"

namespace {

void SetNodeHidden(MeshObject* body, int32_t node, uint8_t hidden) {
    if (body == nullptr || node < 0 || static_cast<size_t>(node) >= body->nodes.size()) return;
    body->nodes[static_cast<size_t>(node)].hidden = hidden;
}

}  // namespace

void HidePod(LaunchPod& pod, MeshObject* body) {
    pod.timer = kPodHideTime;
    pod.hidden = 1;
    SetNodeHidden(body, pod.node, 1);
}

void AdvancePods(std::vector<LaunchPod>& pods, float dt, MeshObject* body) {
    for (LaunchPod& pod : pods) {
        pod.timer -= dt;
        // A timer still at or above zero leaves the pod as it is. Timers below zero keep falling,
        // and the pod is shown again each call.
        if (pod.timer >= 0.0f) continue;
        pod.hidden = 0;
        SetNodeHidden(body, pod.node, 0);
    }
}
