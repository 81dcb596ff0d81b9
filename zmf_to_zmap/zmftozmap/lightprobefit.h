// The separation of two overlapping light probe volumes, apart from the document, for its table of cases.
#pragma once

#include <mathlib/vector.h>

// boxP and boxQ: absolute boxes as six faces x0, x1, y0, y1, z0, z1 of the volumes with origins p and q. Applies the
// first matching rule of the separation table; when both origins then lie strictly inside their own boxes the new
// faces are stored back and the result is true, otherwise both boxes stay as they were.
bool SeparateLightProbeBoxes(const Vector& p, float* boxP, const Vector& q, float* boxQ);
