#include "mervask/mailcfg.h"

mailcfg_rec mailcfg;
int16_t mailer_type = 0;
int16_t ok_to_create_areas = 0;
bool binkley_outbound = false;
uint32_t dupe_limit = kDefaultDupeLimit;
int16_t keep_dupes = 0;
std::vector<route_rule> netmail_routes;
