// The city map object.
#include "game/city/map.h"
