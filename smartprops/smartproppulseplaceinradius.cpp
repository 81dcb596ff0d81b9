// The Place In Radius method of the smart-prop graph domain.
#include <smartprops/smartproppulseplaceinradius.h>

#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartpropplaceinsphere.h>
#include <smartprops/smartproppulseinstance.h>

#include <algorithm>

// Places copies of one outflow at positions within a radius, on a circle or in a sphere, around
// the current element. It draws a count, computes all positions in local space, then runs the
// outflow once per position with the transform set for it, and finally cancels the cursor. A
// missing context, a count below 1 or a failed regular layout returns 0 before that cancel. The
// order of the random draws, count first and positions next, determines the layout.
int32 RunSmartPropPlaceInRadius(IPulseHost_Cursor& cursor, int32 editorNodeId, const CPulse_OutflowConnection& place,
	const SmartPropPlaceInRadiusArgs_t& args)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return 0;
	CSmartPropRandomizer& random = context->GetRandomizer();
	// The count sizes the position list, bounded as the element form bounds it: by the evaluation's element visits, not
	// its parts, so children that place only at some positions still place past the 10,000th (the draw is unchanged).
	const int32 count = std::min(random.RandomInt(args.m_nCountMin, args.m_nCountMax), int32(SMARTPROP_MAX_ELEMENT_VISITS));
	if (count < 1)
		return 0;

	Vector planeUp{0.0f, 0.0f, 1.0f};
	if (args.m_nPlacementMode == SMARTPROP_RADIUS_CIRCLE)
	{
		planeUp = args.m_vPlaneUpDirection;
		NormalizeVectorInPlace(planeUp);
	}
	// Swapped radii are accepted: inner 50 and outer 20 give a range of 20 to 50.
	const float rMin = std::min(args.m_flPositionRadiusInner, args.m_flPositionRadiusOuter);
	const float rMax = std::max(args.m_flPositionRadiusInner, args.m_flPositionRadiusOuter);
	const CTransform circleFrame(Vector{0.0f, 0.0f, 0.0f}, 1.0f, QuaternionFromTo(Vector{0.0f, 0.0f, 1.0f}, planeUp));

	CUtlVector<Vector> positions;
	if (args.m_nDistributionMode != SMARTPROP_DISTRIBUTION_RANDOM)
	{
		const bool complete = args.m_nPlacementMode != SMARTPROP_RADIUS_SPHERE
			? ComputeRegularCirclePositions(rMin, rMax, random, args.m_flRandomness, circleFrame, count, positions)
			: ComputeRegularSpherePositions(rMin, rMax, random, args.m_flRandomness, count, positions);
		if (!complete)
			return 0;
	}
	else
	{
		for (int32 i = 0; i < count; ++i)
		{
			if (args.m_nPlacementMode == SMARTPROP_RADIUS_SPHERE)
				positions.AddToTail(random.RandomPointInShell(rMin, rMax));
			else
			{
				const Vector2D p = random.RandomPointInRing(rMin, rMax);
				// Ring points are drawn in the XY plane, then turned so that +Z becomes planeUp.
				positions.AddToTail(QuaternionRotate(circleFrame.m_orientation, Vector{p.x, p.y, 0.0f}));
			}
		}
	}

	Vector alignDirection = args.m_vAlignDirection;
	NormalizeVectorInPlace(alignDirection);
	const Quaternion u = ComputeAlignToForwardRotation(alignDirection);
	// Captured once, so each copy is offset from the original transform and not from the previous
	// copy.
	const CTransform base = context->GetTransform();
	for (int32 i = 0; i < count && context->CanEvaluateElements(); ++i)
	{
		CSmartPropInstanceScope scope(*context, i, i, count);
		Quaternion r;
		if (args.m_bAlignOrientation)
		{
			const Quaternion h = QuaternionFromXAxisAndUp(NormalizedVector(positions[i]), planeUp);
			const Quaternion plus(h.x + u.x, h.y + u.y, h.z + u.z, h.w + u.w);
			const Quaternion minus(h.x - u.x, h.y - u.y, h.z - u.z, h.w - u.w);
			const float nearPlus = plus.x * plus.x + plus.y * plus.y + plus.z * plus.z + plus.w * plus.w;
			const float nearMinus = minus.x * minus.x + minus.y * minus.y + minus.z * minus.z + minus.w * minus.w;
			// u and -u are the same rotation. The one nearer to h is used: for h = (0,0,0,1) and u
			// = (0,0,0,-1), nearPlus is 0 and nearMinus is 4, so -u is taken.
			r = QuaternionMultiply(h, nearPlus < nearMinus ? -u : u);
		}
		context->SetTransform(ComposeTransforms(base, CTransform(positions[i], 1.0f, r)));
		RunOutflowInElementScopeWithId(cursor, editorNodeId, place);
	}
	CancelCursor(cursor);
	// This is the planned count, even if the loop stopped early.
	return count;
}
