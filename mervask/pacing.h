// The one switch between a watched run and a batch run. Mervask shows its
// status screen only when standard output is a terminal; otherwise (cron,
// pipes, tests) nothing is painted, no tone sounds and the waits that only
// pace the display for a watching operator are skipped. No other module
// tests for a terminal itself.
#pragma once

namespace mervask {

// True when the status screen is shown (standard output is a terminal, unless
// a test set it otherwise). Decided once, on first use.
bool screen_shown();
// Tests: forces the answer of screen_shown().
void set_screen_shown(bool shown);

// Waits ms milliseconds when the screen is shown; returns at once in batch mode.
void pause_for_operator(int ms);

// One tone of the operator alert: the terminal bell, then a wait of ms, when
// the screen is shown; nothing in batch mode. (A terminal has no pitch, so
// frequency is not heard.)
void tone(int frequency, int ms);
// Silences the speaker (the bell needs no silencing; kept for the callers).
void speaker_off();

}  // namespace mervask
