// The run's outbound packets: the records that the export (export.h) opens
// and fills, the outbound journal (outjournal.h) records and the closing step
// (close.h) finishes, together with the journal's own state. One
// outbound_packets lives for the whole run, reached through out_packets().
//
// The records are in the order their destinations were first met (packets
// adopted from an interrupted run first); a record stays in the list after
// its packet is closed, with stream nullptr. Only cut_back_packets removes
// records. The owner is never destroyed: stdio may still flush a packet's
// stream into its buffer after static destructors have run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>

#include "mervask/journal_state.h"

struct packet_stream_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using packet_stream = std::unique_ptr<std::FILE, packet_stream_closer>;

struct packet_status {
  // The stream's full buffer (set_packet_stream); declared before the stream,
  // so a record that goes closes its stream before the buffer is freed.
  std::unique_ptr<char[]> buffer;
  packet_stream stream;       // open binary stream; nullptr once closed
  char name[81] = {};         // file name while open (full path once closed)
  int16_t zone = 0;           // destination zone (the one its header names)
  int16_t net = 0, node = 0;  // destination
  // Where the stream stood when the current inbound packet began (see
  // mark_packets); -1 for a packet opened since.
  long mark = -1;
  // The length last recorded in the run's outbound journal (outjournal.h);
  // -1 before the first record.
  long committed = -1;
  // The length last made durable by the journal's periodic sync; -1 before.
  long synced = -1;
  // Bytes written since the kernel was last asked to start writing the
  // packet out (export.cc).
  std::size_t unkicked = 0;
};

struct outbound_packets {
  std::list<packet_status> packets;
  // The destination last written to (export.h), or nullptr.
  packet_status* last_used = nullptr;
  outbound_journal journal;
};

// The run's outbound packets (empty at start).
outbound_packets& out_packets();

// Makes f p's stream, with a full buffer of 64 KiB that lives with p. A
// forwarded copy is about 1 KB, so a smaller buffer meant one write call every
// few messages per packet.
void set_packet_stream(packet_status& p, std::FILE* f);

// Puts a working packet left by an interrupted run at the end of the list, as
// if this run had opened it: fd is the open file, cut to length bytes and
// locked by the caller, and is the packet's from now on (closed on failure,
// which answers nullptr); name the file name in outbound_path; net/node its
// destination. Later copies for net/node are appended to it.
packet_status* adopt_packet(int fd, const char* name, int16_t net, int16_t node, long length);
