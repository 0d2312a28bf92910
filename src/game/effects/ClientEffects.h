// The client's effect objects: one of each particle maker and the decal renderer. The client
// application makes one set for its game: each object joins the game's dispatcher (which owns
// and deletes it) and its parameters take the frame's shared block as parent. Explosions, bombs
// and wrecks find the current set here; between games there is none.
#pragma once

class EntityDispatcher;
class Video;
class zvDecalRenderer;
class zvExplosionMaker;
class zvFireMaker;
class zvSmokeMaker;
class zvSparkMaker;

struct ClientEffects {
    zvFireMaker* fire = nullptr;
    zvSmokeMaker* smoke = nullptr;
    zvSparkMaker* spark = nullptr;
    zvExplosionMaker* explosion = nullptr;
    zvDecalRenderer* decals = nullptr;
};

// Makes the set in this order (fire, smoke with "Smoke.ZVT", sparks, explosions, decals), each
// added to the dispatcher with a new handle. Without a video device the makers draw nothing.
void CreateClientEffects(EntityDispatcher& dispatcher, Video* video);
// Forgets the current set; the objects stay with their dispatcher.
void ForgetClientEffects();
// The current set; every pointer is null when there is none.
const ClientEffects& TheClientEffects();
