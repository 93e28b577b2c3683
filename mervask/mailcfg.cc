#include "mervask/mailcfg.h"

mailcfg_rec mailcfg;
int16_t mailer_type = 0;
int16_t ok_to_create_areas = 0;
bool binkley_outbound = false;
