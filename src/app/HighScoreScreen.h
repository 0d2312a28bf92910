// The high-score screen: the table of the best 20 runs over its picture and, right after a run
// that made the table, the name entry in the new row. A confirm key or Esc leads on to the exit
// screen. Built once with the menus; finished runs reach it through the high-score receiver.
#pragma once

#include <cstdint>

#include "app/HighScoreTable.h"
#include "engine/Screen.h"
#include "input/Input.h"

class HighScoreScreen : public Screen {
public:
    // Names may be at most this wide in the text font.
    static constexpr float kNameWidthLimit = 180.0f;

    explicit HighScoreScreen(std::vector<HighScoreEntry>& rows);
    ~HighScoreScreen() override;

    void HandleInput() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void DrawBackground() override;

    // Adds a finished run to the table; its row, when it made the table, takes the name typed
    // on the next activation.
    int32_t Add(const HighScoreEntry& entry) { return table_.Add(entry); }

    const HighScoreTable& Table() const { return table_; }
    int32_t EditIndex() const { return table_.EditIndex(); }
    int32_t HighlightIndex() const { return highlightIndex_; }
    const SharedName& TypedName() const { return typedName_.text; }

private:
    // Cuts the typed name back to the width limit and the settings file's text limit, and makes
    // the edited row's name share it.
    void FitTypedName();
    void StopTyping();

    TextTarget typedName_;
    HighScoreTable table_;
    int32_t highlightIndex_ = -1;
    bool typing_ = false;
};

// The high-score screen built by the menus; null before.
HighScoreScreen* GetHighScoresScreen();
// Builds the high-score screen over the settings file's table and registers it with the menus,
// and makes it the receiver of finished runs. Once per process.
void BuildHighScoresScreen();
