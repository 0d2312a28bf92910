#include "engine/StatisticsOverlay.h"

#include "engine/zvEngine.h"
#include "render/Video.h"

std::vector<OverlayLine> StatisticsOverlayLines(uint32_t engineFlags, float fps, const VideoStats& stats) {
    // The skipped-upload line would add a second device counter that never counts: it shows the
    // skipped uploads alone.
    const uint32_t counters[6] = {stats.primitives,      stats.vertices,               stats.renderCalls,
                                  stats.shaderConstants, stats.shaderConstantsSkipped, stats.textureSwitches};
    std::vector<OverlayLine> lines;
    if (engineFlags & zvEngine::kFpsLine) lines.push_back({20, SharedName::Format("%.4f", static_cast<double>(fps))});
    for (int i = 0; i < 6; ++i) {
        if (engineFlags & (zvEngine::kPolyLine << i)) {
            lines.push_back({40 + 20 * i, SharedName::Format("%u", counters[i])});
        }
    }
    return lines;
}
