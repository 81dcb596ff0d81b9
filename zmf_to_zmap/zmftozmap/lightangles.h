// The angles of old light-like entities: the pitch sat in a key of its own and aimed the other way round.
#pragma once

class KeyValues;

// A "pitch" key replaces the first component of "angles" ("%g %g %g") and goes; nothing without a "pitch" key.
void FoldPitchIntoAngles(KeyValues* block);
// Negates the first component of "angles" ("%f %f %f" read, "%g %g %g" written; a missing key reads 0 0 0).
void FixLightAngles(KeyValues* block);
