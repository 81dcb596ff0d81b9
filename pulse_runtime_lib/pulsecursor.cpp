#include <pulse_runtime_lib/pulsebreakpoints.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulseinterpreter.h>
