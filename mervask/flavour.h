// The flavour of a node's files in a BinkleyTerm-style outbound (flow.h),
// from the BT word of its forward-node line.
#pragma once

#include "fidonet/flavour.h"

// The flavour words of this run's forward-node lines, by address; a node
// without one takes the 0:0/0 default's, else the stored binkley_type (0
// NORMAL, 1 HOLD: the stored value does not tell HOLD, CRASH and DIRECT apart,
// and HOLD never makes the mailer dial on its own). The first word set for an
// address counts, as the first record does in MERVASK.FWD.
void clear_node_flavours();
void set_node_flavour(int zone, int net, int node, flavour f);
flavour node_flavour(int zone, int net, int node, int binkley_type);
