/*
 * Builds the client's effect set on a dispatcher and keeps it as the current set until forgotten
 * or replaced.
 */
#include "game/effects/ClientEffects.h"

#include "core/EntityDispatcher.h"
#include "game/effects/ParticleMaker.h"
#include "game/effects/zvDecalRenderer.h"
#include "game/effects/zvExplosionMaker.h"
#include "render/FrameParamBlock.h"

namespace {
ClientEffects current;

// Adds the maker with a new handle, parents its renderable's parameters to the frame block, and
// returns it with its own type.
template <typename Maker>
Maker* Join(EntityDispatcher& dispatcher, Maker* maker) {
    dispatcher.AddWithNewHandle(maker);
    maker->Renderable().SetParent(&FrameParamBlock());
    return maker;
}
}  // namespace

void CreateClientEffects(EntityDispatcher& dispatcher, Video* video) {
    ClientEffects made;
    made.fire = Join(dispatcher, new zvFireMaker(video));
    made.smoke = Join(dispatcher, new zvSmokeMaker(video, "Smoke.ZVT"));
    made.spark = Join(dispatcher, new zvSparkMaker(video));
    made.explosion = Join(dispatcher, new zvExplosionMaker(video));
    made.decals = new zvDecalRenderer(video);
    dispatcher.AddWithNewHandle(made.decals);
    made.decals->SetParent(&FrameParamBlock());
    // Published only after all five objects exist.
    current = made;
}

void ForgetClientEffects() {
    current = ClientEffects{};
}

const ClientEffects& TheClientEffects() {
    return current;
}
