// Loudness as a small tree: every SoundInstance is a VolumeNode whose effective volume is its own
// volume times its group's. The process-wide groups are game effects, music and menu sounds;
// the engine object holds one more for its console sound. Groups are not nested.
#pragma once

#include <atomic>
#include <vector>

class SoundGroup;

class VolumeNode {
public:
    VolumeNode() = default;
    // Leaves the parent group.
    virtual ~VolumeNode();
    VolumeNode(const VolumeNode&) = delete;
    VolumeNode& operator=(const VolumeNode&) = delete;

    virtual void SetVolume(float volume) { volume_.store(volume); }

    // Own volume times the parent's effective volume.
    float GetEffectiveVolume() const;
    float GetVolume() const { return volume_.load(); }
    SoundGroup* Parent() const { return parent_; }

protected:
    friend class SoundGroup;
    SoundGroup* parent_ = nullptr;
    std::atomic<float> volume_{1.0f};
};

class SoundGroup : public VolumeNode {
public:
    SoundGroup() = default;
    // The children stay alive and lose their parent.
    ~SoundGroup() override;

    // Stores the factor (not clamped) and lets every child recompute its effective volume.
    void SetVolume(float volume) override;
    // Appends the node, becomes its parent and lets it recompute its effective volume.
    void AddChild(VolumeNode* node);
    // Removes the first occurrence.
    void RemoveChild(VolumeNode* node);
    const std::vector<VolumeNode*>& Children() const { return children_; }

private:
    std::vector<VolumeNode*> children_;
};

SoundGroup& GameEffectsSoundGroup();
SoundGroup& MusicSoundGroup();
SoundGroup& MenuSoundGroup();
