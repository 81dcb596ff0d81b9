// The angle fix-up of light-like entities: old lights kept their pitch in a key of its own, and aimed it the other
// way round.
#pragma once

class KeyValues;

// Negates the first component of "angles" ("%f %f %f" read, "%g %g %g" written; a missing key reads 0 0 0).
void FixLightAngles(KeyValues* block);
// The pitch folded into the angles (FoldPitchIntoAngles), then negated: what every light-like entity gets.
void ConvertLightAngles(KeyValues* block);
