// MSGINFO.CV kept true: numbers reserved but never used (a packet taken back,
// a killed run, a full disk) and a damaged file are set right by what the
// message base holds, at the start of every run (before anything is stored)
// and at its end, also an aborted one.
#pragma once

// Reconciles MSGINFO.CV with the message base. A damaged file is not believed:
// "MSGINFO.CV is damaged (...)" goes to the log and to stderr, with the values
// it is set to. Totals merely off (numbers reserved and not used) are set right
// with a log line. Does nothing when the message base is not open. Never ends
// the program.
void check_message_numbers();
