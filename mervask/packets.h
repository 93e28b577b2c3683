// The run's outbound packets: the list that export.h fills, the outbound
// journal (outjournal.h) records and the closing step (close.h) finishes. Its
// order and life are described in export.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct packet_status {
  std::FILE* stream = nullptr;  // open binary stream; nullptr in the last, empty record
  char name[81] = {};           // file name while open (full path once closed)
  int16_t zone = 0;             // destination zone (the one its header names)
  int16_t net = 0, node = 0;    // destination
  packet_status* next = nullptr;
  // Where the stream stood when the current inbound packet began (see
  // mark_packets); -1 for a packet opened since.
  long mark = -1;
  // The length last recorded in the run's outbound journal (outjournal.h);
  // -1 before the first record.
  long committed = -1;
  // The length last made durable by the journal's periodic sync; -1 before.
  long synced = -1;
};

extern packet_status* pktused;

// Gives f a full buffer of 64 KiB that lives with p's record until
// drop_packet_buffer(p). A forwarded copy is about 1 KB, so a smaller buffer
// meant one write call every few messages per packet.
void give_packet_buffer(const packet_status* p, std::FILE* f);
void drop_packet_buffer(const packet_status* p);

// Puts a working packet left by an interrupted run into the list (before the
// empty last record), as if this run had opened it: fd is the open file, cut
// to length bytes and locked by the caller, and is the packet's from now on
// (closed on failure, which answers nullptr); name the file name in
// outbound_path; net/node its destination. Later copies for net/node are
// appended to it.
packet_status* adopt_packet(int fd, const char* name, int16_t net, int16_t node, long length);
