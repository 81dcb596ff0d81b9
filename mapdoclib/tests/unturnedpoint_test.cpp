// A point's matrices are those of its angles and origin bit for bit, whether it is turned or not (the unturned ones
// take a shortcut that must not show).
#include "mapnodetestfixture.h"

#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
bool SameBits(const matrix3x4_t& a, const matrix3x4_t& b)
{
	return std::memcmp(&a, &b, sizeof(matrix3x4_t)) == 0;
}
} // namespace

TEST_F(MapNodeTest, PointMatricesEqualThoseOfItsAnglesBitForBit)
{
	const QAngle angles[] = {
		QAngle(0, 0, 0), QAngle(0, 90, 0), QAngle(10, 0, 0), QAngle(0, 0, 5), QAngle(30, 45, 60), QAngle(0, 180, 0),
	};
	const Vector origins[] = {Vector(0, 0, 0), Vector(1, -2, 3.5f), Vector(1e6f, 0, -7), Vector(-0.0f, 0.25f, -0.0f)};
	CMapNode* node = AddNode("placed");
	for (const QAngle& a : angles)
	{
		for (const Vector& o : origins)
		{
			node->SetAngles(a);
			node->SetOrigin(o);
			matrix3x4_t expected, got, expectedInverse, gotInverse;
			AnglesAndOriginToMatrix(node->GetAngles(), node->GetOrigin(), expected);
			node->GetLocalMatrix(got);
			EXPECT_TRUE(SameBits(got, expected)) << a.x << " " << a.y << " " << a.z << " at " << o.x << " " << o.y << " " << o.z;
			InvertAffineMatrix3x4(expected, expectedInverse);
			node->GetInverseLocalMatrix(gotInverse);
			EXPECT_TRUE(SameBits(gotInverse, expectedInverse)) << a.x << " " << a.y << " " << a.z;
		}
	}
}

TEST_F(MapNodeTest, UnturnedPointMatrixIsTheRotationOfZeroAnglesAtItsOrigin)
{
	CMapNode* node = AddNode("unturned");
	node->SetOrigin(Vector(4, 5, 6));
	matrix3x4_t m;
	node->GetLocalMatrix(m);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			EXPECT_EQ(m[r][c], r == c ? 1.0f : 0.0f) << r << " " << c;
	EXPECT_EQ(m.GetColumn(3), Vector(4, 5, 6));
	// Moved again, the matrix follows: the shortcut keeps no origin of its own.
	node->SetOrigin(Vector(-1, 0, 2));
	node->GetLocalMatrix(m);
	EXPECT_EQ(m.GetColumn(3), Vector(-1, 0, 2));
}
