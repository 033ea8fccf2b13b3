#include "tests/support/sync/sync_fakes.h"
