// Corvane Desktop: no command line, no configuration file; everything is built in.
#include "lib/startup.h"

int main() { corvane::run({}); }
