/*
 * The base Audio device plays nothing: its create and play methods delete a handed-over stream and
 * clear the descriptor's pointer. The name-based helpers resolve and open a stream through
 * SoundFactory and pass the descriptor to those virtual methods, which a real device overrides.
 */
#include "audio/Audio.h"

#include "audio/SoundStream.h"
#include "core/ResourceFactory.h"

SoundDescriptor::~SoundDescriptor() {
    // A stream that was handed over (streamed set) belongs to the device and is not deleted here.
    if (!streamed) delete stream;
}

SoundInstance* Audio::CreateSound(SoundDescriptor& descriptor) {
    if (descriptor.streamed) delete descriptor.stream;
    descriptor.stream = nullptr;
    return nullptr;
}

void Audio::PlayOneShot3D(SoundDescriptor& descriptor, const Vec3& position, float minDistance, float maxDistance,
                          float volume, SoundHandle* handle) {
    // A device without sound drops the request; a handed-over stream ends here.
    if (descriptor.streamed) delete descriptor.stream;
    descriptor.stream = nullptr;
}

void Audio::PlayOneShot(SoundDescriptor& descriptor, float volume, SoundHandle* handle) {
    if (descriptor.streamed) delete descriptor.stream;
    descriptor.stream = nullptr;
}

bool Audio::OpenSoundStream(const SharedName& name, SoundDescriptor& descriptor) {
    SharedName resolved = SoundFactory().Find(name, true);
    // An empty resolved name means the factory found no such sound.
    if (resolved.IsEmpty()) return false;
    SoundLoader* loader = static_cast<SoundLoader*>(SoundFactory().FindLoader(resolved));
    if (loader == nullptr) return false;
    SoundStream* stream = loader->Load(resolved);
    if (stream == nullptr) return false;
    descriptor.name = resolved;
    descriptor.stream = stream;
    return true;
}

SoundInstance* Audio::CreateSound(const SharedName& name, bool is3D, bool streamed, bool unusedFlag) {
    SoundDescriptor descriptor;
    descriptor.is3D = is3D;
    descriptor.streamed = streamed;
    descriptor.unusedFlag = unusedFlag;
    if (!OpenSoundStream(name, descriptor)) {
        descriptor.name = "Default";
        // The fallback is the silent NullSoundStream under the name "Default", with the streamed
        // and unused flags cleared.
        descriptor.streamed = 0;
        descriptor.unusedFlag = 0;
        descriptor.stream = new NullSoundStream;
    }
    return CreateSound(descriptor);
}

void Audio::PlaySound(const SharedName& name, float volume, SoundHandle* handle) {
    // Written as !(volume > 0) so that a NaN volume is rejected too.
    if (!(volume > 0.0f)) return;
    SoundDescriptor descriptor;
    if (!OpenSoundStream(name, descriptor)) return;
    // Marked as handed over only after a successful open, so the one-shot device owns the stream
    // and the descriptor's destructor leaves it alone.
    descriptor.streamed = 1;
    PlayOneShot(descriptor, volume, handle);
}

void Audio::PlaySound3D(const SharedName& name, const Vec3& position, float minDistance, float maxDistance,
                        float volume, SoundHandle* handle) {
    if (!(volume > 0.0f)) return;
    SoundDescriptor descriptor;
    descriptor.is3D = 1;
    if (!OpenSoundStream(name, descriptor)) return;
    descriptor.streamed = 1;
    PlayOneShot3D(descriptor, position, minDistance, maxDistance, volume, handle);
}
