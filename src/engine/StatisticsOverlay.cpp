/*
 * The frame's figures become one text line per switched-on overlay flag, and each line is drawn at
 * a fixed row anchored to the viewport's top right.
 */
#include "engine/StatisticsOverlay.h"

#include "render/SpriteRenderer.h"
#include "render/Video.h"

namespace {

constexpr uint32_t kFirstLineFlag = 1u << 2;
// 0x21: right (32) and top (1); as screen anchors the whole viewport width is added to x.
constexpr uint8_t kTopRight = 0x21;
constexpr float kLeftOfRightEdge = -180.0f;

}  // namespace

SharedName OverlayLineText(int line, float fps, const VideoStats& stats) {
    switch (line) {
    // Four decimals: 60 frames per second prints as 60.0000.
    case 0: return SharedName::Format("%.4f", static_cast<double>(fps));
    case 1: return SharedName::Format("%u", stats.primitives);
    case 2: return SharedName::Format("%u", stats.vertices);
    case 3: return SharedName::Format("%u", stats.renderCalls);
    case 4: return SharedName::Format("%u", stats.shaderConstants);
    // The device keeps no second skipped-upload counter: the line shows the skipped uploads alone.
    case 5: return SharedName::Format("%u", stats.shaderConstantsSkipped);
    case 6: return SharedName::Format("%u", stats.textureSwitches);
    // A line outside 0 to 6 gives an empty name.
    default: return SharedName();
    }
}

void DrawStatisticsOverlay(SpriteRenderer* sprites, Font* font, Shader* shader, uint32_t engineFlags, float fps,
                           const VideoStats& stats) {
    if (sprites == nullptr || font == nullptr) return;
    const ColorRGBA white{1.0f, 1.0f, 1.0f, 1.0f};
    for (int line = 0; line < kOverlayLineCount; ++line) {
        if ((engineFlags & (kFirstLineFlag << line)) == 0) continue;
        SharedName text = OverlayLineText(line, fps, stats);
        // The row comes from the line's index, not from how many lines are shown, so switched-off
        // lines leave gaps.
        sprites->DrawTextAligned(text.CStr(), font, kTopRight, kLeftOfRightEdge, static_cast<float>(OverlayLineY(line)),
                                 kTopRight, white, shader, true);
    }
}
