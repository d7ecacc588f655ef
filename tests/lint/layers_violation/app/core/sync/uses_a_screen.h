#include "features/lists/overview.h"
