// The running mean of rotations that the smoothing filters use: each further quaternion takes the share 1/(i + 1)
// of the mean so far through the fast slerp, so no trigonometric function is evaluated.
#include "dmelog_evalmath.h"

#include <mathlib/curveinterpolation.h>

void AverageQuaternionsFast(QuaternionStorage* pOut, const QuaternionStorage* pQuaternions, int count)
{
	if (count <= 0)
	{
		*pOut = QuaternionStorage(0, 0, 0, 1);
		return;
	}
	QuaternionStorage mean = pQuaternions[0]; // a single quaternion comes back as given, not normalised
	for (int i = 1; i < count; ++i)
		mean = QuaternionBlendCorrected(mean, pQuaternions[i], 1.0f / static_cast<float>(i + 1));
	*pOut = mean;
}
