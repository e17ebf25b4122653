#include "dump/dump_view.h"
