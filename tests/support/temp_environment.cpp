#include "support/temp_environment.h"
