// The angles of old light-like entities: old lights aimed their pitch the other way round. (The separate "pitch" key is
// folded into "angles" by FoldPitchIntoAngles of the converter's header.)
#pragma once

class KeyValues;

// Negates the first component of "angles" ("%f %f %f" read, "%g %g %g" written; a missing key reads 0 0 0).
void FixLightAngles(KeyValues* block);
