// A pack source that reaches up into index: the module check must refuse it.
#include "index/tables.h"
#include "platform/file.h"
