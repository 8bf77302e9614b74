// The entry of a viewer tool: its own program's main, or, when it is built into zview, a named entry
// that zview's option dispatches to (zview --scene runs zscene's entry with the same arguments).
#pragma once

#ifdef ZTOOL_IN_ZVIEW
#define ZTOOL_ENTRY(name) int name##_main(int argc, char** argv)
#else
#define ZTOOL_ENTRY(name) int main(int argc, char** argv)
#endif
