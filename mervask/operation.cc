#include "mervask/operation.h"

uint8_t sessionprocess[3];
std::time_t toss_start;
