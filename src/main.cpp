#include "run/run.h"

int main() { newton::mainCRTStartup(); }
