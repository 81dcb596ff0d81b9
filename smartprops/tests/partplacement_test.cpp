// A part's world matrix, whole or in its two halves (the part's own matrix, then its placement under a parent's
// matrix), is the parent's matrix concatenated with the part's, bit for bit: signed zeros, turned and scaled parents,
// non-uniform part scales.
#include <gtest/gtest.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <smartprops/smartproppartset.h>

#include <cmath>
#include <cstring>

namespace
{
struct PlacementCase_t
{
	const char* m_pName;
	CTransform m_Parent;
	CTransform m_Part;
	Vector m_vNonUniformScale;
};

CTransform Placed(Vector position, float scale, QAngle angles)
{
	return CTransform(position, scale, AnglesToQuaternion(angles));
}

const PlacementCase_t kPlacementCases[] = {
	{"identity under identity", Placed(Vector(0, 0, 0), 1.0f, QAngle(0, 0, 0)), Placed(Vector(0, 0, 0), 1.0f, QAngle(0, 0, 0)),
		Vector(1, 1, 1)},
	// A mirrored part under a plain parent: every product of an off-diagonal entry is -0, so the sums are -0 too, and
	// the placement must keep that sign as the plain concatenation does.
	{"mirrored part, signed zeros", Placed(Vector(0, 0, 0), 1.0f, QAngle(0, 0, 0)),
		Placed(Vector(0, -0.0f, 3), 1.0f, QAngle(0, 0, 0)), Vector(-1, -1, -1)},
	{"half turns", Placed(Vector(-0.0f, 5, 0), 1.0f, QAngle(0, 180, 0)),
		Placed(Vector(0, -0.0f, 3), 1.0f, QAngle(180, 0, 0)), Vector(-1, 1, -0.0f)},
	{"turned and scaled parent, stretched part", Placed(Vector(100, -40, 12), 2.5f, QAngle(10, 35, -20)),
		Placed(Vector(8, 0, 4), 1.25f, QAngle(-15, 80, 40)), Vector(1, 3, 0.5f)},
	{"scale only, as node space", Placed(Vector(0, 0, 0), 0.75f, QAngle(0, 0, 0)),
		Placed(Vector(-3, 7, 1), 1.0f, QAngle(33, -12, 5)), Vector(2, 2, 2)},
};

void ExpectSameBits(const matrix3x4_t& a, const matrix3x4_t& b)
{
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
		{
			uint32 bitsA, bitsB;
			std::memcpy(&bitsA, &a[r][c], sizeof(bitsA));
			std::memcpy(&bitsB, &b[r][c], sizeof(bitsB));
			EXPECT_EQ(bitsA, bitsB) << "row " << r << " column " << c << ": " << a[r][c] << " against " << b[r][c];
		}
	}
}

// The placement as written out: the parent's matrix (scaled rotation and position) times the part's (the same, its
// axes then stretched by the non-uniform scale).
void ExpectedMatrix(const PlacementCase_t& test, matrix3x4_t& out)
{
	matrix3x4_t parent, part;
	QuaternionOriginToMatrix(test.m_Parent.m_orientation, test.m_Parent.m_vPosition, parent);
	QuaternionOriginToMatrix(test.m_Part.m_orientation, test.m_Part.m_vPosition, part);
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
		{
			if (test.m_Parent.m_flScale != 1.0f)
				parent[r][c] *= test.m_Parent.m_flScale;
			if (test.m_Part.m_flScale != 1.0f)
				part[r][c] *= test.m_Part.m_flScale;
		}
	}
	ScaleMatrixAxes(test.m_vNonUniformScale, part);
	ConcatMatrices3x4(parent, part, out);
}
} // namespace

TEST(SmartPropPartPlacement, WholeAndHalvesGiveTheConcatenatedMatrixBitForBit)
{
	for (const PlacementCase_t& test : kPlacementCases)
	{
		SCOPED_TRACE(test.m_pName);
		SmartPropPart_t part;
		part.m_Transform = test.m_Part;
		part.m_vNonUniformScale = test.m_vNonUniformScale;
		part.m_nDeformationMode = SMARTPROP_DEFORMATION_NONE;
		matrix3x4_t expected;
		ExpectedMatrix(test, expected);

		matrix3x4_t whole;
		part.ComputeWorldMatrix(test.m_Parent, nullptr, whole);
		ExpectSameBits(whole, expected);

		matrix3x4_t parent, own, halves;
		SmartPropTransformMatrix(test.m_Parent, parent);
		part.ComputeOwnMatrix(own);
		part.PlaceOwnMatrix(parent, own, nullptr, halves);
		ExpectSameBits(halves, expected);

		// Placed in place: the result may be written over either input.
		part.PlaceOwnMatrix(parent, own, nullptr, own);
		ExpectSameBits(own, expected);
	}
}

TEST(SmartPropPartPlacement, TheMirroredCaseReallyHoldsNegativeZeros)
{
	// Guards the table above: without a -0 among the rotation entries the signed-zero case proves nothing.
	const PlacementCase_t& test = kPlacementCases[1];
	matrix3x4_t expected;
	ExpectedMatrix(test, expected);
	int negativeZeros = 0;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			negativeZeros += expected[r][c] == 0.0f && std::signbit(expected[r][c]);
	}
	EXPECT_GT(negativeZeros, 0);
}
