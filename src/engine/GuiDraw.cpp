#include "engine/GuiDraw.h"

void GuiDrawText(Font* font, const SharedName& text, GuiPoint at, const ColorRGBA& color, bool shadow) {}

void GuiDrawTextRange(Font* font, const SharedName& text, int32_t first, int32_t count, GuiPoint at,
                      const ColorRGBA& color, bool shadow) {}

void GuiDrawImage(Texture* texture, const float source[4], GuiPoint at, const ColorRGBA& color) {}

void GuiDrawImageStretched(Texture* texture, const float source[4], const float destination[4],
                           const ColorRGBA& color) {}

int32_t GuiCharIndexAtWidth(Font* font, const SharedName& text, float width, int32_t first, int32_t count) {
    return first + count;
}

int32_t GuiFontPointSize(Font* font) { return 0; }

float GuiTextWidth(Font* font, const SharedName& text) { return 0.0f; }

int32_t GuiFontHeight(Font* font) { return 0; }
