// The table of the best runs, best first and at most 20 rows, and the row whose name the player is
// typing. The rows are the ones the settings file stores (HighScores()): the table works on them
// in place, so there is one list, not a copy that could drift from what is saved.
#pragma once

#include <cstdint>
#include <vector>

#include "game/hud/HighScoreEntry.h"

class HighScoreTable {
public:
    static constexpr int32_t kMaxRows = 20;

    explicit HighScoreTable(std::vector<HighScoreEntry>& rows) : rows_(rows) {}

    // Inserts the entry above the first row it beats (a higher score, or an equal score and at
    // least the level), else appends it; the table is then cut back to 20 rows. The edit index
    // becomes the entry's row, or -1 when it did not make the table. Returns the edit index.
    int32_t Add(const HighScoreEntry& entry);

    // The row whose name is being entered, -1 for none; -1 too when the rows changed underneath
    // (the settings file read again) and the index no longer names a row.
    int32_t EditIndex() const;
    void EndEdit() { editIndex_ = -1; }
    // The row being edited; null when there is none.
    HighScoreEntry* EditedRow();

    const std::vector<HighScoreEntry>& Rows() const { return rows_; }

private:
    std::vector<HighScoreEntry>& rows_;
    int32_t editIndex_ = -1;
};
