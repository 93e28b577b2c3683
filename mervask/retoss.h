// TOSS -B: the bad-echo packets (bad packets in BADECHO, badecho.h) are tossed
// again, for areas that have been added since, or that CREATEAREAS now makes.
//
// Each "<name>.bad" is first renamed "<name>.rtb" in the same directory and
// then tossed as an inbound packet (toss.h), so its messages are routed as if
// just received. What is still without an area is written to a fresh
// "<name>.bad" as the toss writes any bad echo; the ".rtb" goes with the
// packet's transaction. A message thus lives in exactly one of the two files
// at any moment: however often -B runs, none is stored twice. A ".rtb" left by
// an interrupted run is tossed first.
#pragma once

// Retosses every bad-echo packet; answers how many packets were tossed.
// Names with more than one dot (archives set aside as "<bundle>.bad" when
// BADECHO is also the inbound) are not bad-echo packets and are left alone.
int retoss_bad_packets();
