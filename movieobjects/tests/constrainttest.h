// Test set-up for the rig constraints: DAG nodes placed under parents, and world placements read back.
#pragma once

#include "movieoperatortest.h"

#include <movieobjects/dmedag.h>
#include <movieobjects/dmerigconstraintoperators.h>
#include <movieobjects/dmetransform.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>

#include <cmath>

// Places DAG nodes and constraints for tests and compares where they end up. Nodes take a local
// position and rotation and may hang under a parent, and a constraint is tied to a node through
// its slave. The world readers return the placement composed through the parents, which the
// tolerance checks then compare, printing both values on failure.
inline Vector NodeWorldPosition(const CDmeDag* pNode)
{
	Vector p;
	pNode->GetWorldPosition(p);
	return p;
}

inline Quaternion NodeWorldOrientation(const CDmeDag* pNode)
{
	Quaternion q;
	pNode->GetWorldOrientation(q);
	return q;
}

class ConstraintTest : public MovieOperatorTest
{
protected:
	// Position and orientation are relative to pParent; with a null parent they are the world
	// placement.
	CDmeDag* NewNode(const char* name, CDmeDag* pParent, const Vector& position,
		const Quaternion& orientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f))
	{
		CDmeDag* pNode = New<CDmeDag>("DmeDag", name);
		pNode->GetTransform()->SetPosition(position);
		pNode->GetTransform()->SetOrientation(orientation);
		if (pParent)
			pParent->AddChild(pNode);
		return pNode;
	}
	template <class T>
	T* NewConstraint(const char* type, CDmeDag* pSlave)
	{
		T* pConstraint = New<T>(type, "constraint");
		// A null constraint, or one without a slave, is returned as it is and pSlave goes unused.
		if (pConstraint && pConstraint->GetSlave())
			pConstraint->GetSlave()->SetDag(pSlave);
		return pConstraint;
	}
	static Vector WorldPosition(const CDmeDag* pNode) { return NodeWorldPosition(pNode); }
	static Quaternion WorldOrientation(const CDmeDag* pNode) { return NodeWorldOrientation(pNode); }
	// About an axis, in degrees.
	static Quaternion Rotation(const Vector& axis, float degrees)
	{
		const float half = degrees * 0.5f * 3.14159265f / 180.0f;
		// The axis must have unit length: 90 degrees about z gives (0, 0, 0.707, 0.707).
		return Quaternion(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
	}
};

// Vectors and rotations equal within a tolerance (a quaternion and its negation are one rotation).
inline ::testing::AssertionResult NearVector(const Vector& a, const Vector& b, float tolerance = 1e-4f)
{
	if ((a - b).Length() <= tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
										 << ", " << b.z << ")";
}

inline ::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-4f)
{
	// For unit quaternions the dot product is the cosine of half the angle between them, so 1e-4
	// accepts about 1.6 degrees.
	if (std::fabs(std::fabs(QuaternionDot(a, b)) - 1.0f) <= tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
										 << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}
