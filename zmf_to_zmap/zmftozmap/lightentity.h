// Old "light" and "light_spot" entities read into the math library's light record: linear colour with the
// brightness folded in, the falloff as attenuation coefficients fitted to the old 50 % and 0 % distances, a range,
// spot cones and the placement.
#pragma once

class KeyValues;
struct LightDescription_t;

// Fills record (prepared by the caller) from the block: type 1 point or 3 spot, colour, attenuation0..2, range, cone
// angles (degrees, as the record keeps them), origin and direction, then the record's derived values for the cut-off
// 0.001. falloff, when given, receives the spot exponent (1 for an exponent of 0). False, record untouched, for a
// class other than "light" or "light_spot" (a different letter case of those is warned).
bool ParseOldLightEntity(KeyValues* values, LightDescription_t& record, float* falloff = nullptr);
