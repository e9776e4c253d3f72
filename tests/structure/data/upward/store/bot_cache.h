#pragma once

#include "foundation/logging.h"
#include "store/bot.h"
#include <QtCore/QString>
#include "chat/view_model.h"
