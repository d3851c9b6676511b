/* main.cpp - Rootbrawl's entry point. */
#include "game.h"

int main(int argc, char **argv) { return game_main(argc, argv); }
