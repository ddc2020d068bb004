#pragma once

// The application's timers are the library's.
#include "kit/platform/Timers.h"
