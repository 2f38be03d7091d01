/*
 * The program's whole run is newton::mainCRTStartup, given newton::_qr_main.
 */
#include "driver/driver.h"
#include "run/run.h"

int main() { newton::mainCRTStartup(newton::_qr_main); }
