#include "mervask/msgbuf.h"

#include <cstring>

char msgbuffer[kMsgBufferSize];
char timedate[kTimedateSize];
char touser[kUserNameSize];
char fromuser[kUserNameSize];
char subj[kSubjectSize];

char* first_seen_by = nullptr;

char seenby_work_area1[kSeenbyAreaSize];
char seenby_work_area2[kSeenbyAreaSize];

int16_t last_net = 0;
char* p_where_to_add2 = nullptr;
char* p_where_to_add1 = nullptr;

void clear_msg_buffers() {
  std::memset(msgbuffer, 0, sizeof msgbuffer);
  std::memset(timedate, 0, sizeof timedate);
  std::memset(touser, 0, sizeof touser);
  std::memset(fromuser, 0, sizeof fromuser);
  std::memset(subj, 0, sizeof subj);
  first_seen_by = nullptr;
}

void clear_seenby_work_areas() {
  std::memset(seenby_work_area1, 0, sizeof seenby_work_area1);
  std::memset(seenby_work_area2, 0, sizeof seenby_work_area2);
  p_where_to_add1 = nullptr;
  p_where_to_add2 = nullptr;
}
