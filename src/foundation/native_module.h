#pragma once

// The modules' loader lives with the platform's stand-ins, which load one of their own.
#include "platform/native_module.h"
