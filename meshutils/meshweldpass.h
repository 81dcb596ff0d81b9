// The passes of a mesh weld (not public).
#pragma once

#include <plinth0/utlvector.h>

class CMesh;

// Gives every row of input (at least three floats a row) its representative: remap[v] (all -1 on entry) becomes the
// index in unique of the row v welds to, and unique lists the representative rows in order. Rows whose first three
// floats are all 0 are first welded among themselves keyed by floats 3 to 5 when there are more than 100 of them and
// rows have at least six floats.
void WeldMeshRows(const CMesh& input, const float* pTolerances, CUtlVector<int>& remap, CUtlVector<const float*>& unique);
