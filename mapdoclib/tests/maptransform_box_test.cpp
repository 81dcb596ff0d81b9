// The box node: bounds from its scales, matrix transforms by flag, tool operations, class identity.
#include "maptransformtestsupport.h"

#include <mapdoclib/transform/mapbox.h>
#include <mathlib/angles.h>
#include <mathlib/vmatrix.h>

namespace
{
// Shared by the box tests: AddBox puts a box into the document, and the two static functions build
// matrices for direct calls to DoTransform.
class MapBoxTest : public MapTransformTest
{
protected:
	CMapBox* AddBox(const char* name, const Vector& origin, const Vector& scales = Vector(1, 1, 1))
	{
		CMapBox* box = Add<CMapBox>("CMapBox", name, origin);
		// The qualified name picks the setter as CMapPoint has it, whatever CMapBox itself
		// declares under that name.
		box->CMapPoint::SetScales(scales);
		return box;
	}
	static VMatrix QuarterTurnAboutZ()
	{
		matrix3x4_t m;
		AnglesToMatrix(QAngle(0, 90, 0), m);
		VMatrix vm;
		VMatrixFromMatrix3x4(m, vm);
		return vm;
	}
	static VMatrix Scale(const Vector& s)
	{
		VMatrix vm;
		VMatrixFromScale(vm, s);
		return vm;
	}
};

// One matrix with its flags and the state expected of the box afterwards. The matrix is held as a
// function pointer, so it is built when the case runs and not while the static table is set up.
struct BoxFlagCase_t
{
	const char* m_pszName;
	VMatrix (*m_pfnMatrix)();
	int32 m_nFlags;
	Vector m_vOrigin;
	float m_flYaw;
	Vector m_vScales;
};

// Builds the same matrix as MapBoxTest::QuarterTurnAboutZ, which is protected and so can't be
// named by the table at namespace scope.
VMatrix QuarterTurn()
{
	matrix3x4_t m;
	AnglesToMatrix(QAngle(0, 90, 0), m);
	VMatrix vm;
	VMatrixFromMatrix3x4(m, vm);
	return vm;
}

VMatrix DoubleX()
{
	VMatrix vm;
	VMatrixFromScale(vm, Vector(2, 1, 1));
	return vm;
}

VMatrix MoveUp()
{
	VMatrix vm;
	SetIdentityVMatrix(vm);
	// Column 3 holds the translation and row 2 is z, so a box at (10, 0, 0) ends at (10, 0, 7).
	vm.m[2][3] = 7.0f;
	return vm;
}

// A box at (10, 0, 0) with scales (4, 6, 8).
const BoxFlagCase_t s_BoxFlagCases[] = {
	{"rotate about own origin", &QuarterTurn, TRANSFORM_OPERATION_ROTATE | TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN,
		Vector(10, 0, 0), 90.0f, Vector(4, 6, 8)},
	{"rotate about a pivot", &QuarterTurn, TRANSFORM_OPERATION_ROTATE, Vector(0, 10, 0), 90.0f, Vector(4, 6, 8)},
	{"scale about own origin", &DoubleX, TRANSFORM_OPERATION_SCALE | TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN,
		Vector(10, 0, 0), 0.0f, Vector(8, 6, 8)},
	{"scale about a pivot", &DoubleX, TRANSFORM_OPERATION_SCALE, Vector(20, 0, 0), 0.0f, Vector(8, 6, 8)},
	{"translate", &MoveUp, 0, Vector(10, 0, 7), 0.0f, Vector(4, 6, 8)},
	// A translation flagged as about the own origin is still a move: only rotations and scales keep the origin.
	{"translate with flag 8", &MoveUp, TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN, Vector(10, 0, 7), 0.0f, Vector(4, 6, 8)},
};

class BoxFlagTest : public MapBoxTest, public ::testing::WithParamInterface<BoxFlagCase_t>
{
};
} // namespace

TEST_P(BoxFlagTest, FlagsChooseWhatTheMatrixChanges)
{
	const BoxFlagCase_t& c = GetParam();
	CMapBox* box = AddBox("box", Vector(10, 0, 0), Vector(4, 6, 8));
	// With a pivot the matrix acts on the origin too: the quarter turn takes (10, 0, 0) to (0, 10,
	// 0) and the doubling takes it to (20, 0, 0). With the own-origin flag the same matrices
	// change only the yaw or the scales.
	box->DoTransform(c.m_pfnMatrix(), c.m_nFlags);
	ExpectVectorNear(box->GetOrigin(), c.m_vOrigin);
	// Comparing the yaw is enough, as the matrices of the table turn about z or not at all.
	EXPECT_NEAR(box->GetAngles().y, c.m_flYaw, 1e-2f);
	ExpectVectorNear(box->GetScales(), c.m_vScales);
}

// The test names come from m_pszName, and GoogleTest needs them to be unique within the suite, so
// no two rows may lead to the same name.
INSTANTIATE_TEST_SUITE_P(Cases, BoxFlagTest, ::testing::ValuesIn(s_BoxFlagCases),
	[](const ::testing::TestParamInfo<BoxFlagCase_t>& info) { return TestCaseName(info.param.m_pszName); });

TEST_F(MapBoxTest, ScalingATurnedBoxWithoutFlag8ScalesAlongItsOwnAxes)
{
	// Turned by 90 degrees, the box's x axis is the world's y: a world x stretch lengthens its local y.
	CMapBox* box = AddBox("box", Vector(0, 0, 0), Vector(4, 6, 8));
	box->CMapPoint::SetAngles(QAngle(0, 90, 0));
	box->DoTransform(Scale(Vector(2, 1, 1)), TRANSFORM_OPERATION_SCALE);
	// Only y grows, from 6 to 12. On a box that isn't turned the same matrix would take x from 4
	// to 8.
	ExpectVectorNear(box->GetScales(), Vector(4, 12, 8));
}

TEST_F(MapBoxTest, ChildrenReceiveTheMatrix)
{
	CMapBox* box = AddBox("box", Vector(10, 0, 0));
	CMapNode* child = Add("CMapTestNode", "child", Vector(20, 0, 0), box);
	box->DoTransform(QuarterTurnAboutZ(), TRANSFORM_OPERATION_ROTATE | TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN);
	// The child gets the matrix as it stands, about the world origin, although the box keeps its
	// own place: (20, 0, 0) goes to (0, 20, 0). A turn about the box's origin would have given
	// (10, 10, 0).
	ExpectVectorNear(child->GetOrigin(), Vector(0, 20, 0));
	// Flag 0x100 keeps the matrix away from the children.
	box->DoTransform(QuarterTurnAboutZ(), TRANSFORM_OPERATION_ROTATE | TRANSFORM_OPERATION_NO_CHILDREN);
	// Had the second turn reached the child, it would now be at (-20, 0, 0).
	ExpectVectorNear(child->GetOrigin(), Vector(0, 20, 0));
}

// Bounds -----------------------------------------------------------------------------------------------------------------

TEST_F(MapBoxTest, BoundsSpanHalfTheScalesAboutTheOrigin)
{
	const struct
	{
		Vector m_vScales;
		QAngle m_Angles;
		Vector m_vWorldMins;
		Vector m_vWorldMaxs;
	} cases[] = {
		{Vector(4, 6, 8), QAngle(0, 0, 0), Vector(8, -3, -4), Vector(12, 3, 4)},
		// A flat box: zero thickness along its local x.
		{Vector(0, 5, 5), QAngle(0, 0, 0), Vector(10, -2.5f, -2.5f), Vector(10, 2.5f, 2.5f)},
		{Vector(4, 6, 8), QAngle(0, 90, 0), Vector(7, -2, -4), Vector(13, 2, 4)},
	};
	for (const auto& c : cases)
	{
		CMapBox* box = AddBox("box", Vector(10, 0, 0), c.m_vScales);
		box->CMapPoint::SetAngles(c.m_Angles);
		BoundingBox_t world, local;
		box->ComputeOwnBounds(world, local);
		// The local bounds take no account of origin or angles: scales of (4, 6, 8) give -2 to 2,
		// -3 to 3 and -4 to 4 in all placements.
		ExpectVectorNear(local.m_vMinBounds, c.m_vScales * -0.5f);
		ExpectVectorNear(local.m_vMaxBounds, c.m_vScales * 0.5f);
		// The world bounds are aligned to the world's axes, so a yaw of 90 swaps the x and y
		// extents: half sizes 2 and 3 become 10 - 3 = 7 to 13 on x and -2 to 2 on y.
		ExpectVectorNear(world.m_vMinBounds, c.m_vWorldMins);
		ExpectVectorNear(world.m_vMaxBounds, c.m_vWorldMaxs);
		ExpectVectorNear(box->GetLocalMins(), c.m_vScales * -0.5f);
		ExpectVectorNear(box->GetLocalMaxs(), c.m_vScales * 0.5f);
	}
}

TEST_F(MapBoxTest, ScalesNeverEnterTheLocalMatrix)
{
	CMapBox* box = AddBox("box", Vector(1, 0, 0), Vector(4, 6, 8));
	matrix3x4_t m;
	box->GetLocalMatrixScaled(m);
	// The point is only shifted by the origin, from (1, 1, 1) to (2, 1, 1). With the scales in the
	// matrix it would land on (5, 6, 8).
	ExpectVectorNear(Matrix3x4TransformPoint(m, Vector(1, 1, 1)), Vector(2, 1, 1));
}

// Tool operations ---------------------------------------------------------------------------------------------------------

namespace
{
// One tool operation with the expected state of the box and its child. Lambdas without captures
// convert to the plain function pointer, so a row can build its record in place.
struct BoxOperationCase_t
{
	const char* m_pszName;
	TransformOperation_t (*m_pfnOperation)();
	Vector m_vOrigin;
	float m_flYaw;
	Vector m_vScales;
	Vector m_vChildOrigin;
};

// A box at (10, 0, 0) of scales (4, 6, 8) with a child at (20, 0, 0); the children receive the box's matrix.
const BoxOperationCase_t s_BoxOperationCases[] = {
	{"turn about the pivot", [] { return RotationOperation(Vector(0, 0, 1), 90.0f, Vector(0, 0, 0)); },
		Vector(0, 10, 0), 90.0f, Vector(4, 6, 8), Vector(0, 20, 0)},
	{"turn about an offset pivot", [] { return RotationOperation(Vector(0, 0, 1), 90.0f, Vector(5, 5, 0)); },
		Vector(10, 10, 0), 90.0f, Vector(4, 6, 8), Vector(10, 20, 0)},
	// Factor 2 on x from the handle (the z reference is 0, so its factor is 1), about the world origin.
	{"scale from the handle",
		[] {
			// The scale passed in is 1 on every axis, so the doubling on x can only come from the
			// two references: 2 / 1 on x and 1 / 1 on y.
			TransformOperation_t operation = ScaleOperation(Vector(1, 1, 1));
			operation.m_vReferenceStart = Vector(1, 1, 0);
			operation.m_vReferenceEnd = Vector(2, 1, 0);
			return operation;
		},
		Vector(20, 0, 0), 0.0f, Vector(8, 6, 8), Vector(40, 0, 0)},
	{"plain scale about the own origin",
		[] { return ScaleOperation(Vector(1, 2, 3), TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN); }, Vector(10, 0, 0), 0.0f,
		Vector(4, 12, 24), Vector(20, 0, 0)},
	// A record as constructed is the identity operation: its matrix leaves the box where it is.
	{"default record", [] { return TransformOperation_t(); }, Vector(10, 0, 0), 0.0f, Vector(4, 6, 8),
		Vector(20, 0, 0)},
	{"any other operation uses its matrix",
		[] {
			TransformOperation_t operation;
			SetIdentityMatrix3x4(operation.m_Matrix);
			// Row 1 of the translation column is y, so box and child both move by 3 along it.
			operation.m_Matrix[1][3] = 3.0f;
			return operation;
		},
		Vector(10, 3, 0), 0.0f, Vector(4, 6, 8), Vector(20, 3, 0)},
};

class BoxOperationTest : public MapBoxTest, public ::testing::WithParamInterface<BoxOperationCase_t>
{
};
} // namespace

TEST_P(BoxOperationTest, TheBoxBuildsItsOwnMatrix)
{
	const BoxOperationCase_t& c = GetParam();
	CMapBox* box = AddBox("box", Vector(10, 0, 0), Vector(4, 6, 8));
	// The child has to be below the box before the operation runs, as it is moved through its
	// parent.
	CMapNode* child = Add("CMapTestNode", "child", Vector(20, 0, 0), box);

	box->DoTransformOperation(c.m_pfnOperation());

	// For the pivot (5, 5, 0) the box starts at (5, -5) relative to it, turns to (5, 5) and ends
	// at (10, 10, 0). The child goes from (15, -5) to (5, 15) and so to (10, 20, 0).
	ExpectVectorNear(box->GetOrigin(), c.m_vOrigin);
	EXPECT_NEAR(box->GetAngles().y, c.m_flYaw, 1e-2f);
	ExpectVectorNear(box->GetScales(), c.m_vScales);
	ExpectVectorNear(child->GetOrigin(), c.m_vChildOrigin);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxOperationTest, ::testing::ValuesIn(s_BoxOperationCases),
	[](const ::testing::TestParamInfo<BoxOperationCase_t>& info) { return TestCaseName(info.param.m_pszName); });

TEST_F(MapBoxTest, APlainRequestUsesItsMatrix)
{
	CMapBox* box = AddBox("box", Vector(10, 0, 0));
	MapTransformRequest_t request;
	// The matrix is made an identity first, as only one of its entries is set afterwards.
	SetIdentityMatrix3x4(request.m_Matrix);
	request.m_Matrix[1][3] = 3.0f;
	box->DoTransformOperation(request);
	ExpectVectorNear(box->GetOrigin(), Vector(10, 3, 0));
}

// Identity -----------------------------------------------------------------------------------------------------------------

TEST_F(MapBoxTest, ClassIdentity)
{
	// The 7 stands in for a source line, and GetCreationLine must give it back.
	CMapNode* box = CMapBox::CreateNode(m_pDoc->GetFileId(), "made", __FILE__, 7);
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->GetCreationLine(), 7);
	EXPECT_STREQ(box->GetMapClassName(), "CMapBox");
	EXPECT_STREQ(CMapBox::GetClassInfo().GetDisplayName(), "");
	// Two kinds of ancestry are asked for: IsA goes by element type symbols and finds MapNode,
	// while the map class lookups below go by class name and don't report CMapNode for a box.
	EXPECT_TRUE(box->IsA(g_pDataModel->GetSymbol("MapNode")));
	EXPECT_EQ(box->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 4);
	EXPECT_FALSE(box->IsA(g_pDataModel->GetSymbol("CMapTransform")));
	EXPECT_FALSE(box->IsKindOfMapClassByName("CMapNode"));
	EXPECT_FALSE(box->IsKindOfMapClass("CMapNode"));
	EXPECT_TRUE(box->IsKindOfMapClassByName("cmapbox"));
	EXPECT_TRUE(box->IsMapClass("CMapBox"));
	EXPECT_FALSE(box->AppliesScaleToMatrix());
	// The node was made without a parent, so the test destroys it itself.
	g_pDataModel->DestroyElement(box->GetHandle());
}
