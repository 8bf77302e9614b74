// The drawing state records.
#include "engine/video/qzdraw.h"

draw_state_t draw_state;
screen_state_t screen_state;
