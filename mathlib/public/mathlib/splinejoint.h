// The cubic Hermite point and the orientation of a joint bent along a spline: its local +Y aims at the next point,
// +Z follows an up hint, +X = forward x up.
#pragma once

#include <mathlib/quaternion.h>
#include <mathlib/transform.h>
#include <mathlib/vector.h>

// How the up hint of a joint is formed.
enum SplineUpMode_t : int
{
	SPLINE_UP_REFERENCE_ROTATION = 0, // up rotated by the reference transform (as given without one); any other value
	SPLINE_UP_AS_GIVEN = 1,
	SPLINE_UP_TOWARDS_REFERENCE = 2, // from the joint towards the reference position (up without one)
	SPLINE_UP_PARENT_ROTATION = 3,
};

// From p0 (s = 0) to p1 (s = 1) with start tangent t0 and end tangent t1.
Vector EvalHermiteSpline(const Vector& p0, const Vector& p1, const Vector& t0, const Vector& t1, float s);

// The rotation, relative to parent, that aims the joint at jointPos (parent space) towards target (world space).
// reference may be null.
void ComputeSplineJointOrientation(Quaternion& out, const Vector& target, const CTransform& parent, const Vector& up,
								   const Vector& jointPos, const CTransform* reference, int mode);

// The unit quaternion of the frame with columns (forward x up, forward, up), up made perpendicular to forward first.
// An up hint parallel to forward leaves the roll arbitrary.
Quaternion SplineAimQuaternion(const Vector& forward, const Vector& up);
