// Time products and quotients that round to the nearest tick, floor(t * f + 0.5), and saturate at the 32-bit tick
// range instead of overflowing; a product that is not a number leaves the time as it was.
#pragma once

#include <datamodel/dmetime.h>

DmeTime_t MultiplyTimeSaturated(DmeTime_t time, float factor);
DmeTime_t DivideTimeSaturated(DmeTime_t time, float divisor);
// a + b and a - b held inside the tick range.
DmeTime_t AddTimeSaturated(DmeTime_t a, DmeTime_t b);
DmeTime_t SubtractTimeSaturated(DmeTime_t a, DmeTime_t b);
