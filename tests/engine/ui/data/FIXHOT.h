#ifndef __FIXHOT_H
#define __FIXHOT_H

#define h_MAP              (short) 0
#define   h_MAP_BANK       (short) 1
#define   h_MAP_KIRCHE     (short) 2
#define   h_MAP_           (short) 5

#define h_BOSS              (short) 1
#define   h_BOSS_DOOR       (short) 3


#endif
