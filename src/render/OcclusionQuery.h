// Occlusion queries: an object that wants to know whether something it drew was hidden. The video
// device counts the visible pixels between BeginQuery and EndQuery and, once the answer is in,
// calls Occluded. After an answer the query rests for a number of frames (countdown) that users
// may read to decide when to ask again.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuDevice.h"

class Video;

class OcclusionQuery {
public:
    OcclusionQuery() = default;
    // Detaches itself from its device.
    virtual ~OcclusionQuery();
    OcclusionQuery(const OcclusionQuery&) = delete;
    OcclusionQuery& operator=(const OcclusionQuery&) = delete;

    // The answer: true when no pixel was visible.
    virtual void Occluded(bool occluded) = 0;

    Video* owner = nullptr;
    std::unique_ptr<plat::gpu::Query> query;  // null when the device has none for it
    uint8_t issued = 0;
    int32_t countdown = 0;
};
