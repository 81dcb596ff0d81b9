// The manipulator frame of a lattice point whose neighbours give no direction: a lattice without size along an
// axis, or points dragged onto one line. The frame stays three unit axes at right angles.
#include "deformertestsupport.h"

#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>

#include <functional>

namespace
{
void FrameTestExpectNear(const Vector& got, const Vector& expected, const char* what)
{
	EXPECT_NEAR(got.x, expected.x, 1e-4f) << what;
	EXPECT_NEAR(got.y, expected.y, 1e-4f) << what;
	EXPECT_NEAR(got.z, expected.z, 1e-4f) << what;
}
} // namespace

class LatticePointFrameTest : public DeformerTest
{
};

TEST_F(LatticePointFrameTest, NeighboursWithoutADirectionStillGiveAnOrthonormalFrame)
{
	// Expected axes are given in lattice space; the lattice is turned by its yaw about z.
	const Vector ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 1);
	struct FrameCase_t
	{
		const char* m_pName;
		Vector m_vSize;
		float m_flYaw;
		// Moves points of the lattice before the frame is asked for; may be empty.
		std::function<void(CMapDeformerLattice*)> m_Shape;
		bool m_bExactAxes;
		Vector m_vX, m_vY, m_vZ;
	};
	const FrameCase_t cases[] = {
		{"a lattice of some size", Vector(10, 10, 10), 90.0f, nullptr, true, ax, ay, az},
		// Every point lies on the origin: no neighbour gives a direction.
		{"a lattice of no size", Vector(0, 0, 0), 90.0f, nullptr, true, ax, ay, az},
		// The x neighbour lies on the point: the first axis comes from y and the second from z.
		{"a lattice flat across x", Vector(0, 10, 10), 90.0f, nullptr, true, ay, az, ax},
		{"a lattice flat across z", Vector(10, 10, 0), 90.0f, nullptr, true, ax, ay, az},
		// The y neighbour dragged onto the line from the point to its x neighbour (a lattice not turned, so the
		// line is exact): the second axis is only known to be at right angles to the first.
		{"the y neighbour on the x line", Vector(10, 10, 10), 0.0f,
			[](CMapDeformerLattice* lattice) {
				const CLatticeDeformer& deformer = lattice->GetDeformer();
				CMapLatticeControlPointLocator* locator =
					LatticeLocatorAt(lattice, deformer.GetNextControlPointAlongAxis(0, 1));
				ASSERT_NE(locator, nullptr);
				locator->SetOrigin(lattice->ControlPointWorldPosition(0) + Vector(5, 0, 0));
				ASSERT_EQ(deformer.GetControlPoint(deformer.GetNextControlPointAlongAxis(0, 1)), Vector(5, 0, 0));
			},
			false, ax, Vector(), Vector()},
	};
	for (const FrameCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		auto* lattice = AddTyped<CMapDeformerLattice>("CMapDeformerLattice", c.m_pName);
		lattice->SetSize(c.m_vSize);
		lattice->SetDivisions(1, 1, 1);
		lattice->SetOriginAndAngles(Vector(10, 0, 0), QAngle(0, c.m_flYaw, 0));
		if (c.m_Shape)
			c.m_Shape(lattice);
		matrix3x4_t local;
		lattice->GetLocalMatrix(local);
		CMapLatticeControlPointLocator* point = LatticeLocatorAt(lattice, 0);
		ASSERT_NE(point, nullptr);

		matrix3x4_t frame;
		ASSERT_TRUE(point->GetManipulatorFrame(0, &frame));
		Vector x, y, z;
		MatrixGetAxes(frame, &x, &y, &z);
		EXPECT_NEAR(x.Length(), 1.0f, 1e-4f);
		EXPECT_NEAR(y.Length(), 1.0f, 1e-4f);
		EXPECT_NEAR(x.Dot(y), 0.0f, 1e-4f);
		FrameTestExpectNear(z, x.Cross(y), "third axis");
		FrameTestExpectNear(frame.GetOrigin(), lattice->ControlPointWorldPosition(0), "origin");
		FrameTestExpectNear(x, Matrix3x4RotateVector(local, c.m_vX), "first axis");
		if (c.m_bExactAxes)
		{
			FrameTestExpectNear(y, Matrix3x4RotateVector(local, c.m_vY), "second axis");
			FrameTestExpectNear(z, Matrix3x4RotateVector(local, c.m_vZ), "third axis");
		}
	}
}
