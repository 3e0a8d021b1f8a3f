// Included from pack/member.cpp, against the order of the modules.
#include "hash/name_hash.h"
