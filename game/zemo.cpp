// The game's program.
int zemo_main();

int main() { return zemo_main(); }
