#pragma once

#include "chat/view_model.h"
#include "foundation/logging.h"
#include "store/bot.h"

#include <QtCore/QString>
