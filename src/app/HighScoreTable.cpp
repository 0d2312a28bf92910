/*
 * Keeps the best runs in order by inserting each new run above the first row it beats and trimming
 * to the row limit, while the edit index remembers where that run landed until EndEdit.
 */
#include "app/HighScoreTable.h"

#include <cstddef>

int32_t HighScoreTable::Add(const HighScoreEntry& entry) {
    std::size_t oldCount = rows_.size();
    // A full table defaults to -1: with 20 rows and no row beaten, the run is appended at index 20
    // and then cut off. With rows scoring 500 and 300 and a new 300 at an equal level, the tie
    // places it at index 1.
    editIndex_ = oldCount >= kMaxRows ? -1 : static_cast<int32_t>(oldCount);
    std::size_t at = oldCount;
    for (std::size_t i = 0; i < oldCount; ++i) {
        const HighScoreEntry& row = rows_[i];
        if (entry.score > row.score || (entry.score == row.score && entry.level >= row.level)) {
            at = i;
            editIndex_ = static_cast<int32_t>(i);
            break;
        }
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), entry);
    if (rows_.size() > kMaxRows) rows_.resize(kMaxRows);
    return editIndex_;
}

int32_t HighScoreTable::EditIndex() const {
    return editIndex_ >= 0 && static_cast<std::size_t>(editIndex_) < rows_.size() ? editIndex_ : -1;
}

HighScoreEntry* HighScoreTable::EditedRow() {
    int32_t index = EditIndex();
    return index >= 0 ? &rows_[static_cast<std::size_t>(index)] : nullptr;
}
