#pragma once

#include "platform/secret_store.h"
#include "store/bot.h"
