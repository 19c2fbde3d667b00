/*
 * Hands the command line to HeraldixMain; should that return, the exit status is 0.
 */
#include "door.h"

int main(int argc, char** argv) { HeraldixMain(argc, argv); }
