/*
 * Shows the high-score table over its picture and lets the player type a name into a fresh row.
 * Finished runs arrive through ReceiveHighScore, which adds them to the table and fades to the
 * single screen with activation. OnActivate then remembers the row to highlight and, when a row is
 * being edited, clears its name and registers the typed text as an input target. While a row is
 * edited, HandleInput trims the text each frame and Enter ends the edit and saves; otherwise a
 * confirm key or Esc opens the exit screen.
 */
#include "app/HighScoreScreen.h"

#include <algorithm>
#include <cmath>

#include "app/ExitScreen.h"
#include "app/Menus.h"
#include "app/Settings.h"
#include "engine/GuiDraw.h"
#include "engine/zvEngine.h"
#include "input/KeyBinding.h"
#include "render/Font.h"

namespace {

constexpr KeyCode kKeyEscape = 0x01;

// Column x positions; headers at y 100, row i at 125 + 20 i.
constexpr int32_t kColumnX[6] = {50, 150, 350, 500, 600, 700};
constexpr int32_t kHeaderY = 100;
constexpr int32_t kFirstRowY = 125;
constexpr int32_t kRowStep = 20;
// Language keys of the column headers: 1000 to 1005.
constexpr int32_t kFirstHeaderText = 1000;

constexpr ColorRGBA kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ColorRGBA kRed{1.0f, 0.0f, 0.0f, 1.0f};

// A reference, so that BuildHighScoresScreen can set the one screen it returns.
HighScoreScreen*& TheScreen() {
    static HighScoreScreen* screen = nullptr;
    return screen;
}

void ReceiveHighScore(const HighScoreEntry& entry) {
    HighScoreScreen* screen = TheScreen();
    // Runs that finish before the screen is built are dropped.
    if (screen == nullptr) return;
    screen->Add(entry);
    // Activation is asked for so that OnActivate picks up the edit index this Add just set.
    Engine().FadeToMLP(screen, true);
}

}  // namespace

HighScoreScreen::HighScoreScreen(std::vector<HighScoreEntry>& rows)
    : Screen(SharedName("HighScores"), SharedName("HighScores.ZVT")), table_(rows) {}

HighScoreScreen::~HighScoreScreen() { StopTyping(); }

void HighScoreScreen::OnActivate() {
    Screen::OnActivate();
    // Taken at activation, so the new row stays red after the edit ends.
    highlightIndex_ = table_.EditIndex();
    SetResumeEnabled(false);
    HighScoreEntry* row = table_.EditedRow();
    if (row == nullptr) return;
    typedName_.text = SharedName("");
    typedName_.cursor = 0;
    // The edited row's name starts empty and takes whatever is typed.
    row->name = typedName_.text;
    Input* input = GuiInput();
    // The flag keeps the same target from being added twice when the screen is activated again.
    if (!typing_ && input != nullptr) {
        input->AddTextTarget(&typedName_);
        typing_ = true;
    }
}

void HighScoreScreen::OnDeactivate() {
    Screen::OnDeactivate();
    StopTyping();
}

// Safe to call repeatedly; the destructor and OnDeactivate both call it.
void HighScoreScreen::StopTyping() {
    if (!typing_) return;
    if (Input* input = GuiInput()) input->RemoveTextTarget(&typedName_);
    typing_ = false;
}

void HighScoreScreen::FitTypedName() {
    Font* font = Engine().GetFont();
    const SharedName& text = typedName_.text;
    int32_t length = std::min(text.Length(), kMaxSettingsText);
    // Several characters may arrive in one frame: cut until the name fits again. Colour codes
    // have no width, so the byte limit of the settings file holds on its own.
    while (length > 0 && font != nullptr && font->TextWidth(text.Mid(0, length).CStr()) > kNameWidthLimit) {
        --length;
    }
    if (length < text.Length()) {
        typedName_.text = text.Mid(0, length);
        // The cursor may not stay past the end of the shortened text.
        typedName_.cursor = std::min(typedName_.cursor, length);
    }
    if (HighScoreEntry* row = table_.EditedRow()) row->name = typedName_.text;
}

void HighScoreScreen::HandleInput() {
    Input* input = GuiInput();
    if (input == nullptr) return;
    // While a name is being typed, confirm and Esc are ignored so that they cannot leave the
    // screen.
    if (table_.EditIndex() != -1) {
        FitTypedName();
        if (input->WasPressed(kGuiKeyEnter) || input->WasPressed(kGuiKeyPadEnter)) {
            StopTyping();
            table_.EndEdit();
            // Saved only after the edit ends, so the finished name is written.
            SaveSettings();
        }
        return;
    }
    if (IsConfirmPressed() || input->WasPressed(kKeyEscape)) OpenExitScreen();
}

void HighScoreScreen::DrawBackground() {
    Screen::DrawBackground();
    Font* font = Engine().GetFont();
    if (font == nullptr) return;
    Language& language = Engine().GetLanguage();
    for (int32_t c = 0; c < 6; ++c) {
        GuiDrawText(font, language.GetText(kFirstHeaderText + c), GuiPoint{kColumnX[c], kHeaderY}, kWhite, true);
    }
    const std::vector<HighScoreEntry>& rows = table_.Rows();
    int32_t editIndex = table_.EditIndex();
    for (size_t i = 0; i < rows.size(); ++i) {
        const HighScoreEntry& row = rows[i];
        int32_t index = static_cast<int32_t>(i);
        int32_t y = kFirstRowY + kRowStep * index;
        const ColorRGBA& color = index == highlightIndex_ ? kRed : kWhite;
        const SharedName cells[6] = {SharedName::Format("%d", index + 1), row.name, row.chopper,
                                     SharedName::Format("%d", row.level), row.time,
                                     SharedName::Format("%d", row.score)};
        for (int32_t c = 0; c < 6; ++c) GuiDrawText(font, cells[c], GuiPoint{kColumnX[c], y}, color, true);
        // The blinking cursor after the name being typed, about 1.6 times a second.
        if (index == editIndex && std::sin(10.0f * Engine().timeActive) >= 0.0f) {
            int32_t x = kColumnX[1] + static_cast<int32_t>(font->TextWidth(row.name.CStr()));
            GuiDrawText(font, SharedName("_"), GuiPoint{x, y}, color, true);
        }
    }
}

HighScoreScreen* GetHighScoresScreen() { return TheScreen(); }

void BuildHighScoresScreen() {
    // Only the first call builds the screen; later calls leave the existing one and its receiver
    // in place.
    if (TheScreen() != nullptr) return;
    TheScreen() = new HighScoreScreen(HighScores());
    HighScoreScreenSlot() = TheScreen();
    SetHighScoreReceiver(&ReceiveHighScore);
}
