// MSGINFO.CV kept true: numbers reserved but never used (a packet taken back,
// a killed run, a full disk) and a damaged file are set right by what the
// message base holds, before a run's first unit of work (before anything is
// stored) and at the end of a run that had one, also an aborted one. A run
// with nothing to do leaves both alone: it would change nothing.
#pragma once

// Reconciles MSGINFO.CV with the message base. A damaged file is not believed:
// "MSGINFO.CV is damaged (...)" goes to the log and to stderr, with the values
// it is set to. Totals merely off (numbers reserved and not used) are set right
// with a log line. Does nothing when the message base is not open. Never ends
// the program.
void check_message_numbers();

// check_message_numbers, the first time only; before each unit of work.
void check_message_numbers_before_work();

// Whether check_message_numbers_before_work ran in this run.
bool message_numbers_in_use();
