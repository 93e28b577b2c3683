// SCAN: local netmail out. Every message of the netmail area (NETMAIL) that is
// netmail (msg_attr 0x02), not yet sent (neither 0x08 nor 0x20) and ours (its
// INTL line names the own node as origin, netroute.h) goes into the outbound
// packet of its next hop (netroute.h: its node, or a ROUTE via), with the
// packed header naming its final node; the closing then bundles and announces
// it as any packet. A message sent is marked with 0x08, so it goes once.
// Netmail without a route stays unsent and is logged on every scan until a
// forward-node or ROUTE line reaches it; messages of others (tossed in) and
// netmail for the own node are passed over.
//
// The netmail area is one unit of work (work.h), as an area of the scan is:
// packets and sent marks are kept or taken back together. Its commit leaves
// no proof (outjournal.h), so a kill between the journal record and the commit
// sends such messages once more on the next scan.
#pragma once

struct current_message;

// Exports the netmail area, each message through msg (the current message,
// msgbuf.h); answers the number of messages sent.
int export_netmail(current_message& msg);
