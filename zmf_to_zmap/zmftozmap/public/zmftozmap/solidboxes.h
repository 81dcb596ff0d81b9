// Small conversions between an entity block and its solid: a tools-nodraw box made from "mins" and "maxs", and an
// origin taken from the middle of the entity's solid.
#pragma once

class KeyValues;

// Replaces the entity's "mins" and "maxs" keys (missing: 0 0 0) by a "solid" sub-block of six nodraw sides.
void AddBoxSolidFromMinsMaxs(KeyValues* entity);

// Sets "origin" ("%d %d %d", each component cut towards zero) to the average over the sides of the entity's solid
// of the mean of each side's three plane points. Only for brix mods, and only when the solid has a side.
void SetOriginFromSolidCenter(KeyValues* entity);
