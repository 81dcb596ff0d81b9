// Small scalar shaping functions: the bias curve and the clamping of an angle into a range that may wrap.
#pragma once

// x clamped to [0, 1] and bent by bias (clamped to [1.1754944e-38, 1]): 0.5 leaves x as it is, smaller values bend
// the curve down, larger up; 0 and 1 stay fixed.
float BiasCurve(float x, float bias);

// The angle nearest to a (on the circle) within [min, max], expressed relative to the caller's min and max (degrees).
// A range that is inverted or covers the full circle leaves a unchanged.
float ClampAngleToRange(float a, float min, float max);
