// Input shapes of smart-prop nodes: the path shape's copy of a path, the references rebuilt from a definition's shape
// inputs (links kept by name whatever the letter case), and the records an evaluation receives.
#include "pathtestsupport.h"

#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropshape.h>

namespace
{
class SmartPropShapePathTest : public PathDocTest
{
};

TEST_F(SmartPropShapePathTest, APathShapeCopiesTheCurveOfAPath)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)});
	ASSERT_NE(path, nullptr);
	CMapSmartPropShapePath shape;
	shape.SetPath(path);
	ASSERT_EQ(shape.GetPathSpline().GetPointCount(), 3);
	EXPECT_NEAR(shape.GetPathSpline().GetTotalLength(), 20.0f, 1e-3f);
	// The evaluation reads the same curve through its own interface.
	ISmartPropShape* seen = shape.AsSmartPropShape();
	ASSERT_NE(seen, nullptr);
	EXPECT_EQ(seen->GetNonPathShape(), nullptr);
	EXPECT_EQ(&static_cast<ISmartPropShapePath*>(seen)->GetPathData(), &shape.GetPathSpline());
	EXPECT_EQ(AsSmartPropShape(nullptr), nullptr);
}

TEST_F(SmartPropShapePathTest, AShapeIsEmptiedByAnythingButAPathOfTwoPoints)
{
	CMapPath* twoPoints = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(0, 0, 8)});
	CMapPath* onePoint = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(1, 2, 3)});
	CMapNode* other = AddNode("other");
	CMapNode* const sources[] = {onePoint, other, nullptr};
	for (CMapNode* source : sources)
	{
		CMapSmartPropShapePath shape;
		shape.SetPath(twoPoints);
		ASSERT_EQ(shape.GetPathSpline().GetPointCount(), 2);
		shape.SetPath(source);
		EXPECT_EQ(shape.GetPathSpline().GetPointCount(), 0) << (source ? source->GetName() : "null");
		EXPECT_EQ(shape.GetPathSpline().GetTotalLength(), 0.0f);
	}
}
} // namespace
