/*
 * Keeps the parent and child links of the volume tree matched on both sides and hands out the
 * three process-wide groups, each built on its first use. When a group's volume changes, each
 * child calls SetVolume with its own volume, so an instance recomputes its effective volume.
 */
#include "audio/SoundGroup.h"

#include <algorithm>

VolumeNode::~VolumeNode() {
    if (parent_ != nullptr) parent_->RemoveChild(this);
}

// Recurses up through the parents: an own volume of 0.5 under a group at 0.8 gives 0.4.
float VolumeNode::GetEffectiveVolume() const {
    float own = volume_.load();
    return parent_ != nullptr ? own * parent_->GetEffectiveVolume() : own;
}

SoundGroup::~SoundGroup() {
    for (VolumeNode* child : children_) child->parent_ = nullptr;
}

void SoundGroup::SetVolume(float volume) {
    volume_.store(volume);
    for (VolumeNode* child : children_) child->SetVolume(child->GetVolume());
}

void SoundGroup::AddChild(VolumeNode* node) {
    if (node->parent_ != nullptr && node->parent_ != this) node->parent_->RemoveChild(node);
    children_.push_back(node);
    node->parent_ = this;
    node->SetVolume(node->GetVolume());
}

void SoundGroup::RemoveChild(VolumeNode* node) {
    auto it = std::find(children_.begin(), children_.end(), node);
    if (it == children_.end()) return;
    children_.erase(it);
    // A node that was added twice keeps its parent until its last entry is gone.
    if (std::find(children_.begin(), children_.end(), node) == children_.end()) node->parent_ = nullptr;
}

SoundGroup& GameEffectsSoundGroup() {
    static SoundGroup group;
    return group;
}

SoundGroup& MusicSoundGroup() {
    static SoundGroup group;
    return group;
}

SoundGroup& MenuSoundGroup() {
    static SoundGroup group;
    return group;
}
