// The pose-constraint solver: derivation records, axis frames, chains, target positions, twists, placed offsets
// and best-fit frames, in the order of the set.
#include <toolrenderutils/modellib/poseconstraintset.h>

#include <plinth0/utlvector.h>

#include <algorithm>
#include <cmath>

namespace
{
const Vector kFallbackAxis(0.0f, 0.0f, 1.0f);
// Below this a side vector gives no frame, and below kFitEpsilon a fit axis none.
constexpr float kMinSideLength = 0.05f;
constexpr float kFitEpsilon = 1.1920929e-7f;
// An upper limit; the sweeps end sooner once the rotations fall within the tolerance.
constexpr int32 kFitSweeps = 6;
// The drop-follow offset, in the origin's frame of the model, not scaled.
const Vector kDropOffset(0.0f, -20.0f, 0.0f);

Vector Position(const Vector4D& p)
{
	return Vector(p.x, p.y, p.z);
}

Vector NormalizedOrZero(const Vector& v)
{
	const float length = v.Length();
	return length > 0.0f ? v * (1.0f / length) : Vector(0.0f, 0.0f, 0.0f);
}

// A plain linear mix whose result is not of unit length, so callers normalise it before it is
// stored as an orientation.
Quaternion Blend(const Quaternion& a, const Quaternion& b, float weight)
{
	const float keep = 1.0f - weight;
	return Quaternion(keep * a.x + weight * b.x, keep * a.y + weight * b.y, keep * a.z + weight * b.z,
		keep * a.w + weight * b.w);
}

PoseTransform_t WithPosition(const Vector& position, float scale, const Quaternion& rotation)
{
	return PoseTransform_t(position, scale, rotation);
}
} // namespace

void CPoseConstraintSet::Solve(float scale, PoseTransform_t* input, PoseTransform_t* output, Vector4D* positions) const
{
	// Changes the input in place, and must run before the positions are read below so that the
	// derived nodes enter them.
	DeriveNodes(input, scale);

	const int32 count = m_nNodeCount;
	// Declared outside the branch because positions may point into it until Reconstruct returns.
	CUtlVectorFixedGrowable<Vector4D, kPoseConstraintStackPositions> scratch;
	if (!positions)
	{
		scratch.SetCount(count);
		positions = scratch.Base();
	}
	for (int32 k = 0; k < count; ++k)
	{
		const Vector& p = input[k].m_vPosition;
		positions[k] = Vector4D(p.x, p.y, p.z, 0.0f);
	}
	// Copied ahead of Reconstruct, so any stage that handles the same node still has the last
	// word.
	for (int32 i = 0; i < m_nPassThroughCount; ++i)
	{
		const uint32 node = m_pPassThroughs[i].m_nNode;
		if (node < uint32(count))
			output[node] = input[node];
	}
	Reconstruct(true, positions, input, output);
}

void CPoseConstraintSet::DeriveNodes(PoseTransform_t* t, float scale) const
{
	const uint32 count = m_nNodeCount;
	for (int32 i = 0; i < m_nOffsetFollowCount; ++i)
	{
		const PoseConstraintOffsetFollow_t& r = m_pOffsetFollows[i];
		if (r.m_nOrigin >= count || r.m_nTarget >= count)
			continue;
		const PoseTransform_t origin = t[r.m_nOrigin];
		PoseTransform_t& target = t[r.m_nTarget];
		target.m_orientation = origin.m_orientation;
		// The offset is scaled by the model and again by the origin: (2, 0, 0) with scale 1.5 and
		// an unrotated origin of scale 2 lands 6 units along x. Records run in order, so a target
		// can serve as a later record's origin.
		target.m_vPosition =
			origin.m_vPosition + QuaternionRotate(origin.m_orientation, r.m_vOffset * scale) * origin.m_flScale;
		target.m_flScale = 1.0f;
	}
	for (int32 i = 0; i < m_nWeightedOffsetCount; ++i)
	{
		const PoseConstraintWeightedOffset_t& r = m_pWeightedOffsets[i];
		if (r.m_nOrigin >= count || r.m_nTarget >= count)
			continue;
		const PoseTransform_t origin = t[r.m_nOrigin];
		PoseTransform_t& target = t[r.m_nTarget];
		const Vector goal =
			origin.m_vPosition + QuaternionRotate(origin.m_orientation, r.m_vOffset * scale) * origin.m_flScale;
		// Moves only the position. With a keep weight of 0.25, a goal at 10 and a target at 2 give
		// 7.5 + 0.5 = 8.
		target.m_vPosition = goal * (1.0f - r.m_flKeepWeight) + target.m_vPosition * r.m_flKeepWeight;
	}
	for (int32 i = 0; i < m_nDropFollowCount; ++i)
	{
		const PoseConstraintDropFollow_t& r = m_pDropFollows[i];
		if (r.m_nOrigin >= count || r.m_nTarget >= count)
			continue;
		const PoseTransform_t origin = t[r.m_nOrigin];
		PoseTransform_t& target = t[r.m_nTarget];
		target.m_orientation = origin.m_orientation;
		target.m_vPosition = origin.m_vPosition + kDropOffset;
	}
}

void CPoseConstraintSet::Reconstruct(bool copyAll, const Vector4D* P, const PoseTransform_t* I,
	PoseTransform_t* O) const
{
	const uint32 count = m_nNodeCount;
	if (I != O)
	{
		const uint32 end = std::min<uint32>(m_nCopyEnd, count);
		// Without copyAll, the output entries before the first simulated node keep what the caller
		// had in them.
		for (uint32 k = copyAll ? 0 : m_nFirstSimulatedNode; k < end; ++k)
			O[k] = I[k];
	}

	for (uint32 r = m_nAxisFrameStart; r < m_nAxisFrameEnd; ++r)
	{
		const PoseConstraintAxisFrame_t& frame = m_pAxisFrames[r];
		if (frame.m_nNode >= count || frame.m_nSideFrom >= count || frame.m_nSideTo >= count ||
			frame.m_nAxisFrom >= count || frame.m_nAxisTo >= count)
			continue;
		Vector axis = Position(P[frame.m_nAxisTo]) - Position(P[frame.m_nAxisFrom]);
		const float axisLength = axis.Length();
		axis = axisLength > 0.0f ? axis * (1.0f / axisLength) : kFallbackAxis;
		Vector side = Position(P[frame.m_nSideTo]) - Position(P[frame.m_nSideFrom]);
		// Removes the part of the side along the axis, which needs the axis at unit length. With
		// axis (0, 1, 0), side (3, 4, 0) becomes (3, 0, 0), and the basis below is then the
		// identity.
		side = side - axis * side.Dot(axis);
		const float sideLength = side.Length();
		// A side almost parallel to the axis leaves too short a remainder to give a steady
		// direction, so some perpendicular stands in.
		side = sideLength > kMinSideLength ? side * (1.0f / sideLength) : AnyPerpendicularVector(axis);
		Quaternion rotation = QuaternionFromBasis(side, axis, side.Cross(axis));
		// A unit quaternion with w = 1 is no rotation, so the product can be skipped. Multiplying
		// on the right applies the offset in the frame's own axes.
		if (frame.m_RotationOffset.w != 1.0f)
			rotation = QuaternionMultiply(rotation, frame.m_RotationOffset);
		O[frame.m_nNode] = WithPosition(Position(P[frame.m_nNode]), I[frame.m_nNode].m_flScale, rotation);
	}

	// Chain 0 starts right after the table of ends, and each later chain where the one before it
	// ended. With 2 chains and ends 5 and 8, the nodes are entries 2 to 4 and 5 to 7.
	for (int32 k = 0; k < m_nChainCount; ++k)
		ReconstructChain(k, k == 0 ? m_nChainCount : m_pChainTable[k - 1], O, I, P);

	for (int32 i = int32(m_nTargetPositionCount) - 1; i >= 0; --i)
	{
		const uint16 node = m_pTargetPositionNodes[i];
		if (node < count)
			O[node] = WithPosition(Position(P[node]), I[node].m_flScale, I[node].m_orientation);
	}

	// Twists start from the orientations already in the output, so they have to follow the axis
	// frames and chains.
	for (int32 i = 0; i < m_nTwistCount; ++i)
		ApplyTwistConstraint(m_pTwists[i], O, I, P);

	for (int32 i = m_nPlacedOffsetCount - 1; i >= 0; --i)
	{
		const PoseConstraintPlacedOffset_t& r = m_pPlacedOffsets[i];
		if (r.m_nNode >= count || r.m_nTarget >= count)
			continue;
		PoseTransform_t& node = O[r.m_nNode];
		// Places the node so that its own offset lands on the target: a target at (10, 0, 0) and
		// offset (2, 0, 0), unrotated at scale 1, put it at (8, 0, 0). It uses the orientation the
		// twists left behind. Since the loop runs backwards, the lowest record wins when several
		// name one node.
		node.m_vPosition =
			Position(P[r.m_nTarget]) - QuaternionRotate(node.m_orientation, r.m_vOffset * I[r.m_nNode].m_flScale);
	}

	ApplyFits(P, I, O);
}

void CPoseConstraintSet::ReconstructChain(int32 chain, int32 start, PoseTransform_t* O, const PoseTransform_t* I,
	const Vector4D* P) const
{
	// The table holds the chain ends, then node lists up to the last chain's end; outside data may give ranges
	// beyond it or backwards.
	const int32 tableEnd = std::max<int32>(m_nChainCount, m_pChainTable[m_nChainCount - 1]);
	const int32 end = m_pChainTable[chain];
	// One node alone has no direction to aim along.
	if (start < m_nChainCount || end > tableEnd || end - start < 2)
		return;
	const uint16* nodes = m_pChainTable + start;
	const int32 length = end - start;
	// All nodes are checked before any is written, so a bad index leaves the whole chain
	// untouched.
	for (int32 i = 0; i < length; ++i)
	{
		if (nodes[i] >= m_nNodeCount)
			return;
	}
	// One bit per chain, 32 to a word: chain 37 reads bit 5 of word 1. A set bit makes the nodes
	// aim backwards along the chain.
	const float sign = (m_pChainDirectionBits[chain >> 5] >> (chain & 31)) & 1 ? -1.0f : 1.0f;
	auto direction = [&](uint16 from, uint16 to) { return (Position(P[to]) - Position(P[from])) * sign; };

	const uint16 first = nodes[0];
	// A chain may hang from a node that is not simulated; that node still gives the direction but
	// is not rewritten.
	if (first >= m_nFirstSimulatedNode)
		O[first] = AimNodeAlong(I[first], direction(first, nodes[1]), Position(P[first]));
	const uint16 last = nodes[length - 1];
	if (length == 2)
	{
		O[last] = AimNodeAlong(I[last], direction(first, last), Position(P[last]));
		return;
	}
	for (int32 i = 1; i + 1 < length; ++i)
		O[nodes[i]] = AimNodeAlong(I[nodes[i]], direction(nodes[i], nodes[i + 1]), Position(P[nodes[i]]));
	// The last node has no next one to aim at, so it takes the orientation of the node before it,
	// which the loop must have set by now.
	O[last] = WithPosition(Position(P[last]), I[last].m_flScale, O[nodes[length - 2]].m_orientation);
}

void CPoseConstraintSet::ApplyTwistConstraint(const PoseConstraintTwist_t& constraint, PoseTransform_t* O,
	const PoseTransform_t* I, const Vector4D* P) const
{
	const uint16 b = constraint.m_nNode, a = constraint.m_nReference;
	if (b >= m_nNodeCount || a >= m_nNodeCount)
		return;
	const PoseTransform_t& restB = m_pRestTransforms[b];
	const PoseTransform_t& restA = m_pRestTransforms[a];
	// The direction from the node to its reference at rest, in the node's own rest frame. It is
	// zero when both are the same node or share a rest position.
	const Vector restAxis = NormalizedOrZero(
		QuaternionRotate(QuaternionConjugate(restB.m_orientation), restA.m_vPosition - restB.m_vPosition));

	O[b].m_vPosition = Position(P[b]);
	O[b].m_flScale = I[b].m_flScale;
	const Quaternion current = O[b].m_orientation;

	Quaternion target;
	if (a == b)
		target = I[b].m_orientation;
	else
	{
		// b carried rigidly with a, then turned so that its rest axis points at a again.
		const Quaternion carried = QuaternionMultiply(
			QuaternionMultiply(O[a].m_orientation, QuaternionConjugate(restA.m_orientation)), restB.m_orientation);
		const Vector toReference = NormalizedOrZero(Position(P[a]) - Position(P[b]));
		const Vector local = QuaternionRotate(QuaternionConjugate(carried), toReference);
		// The correction is found in the carried frame and multiplied on the right, so the result
		// turns the rest axis exactly onto the direction to the reference.
		target = QuaternionMultiply(carried, QuaternionFromTo(restAxis, local));
	}

	const float twistWeight = constraint.m_flTwistWeight, swingWeight = constraint.m_flSwingWeight;
	// Two full weights take the target as it is. Written as a negation, the test sends NaN weights
	// into the blending, and the final normalisation then falls back to the input orientation.
	if (!(twistWeight + swingWeight >= 2.0f))
	{
		// A quaternion and its negative are the same rotation; matching signs makes the blend take
		// the shorter way.
		if (QuaternionDot(target, current) < 0.0f)
			target = -target;
		if (twistWeight == swingWeight)
			target = Blend(current, target, twistWeight);
		else
		{
			const Quaternion relative = QuaternionMultiply(QuaternionConjugate(current), target);
			// Splits the relative rotation: its imaginary part projected onto the rest axis is the
			// twist, and what remains is the swing. Each can then be weighted separately. A pure
			// twist of 90 degrees at weight 0.5 ends up as 45.
			const Vector along = restAxis * restAxis.Dot(relative.Imaginary());
			const Quaternion rawTwist(along.x, along.y, along.z, relative.w);
			const Quaternion rawSwing = QuaternionMultiply(relative, QuaternionConjugate(rawTwist));
			const Quaternion identity;
			const Quaternion twist = NormalizeQuaternionOr(Blend(identity, rawTwist, twistWeight), identity);
			if (swingWeight != 0.0f)
			{
				const Quaternion swing = NormalizeQuaternionOr(Blend(identity, rawSwing, swingWeight), identity);
				target = QuaternionMultiply(current, QuaternionMultiply(swing, twist));
			}
			else
				target = QuaternionMultiply(current, twist);
		}
	}
	// A target too short to normalise gives way to the input orientation.
	O[b].m_orientation = NormalizeQuaternionOr(target, I[b].m_orientation);
}

void CPoseConstraintSet::ApplyFits(const Vector4D* P, const PoseTransform_t* I, PoseTransform_t* O) const
{
	const uint32 count = m_nNodeCount;
	// The fit points run up to the last fit's end; outside data may give ends beyond it or below the one before.
	const int32 pointCount = m_nFitCount > 0 ? m_pFits[m_nFitCount - 1].m_nPointEnd : 0;
	int32 pointStart = 0;
	for (int32 f = 0; f < m_nFitCount; ++f)
	{
		const PoseConstraintFit_t& fit = m_pFits[f];
		const int32 end = std::min<int32>(fit.m_nPointEnd, pointCount);
		const int32 first = std::min(pointStart, end);
		// Advanced before any skip, so a fit that is passed over still uses up its points. Ends 4
		// and 9 give points 0 to 3 and 4 to 8.
		pointStart = end;
		if (fit.m_nTarget >= count)
			continue;
		// The centroid divides by the points' total weight: a fit whose points weigh nothing (none, all 0, or
		// weights that cancel) has no frame, and its target keeps what it had.
		float weight = 0.0f;
		for (int32 i = first; i < end; ++i)
			weight += m_pFitPoints[i].m_nNode < count ? m_pFitPoints[i].m_flWeight : 0.0f;
		// NaN passes the comparison with zero, so the finite check is what catches it.
		if (!(weight != 0.0f) || !std::isfinite(weight))
			continue;
		const PoseTransform_t frame = FitRigidTransform(fit, P, first, end);
		const float scale = I[fit.m_nTarget].m_flScale;
		const Vector offset(fit.m_vOffset.x * scale, fit.m_vOffset.y * scale, fit.m_vOffset.z * scale);
		PoseTransform_t& target = O[fit.m_nTarget];
		target = ComposeTransforms(frame, PoseTransform_t(offset, 1.0f, fit.m_Rotation));
		// The composition used unit scales, so the input scale, already applied to the offset, is
		// put back here.
		target.m_flScale = scale;
	}
	// Comes after the fits and replaces only position and scale, so a fitted orientation survives.
	for (int32 i = 0; i < m_nPositionCopyCount; ++i)
	{
		const uint16 node = m_pPositionCopyNodes[i];
		if (node < count)
		{
			O[node].m_vPosition = Position(P[node]);
			O[node].m_flScale = I[node].m_flScale;
		}
	}
	for (int32 i = 0; i < m_nFollowOffsetCount; ++i)
	{
		const PoseConstraintFollowOffset_t& r = m_pFollowOffsets[i];
		if (r.m_nParent >= count || r.m_nChild >= count)
			continue;
		// Parents are read from the output, so a child placed by an earlier record can be the
		// parent of a later one.
		const PoseTransform_t parent = O[r.m_nParent];
		O[r.m_nChild].m_vPosition =
			parent.m_vPosition + QuaternionRotate(parent.m_orientation, r.m_vOffset) * parent.m_flScale;
		O[r.m_nChild].m_flScale = I[r.m_nParent].m_flScale;
	}
}

// Finds the rotation that best carries the rest points onto the current ones, with the weighted
// centroid as position. The caller must already have ruled out a total weight of zero.
PoseTransform_t CPoseConstraintSet::FitRigidTransform(const PoseConstraintFit_t& fit, const Vector4D* P,
	int32 firstPoint, int32 endPoint) const
{
	const uint32 count = m_nNodeCount;
	float totalWeight = 0.0f;
	Vector centroid(0.0f, 0.0f, 0.0f);
	for (int32 i = firstPoint; i < endPoint; ++i)
	{
		const PoseConstraintFitPoint_t& point = m_pFitPoints[i];
		if (point.m_nNode >= count)
			continue;
		totalWeight += point.m_flWeight;
		centroid += Position(P[point.m_nNode]) * point.m_flWeight;
	}
	centroid = centroid * (1.0f / totalWeight);

	// A = sum of w (P - C)(R - M)^T.
	float a[3][3] = {};
	for (int32 i = firstPoint; i < endPoint; ++i)
	{
		const PoseConstraintFitPoint_t& point = m_pFitPoints[i];
		if (point.m_nNode >= count)
			continue;
		const Vector d = Position(P[point.m_nNode]) - centroid;
		const Vector e = m_pRestTransforms[point.m_nNode].m_vPosition - fit.m_vRestCentroid;
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 3; ++c)
				a[r][c] += point.m_flWeight * d[r] * e[c];
		}
	}

	CSymmetricEigen3x3 eigen;
	eigen.Init(a);
	eigen.JacobiSweeps(kFitSweeps, kFitEpsilon);
	float e[3][3];
	QuaternionToMatrix3x3(eigen.m_Rotation, e);
	const float lambda[3] = {eigen.m_a11, eigen.m_a22, eigen.m_a33};
	float b[3][3];
	// The columns of A times E are the rotated principal directions, each as long as its singular
	// value, so normalising them gives the matching output axes.
	Matrix3x3Multiply(a, e, b);

	// Eigenvalues from the largest (g) over the middle (l) to the smallest (h).
	// Ties keep the lower index first; comparisons with NaN are false, so the three stay distinct.
	int g = 0, h = 2;
	for (int i = 1; i < 3; ++i)
	{
		if (lambda[i] > lambda[g])
			g = i;
	}
	for (int i = 1; i >= 0; --i)
	{
		if (i != g && (h == g || lambda[i] < lambda[h]))
			h = i;
	}
	// The three indices add up to 3, so g = 2 and h = 0 leave l = 1.
	const int l = 3 - g - h;
	const bool even = (g == 0 && l == 1) || (g == 1 && l == 2) || (g == 2 && l == 0);
	auto column = [&](int c) { return Vector(b[0][c], b[1][c], b[2][c]); };

	PoseTransform_t result(centroid, 1.0f, Quaternion());
	Vector n1 = column(g);
	const float n1Length = n1.Length();
	// With no spread between the points there is no direction to fit, and the centroid with an
	// identity rotation is returned.
	if (n1Length < kFitEpsilon)
		return result;
	n1 = n1 * (1.0f / n1Length);
	Vector n2 = column(l);
	n2 = n2 - n1 * n1.Dot(n2);
	const float n2Length = n2.Length();
	// Points on one line fix only the first axis, so any perpendicular serves as the second.
	n2 = n2Length < kFitEpsilon ? AnyPerpendicularVector(n1) : n2 * (1.0f / n2Length);
	// The third axis comes from the cross product, not from its own column, which may be near
	// zero. The sign makes up for the order of the slots, so the result is a rotation and never a
	// mirror image.
	const Vector n3 = n1.Cross(n2) * (even ? 1.0f : -1.0f);

	float u[3][3];
	const Vector columns[3] = {n1, n2, n3};
	const int slots[3] = {g, l, h};
	for (int i = 0; i < 3; ++i)
	{
		// Puts each axis back in the column of its eigenvector, because E was not sorted.
		u[0][slots[i]] = columns[i].x;
		u[1][slots[i]] = columns[i].y;
		u[2][slots[i]] = columns[i].z;
	}
	float eTransposed[3][3];
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			eTransposed[r][c] = e[c][r];
	}
	float rotation[3][3];
	Matrix3x3Multiply(u, eTransposed, rotation);
	matrix3x4_t m;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			m[r][c] = rotation[r][c];
		m[r][3] = 0.0f;
	}
	result.m_orientation = Matrix3x4ToQuaternion(m);
	return result;
}
