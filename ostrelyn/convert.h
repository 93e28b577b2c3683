// Building one USERS.CV record from a RemoteAccess user and its USERSXI.BBS
// record.
#pragma once

#include <cstdint>

#include "ostrelyn/ra_users.h"
#include "bfiles/users_rec.h"

// The users_rec of user number (counting from 1): all zero bytes, then every
// field of the users_rec.h table filled from u and x. Texts are cut to their
// field size less one and NUL-terminated; user_credit is credit minus pending
// charges, wrapping in 16 bits; user_screen_length is the screen length's low
// byte.
users_rec build_users_rec(const ra_user& u, const ra_userxi& x, uint32_t number);
