// The console's profile of the EC access library.
#pragma once

#include "ecaccess/access_profile.h"

extern const EcAccessProfile kKavrinAccess;
