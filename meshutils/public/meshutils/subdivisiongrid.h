// Index maps of subdivided quad faces: where each sample of a corner patch sits in the face-wide grid.
#pragma once

// For a quad face whose corners have the level, writes the face-grid index of every patch sample (row-major);
// orientation 0..3 names the corner. Returns the sample count, 0 when the capacity is short or the
// orientation unknown.
int GetSubdivisionCornerGridIndices(int nLevel, int nOrientation, int* pOut, int nCapacity);
