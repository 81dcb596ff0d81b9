// Shared routines of the key tools: rotation, colour and array helpers, the resample times of curved falloffs and
// the restoring of the components an edit did not select.
#pragma once

#include <movieobjects/dmeloglayer.h>

// Rotation blend along the shorter arc without trigonometry, normalised.
void InterpolateQuaternion(QuaternionStorage& out, float t, const QuaternionStorage& from, const QuaternionStorage& to);
// The same for Euler angles, through quaternions.
void InterpolateQAngle(QAngle& out, float t, const QAngle& from, const QAngle& to);
// True when q lies within one degree of a or of b; q and a (and b when it is tested) are normalised in place.
bool IsNearEitherQuaternion(QuaternionStorage& q, QuaternionStorage& a, QuaternionStorage& b);
// Euler angle i from b where bit i of the mask is set, from a elsewhere.
void MergeRotationAxes(QuaternionStorage& out, const QuaternionStorage& a, const QuaternionStorage& b, int mask);
// q0 at t0 carried on to the target time at the rate of turn from qa (at ta) to qb (at tb).
void ExtrapolateRotation(QuaternionStorage& out, const QuaternionStorage& q0, const QuaternionStorage& qa,
	const QuaternionStorage& qb, DmeTime_t t0, DmeTime_t ta, DmeTime_t tb, DmeTime_t target);

// ExtrapolateRotation of one rotation toward target after target. The turn is carried on one step of tb - ta at a
// time; the steps taken toward one target are the first steps toward a target further on, so each call goes on
// from where the last one stopped instead of stepping from q0 again (a search that moves its target out step by
// step cost the square of its steps). A target that the steps taken so far overshoot starts from q0 again. Every
// result is the one ExtrapolateRotation gives.
class CRotationExtrapolator
{
public:
	CRotationExtrapolator(const QuaternionStorage& q0, const QuaternionStorage& qa, const QuaternionStorage& qb,
		DmeTime_t t0, DmeTime_t ta, DmeTime_t tb);
	void At(QuaternionStorage& out, DmeTime_t target);

private:
	QuaternionStorage m_q0;
	QuaternionStorage m_delta;
	int64 m_start;
	int64 m_step;
	// The steps taken so far: their count, the rotation and the time they reached.
	int64 m_nTaken = 0;
	QuaternionStorage m_x;
	int64 m_reached;
};

// Weighted mean of Euler angles (equal weights for null); (0, 0, 0) for no angles.
void AverageAngles(QAngle& out, const QAngle* pAngles, const float* pWeights, int count);
// a + max(0, c - b) per channel, capped at 255.
void AddColorDifference(Color& out, const Color& a, const Color& b, const Color& c);
// Replaces oldCount elements from index by the newCount values, through the undoable array operations.
template <typename T>
void ReplaceArrayRange(CDmArrayVar<T>& array, int index, int oldCount, const T* pValues, int newCount);
// weights[k] = C(count - 1, k) / 2^(count - 1); weights[0] is written also for count 0.
void ComputeBinomialWeights(float* pWeights, int count);

// Merges start + interval, start + 2 interval, ... below end into the ascending list, from startIndex on; a time
// equal to a listed one goes before it. A non-positive interval adds nothing.
void AddResampleTimes(
	CUtlVector<DmeTime_t>& times, int startIndex, DmeTime_t start, DmeTime_t end, DmeTime_t interval);

// After an edit of whole values: the components whose mask bit is clear (x, y, z of vectors, the Euler angles of
// rotations) come back from the reference layer's value at each key's time. Types without components keep their
// values.
template <typename T>
void RestoreUnmaskedComponents(CDmeTypedLogLayer<T>* pLayer, CDmeLogLayer* pReferenceLayer, int componentMask);
