/*
 * Runs the in-game console panel: it keeps the newest log lines and the command history, slides
 * the panel in and out, and draws it. Print adds lines as a log sink, and Tick trims both lists
 * and moves the slide every frame. HandleKeys reads the history keys and Enter while the console
 * is open. Render wraps the lines and draws them upward from the command line, while Open and
 * Close switch the typed-character target and play the console sound.
 */
#include "engine/zvGUIConsole.h"

#include <algorithm>
#include <cmath>

#include "audio/Audio.h"
#include "engine/GuiDraw.h"
#include "engine/Widget.h"
#include "engine/zvEngine.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

constexpr float kRepeatDelay = 0.25f;
constexpr float kRepeatInterval = 0.05f;

// A list that reaches 1.25 x its capacity is cut back to the capacity.
float TrimThreshold(int32_t capacity) {
    // With the default capacity of 128 this comes to 160.
    return 1.25f * static_cast<float>(capacity);
}

}  // namespace

zvGUIConsole::zvGUIConsole(zvEngine& engine) : engine_(engine) {
    MLP::name = SharedName("zvGUIConsole");
    Console::name_ = SharedName("zvEngine default graphical console");
}

zvGUIConsole::~zvGUIConsole() {
    // The command line is still a text target if the console is destroyed while open, so it is
    // removed here.
    if (open_ != 0 && engine_.GetInput() != nullptr) engine_.GetInput()->RemoveTextTarget(&commandLine_);
}

void zvGUIConsole::Print(const SharedName& text) {
    lines_.push_front(text);
    // The frame's trim would cut the list to the capacity anyway: a burst of lines between two
    // frames need not pile up first.
    if (static_cast<float>(lines_.size()) > TrimThreshold(lineCapacity_)) lines_.pop_back();
}

void zvGUIConsole::Open() {
    if (open_ != 0) return;
    // The background is looked up on the first Open that has a video device and is kept after
    // that.
    if (background_ == nullptr && engine_.GetVideo() != nullptr) background_ = engine_.GetVideo()->GetTexture("Console.ZVT");
    open_ = 1;
    if (engine_.GetAudio() != nullptr) {
        engine_.GetAudio()->PlaySound("Console.WAV", engine_.GetSoundGroup().GetEffectiveVolume(), nullptr);
    }
    if (engine_.GetInput() != nullptr) engine_.GetInput()->AddTextTarget(&commandLine_);
}

void zvGUIConsole::Close() {
    if (open_ == 0) return;
    open_ = 0;
    // The grave key that closes the console also typed its character onto the line: drop it, so
    // the line is as the player left it when the console opens again.
    int32_t length = commandLine_.text.Length();
    // Only a grave as the last character is removed; one typed earlier in the line stays.
    if (length > 0 && commandLine_.text.CStr()[length - 1] == '`') {
        commandLine_.text = commandLine_.text.Mid(0, length - 1);
        commandLine_.cursor = std::min(commandLine_.cursor, length - 1);
    }
    if (engine_.GetAudio() != nullptr) {
        engine_.GetAudio()->PlaySound("Console.WAV", engine_.GetSoundGroup().GetEffectiveVolume(), nullptr);
    }
    if (engine_.GetInput() != nullptr) engine_.GetInput()->RemoveTextTarget(&commandLine_);
}

void zvGUIConsole::SelectHistory() {
    commandLine_.text = history_[static_cast<size_t>(historyIndex_)].Copy();
    commandLine_.cursor = commandLine_.text.Length();
}

void zvGUIConsole::HandleKeys(float frameTime) {
    Input* input = engine_.GetInput();
    if (input == nullptr) return;
    int32_t count = static_cast<int32_t>(history_.size());
    if (input->KeyRepeat(kGuiKeyUp, kRepeatDelay, kRepeatInterval)) {
        // Up moves to older entries, capped at the last one kept. With 3 entries the index stops
        // at 2; with none the cap is -1, so nothing is selected.
        historyIndex_ = std::min(historyIndex_ + 1, std::min(count, historyCapacity_) - 1);
        if (historyIndex_ != -1) SelectHistory();
    }
    if (input->KeyRepeat(kGuiKeyDown, kRepeatDelay, kRepeatInterval)) {
        // Down moves to newer entries but stops at 0, the newest; starting from -1 it also lands
        // on 0.
        historyIndex_ = std::max(historyIndex_ - 1, 0);
        if (historyIndex_ != -1 && !history_.empty()) SelectHistory();
    }

    Video* video = engine_.GetVideo();
    Font* font = engine_.GetFont();
    if (video != nullptr && font != nullptr) {
        float limit = static_cast<float>(video->ViewportWidth() - 30);
        // Characters are dropped from the end until the line fits the viewport width less 30
        // pixels, and the cursor is pulled back inside the line.
        while (!commandLine_.text.IsEmpty() && GuiTextWidth(font, commandLine_.text) > limit) {
            commandLine_.text = commandLine_.text.Mid(0, commandLine_.text.Length() - 1);
        }
        commandLine_.cursor = std::min(commandLine_.cursor, commandLine_.text.Length());
    }

    if (input->KeyRepeat(kGuiKeyEnter, kRepeatDelay, kRepeatInterval) ||
        input->KeyRepeat(kGuiKeyPadEnter, kRepeatDelay, kRepeatInterval)) {
        RunLine();
    }
}

void zvGUIConsole::RunLine() {
    // The trimmed line is upper-cased before it is logged, stored and run.
    SharedName line = commandLine_.text.Trim().Copy();
    line.ToUpper();
    // The typed text is printed as an argument, never read as a format.
    ConsoleHub::Printf(EngineLog(), "%s", line.CStr());
    // Newest first: index 0 is the last line run, and index -1 means the command line is not taken
    // from the history.
    history_.insert(history_.begin(), line);
    historyIndex_ = -1;
    commandLine_.text = SharedName();
    commandLine_.cursor = 0;
    RunCommandLine(line, engine_.MLPStack(), engine_.CurrentMLP(), &engine_, this);
}

void zvGUIConsole::Tick(float frameTime) {
    blink_ = std::sin(10.0f * timeActive);
    slide_ = open_ ? std::min(slide_ + frameTime, 1.0f) : std::max(slide_ - frameTime, 0.0f);
    // Print lets the deque grow to 160 lines; this trim brings it back to 128 once per frame, and
    // the >= means a list at exactly 160 is cut too.
    if (static_cast<float>(lines_.size()) >= TrimThreshold(lineCapacity_)) {
        lines_.resize(static_cast<size_t>(lineCapacity_));
    }
    if (static_cast<float>(history_.size()) >= TrimThreshold(historyCapacity_)) {
        history_.resize(static_cast<size_t>(historyCapacity_));
    }
}

// segments_ is reused, so the returned rows are valid only until the next WrapLine call.
const std::vector<zvGUIConsole::Segment>& zvGUIConsole::WrapLine(const SharedName& line, float width) {
    segments_.clear();
    Font* font = engine_.GetFont();
    int32_t length = line.Length();
    int32_t start = 0;
    while (start < length) {
        int32_t end = GuiCharIndexAtWidth(font, line, width, start, length - start);
        // A glyph wider than the whole row still takes a row of its own.
        if (end <= start) end = start + 1;
        // Rows cover the whole line without gaps: for a line of 10 characters where the first 6
        // fit, the rows are {0, 6} and {6, 4}.
        segments_.push_back(Segment{start, end - start});
        start = end;
    }
    return segments_;
}

ColorRGBA zvGUIConsole::PanelColor() const { return ColorRGBA{1.0f, 1.0f, 1.0f, 0.3f + 0.7f * slide_}; }

void zvGUIConsole::PanelRect(float rect[4]) const {
    Video* video = engine_.GetVideo();
    if (video == nullptr) {
        rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
        return;
    }
    const float* viewport = video->ViewportRect();
    // The offset is cut to whole pixels. At slide 0.5 with a 600-pixel back buffer the panel moves
    // up 300, so top is -300 and bottom is -300 plus the viewport height.
    float offset = static_cast<float>(static_cast<int32_t>((1.0f - slide_) * static_cast<float>(video->BackBufferHeight())));
    rect[0] = viewport[0];
    rect[1] = -offset;
    rect[2] = viewport[2];
    rect[3] = -offset + static_cast<float>(video->ViewportHeight());
}

void zvGUIConsole::Render() {
    Video* video = engine_.GetVideo();
    // A fully raised panel draws nothing; the panel keeps drawing while it slides up after Close.
    if (slide_ <= 0.0f || video == nullptr) return;
    Font* font = engine_.GetFont();
    ColorRGBA color = PanelColor();
    float panel[4];
    PanelRect(panel);
    if (background_ != nullptr) {
        float source[4] = {0.0f, 0.0f, background_->GetImageWidth(), background_->GetImageHeight()};
        GuiDrawImageStretched(background_, source, panel, color);
    }

    int32_t pointSize = GuiFontPointSize(font);
    int32_t promptY = static_cast<int32_t>(panel[3]) - 2 * pointSize;
    GuiDrawText(font, SharedName::Format("> %s", commandLine_.text.CStr()), GuiPoint{10, promptY}, color, true);

    int32_t pitch = pointSize + 2;
    int32_t y = promptY - 2 * pointSize;
    float width = static_cast<float>(video->ViewportWidth() - 20);
    for (const SharedName& line : lines_) {
        const std::vector<Segment>& rows = WrapLine(line, width);
        // Lines run newest first, so each line's rows are placed above the rows of the line before
        // it, working up from the prompt.
        y -= static_cast<int32_t>(rows.size()) * pitch;
        for (size_t r = 0; r < rows.size(); ++r) {
            GuiPoint at{10, y + static_cast<int32_t>(r) * pitch};
            GuiDrawTextRange(font, line, rows[r].start, rows[r].count, at, color, false);
        }
        // Drawing stops once a line's top row begins more than one row pitch above the screen.
        if (y + pitch < 0) break;
    }
}
