// The text a run showed, told from the screen's rows frame by frame: the rows
// that scrolled off the top, and the screen now. A ROM scrolls by moving video
// RAM up by whole rows; after a frame the rows stand one or more rows higher
// than before, and the rows from the cursor's down may have been written as
// well. A move may still be going on at the frame's end: the top rows stand one
// row higher again, the rest not yet, so the row at the seam shows twice; the
// top row has gone all the same. Rows that repeat exactly cannot be told apart:
// a screen of equal rows moving up shows no scroll.
//
// Waiting for a text reads it like a reader following a printout: each text
// found moves a mark behind it, and the next is looked for after the mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tumo {

class ScreenTranscript {
public:
    // Rows kept for waiting, at most; older ones are dropped.
    static constexpr size_t historyLimit = 4096;

    // The screen's rows after a frame.
    void update(const std::vector<std::string>& rows);
    // The rows that scrolled off since the last call, oldest first.
    std::vector<std::string> takeScrolled();
    // Whether text shows after the mark, in the rows that scrolled off since
    // (while history is kept) or on the screen; when it does, the mark moves
    // behind it.
    bool findAfterMark(std::string_view text);
    // Keeps the rows that scroll off for findAfterMark, or stops keeping them.
    void keepHistory(bool on);

    // How rows stand against the screen before: how many of its rows went
    // off the top, and how many top rows a move still going on has moved
    // already (0 for none). Found is false for a screen that does not follow
    // from the one before (cleared, or redrawn).
    struct Move {
        bool found = false;
        size_t gone = 0;
        size_t moving = 0;
    };
    static Move moveOf(const std::vector<std::string>& before, const std::vector<std::string>& rows);

private:
    // A place in the run's text: a row counted from the first that ever showed
    // at the top, and a column in characters.
    struct Mark {
        uint64_t row = 0;
        size_t column = 0;
    };

    std::vector<std::string> reference; // the screen scrolls are told against
    std::vector<std::string> current;
    std::vector<std::string> scrolled; // not yet taken
    std::deque<std::string> history; // rows scrolled off from historyFirst on
    uint64_t historyFirst = 0;
    uint64_t rowsScrolled = 0; // the row number of the screen's top row
    bool keeping = false;
    Mark mark;
};

} // namespace tumo
