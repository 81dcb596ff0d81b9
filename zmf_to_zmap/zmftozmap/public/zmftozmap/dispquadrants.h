// Displacement grids handed to the mesh builder: a displaced side's polygon carries its grid as four corner patches,
// each a quadrant of the grid ordered the way the mesh lays out the patch of that corner.
#pragma once

#include <plinth0/utlvector.h>

class CCoreDispInfo;
struct TexturePlanePolygon_t;
struct TexturePlaneVertex_t;

// The grid indices of one quadrant of a (2^power + 1)^2 grid, (2^(power-1) + 1)^2 of them: quadrant 0 row by row
// from index 0, quadrant 2 backwards from the last index, quadrants 1 and 3 column by column from the corners at
// the end of the first row and at the start of the last row. Returns the count; 0 for a power below 1, a quadrant
// outside 0 .. 3 or a capacity that is too small.
int GetDisplacementQuadrantIndices(int power, int quadrant, int* indices, int capacity);

// Fills a four-cornered polygon's power, start position and four corner patches from a built displacement. The
// multiblend values are copied when useMultiblend is set and the displacement has them; otherwise every blend
// value is the vertex alpha scaled to 0 .. 1. Nothing happens unless the polygon has four corners and the
// displacement holds the full grid of a power of 2 to 4.
void ExtractDisplacementQuadrants(TexturePlanePolygon_t* face, const CCoreDispInfo* disp, bool useMultiblend);

// Removes every corner whose triangle with its neighbours spans less than one square unit, looking at the same
// place again after a removal.
void RemoveDegenerateCorners(CUtlVector<TexturePlaneVertex_t>& corners);
