// The lattice control-point locator: what it answers on its own and, below a lattice, its visibility and the
// manipulator frame of its point.
#include "maptransformtestsupport.h"
#include "modelhelpertestsupport.h"

#include <mapdoclib/transform/maplatticecontrolpointlocator.h>

namespace
{
class ControlPointTest : public MapTransformTest
{
protected:
	CMapLatticeControlPointLocator* AddPoint(const char* name, CMapNode* parent, int32 index)
	{
		auto* point = Add<CMapLatticeControlPointLocator>("CMapLatticeControlPointLocator", name, Vector(0, 0, 0),
			parent);
		point->SetControlPointIndex(index);
		return point;
	}
};

class RejectAll final : public IControlPointFilter
{
public:
	bool AcceptsControlPoint(const CMapLatticeControlPointLocator*) const override { return false; }
};
} // namespace

TEST_F(ControlPointTest, OutsideALatticeItIsNeverVisibleAndHasNoFrame)
{
	CMapNode* group = Add("CMapGroup", "group", Vector(0, 0, 0));
	CMapLatticeControlPointLocator* point = AddPoint("point", group, 0);
	point->SetVisible(true);
	group->SetSelected(1);

	EXPECT_FALSE(point->IsVisible());
	EXPECT_FALSE(point->PassesVisibilityFilter(0));
	matrix3x4_t frame;
	EXPECT_FALSE(point->GetManipulatorFrame(0, &frame));
	RejectAll filter;
	EXPECT_FALSE(point->GetManipulatorFrame(&filter, &frame));
	EXPECT_EQ(point->GetLattice(), nullptr);
}

TEST_F(ControlPointTest, ShowsNoHelperModel)
{
	CTestToolResources resources;
	auto axis = MakeModel(CMapLocator::DEFAULT_HELPER_MODEL, {{3}});
	resources.Add(CMapLocator::DEFAULT_HELPER_MODEL, axis.get());
	SetToolResourceSystem(&resources);
	CMapLatticeControlPointLocator* point = AddPoint("point", nullptr, 0);
	point->RefreshHelperModel();
	EXPECT_EQ(point->GetHelperModelInstance(), nullptr);
	EXPECT_TRUE(resources.m_Lookups.empty());
	SetToolResourceSystem(nullptr);
}

TEST_F(ControlPointTest, CopiesCarryTheIndexOnlyBetweenControlPoints)
{
	CMapLatticeControlPointLocator* source = AddPoint("source", nullptr, 7);
	CMapLatticeControlPointLocator* copy = AddPoint("copy", nullptr, -1);
	copy->CopyFrom(source, 0);
	EXPECT_EQ(copy->GetControlPointIndex(), 7);

	CMapNode* plain = Add("CMapLocator", "plain", Vector(1, 2, 3));
	copy->CopyFrom(plain, 0);
	EXPECT_EQ(copy->GetControlPointIndex(), 7);
	ExpectVectorNear(copy->GetOrigin(), Vector(1, 2, 3));
}

TEST_F(ControlPointTest, ChangingTheEditModeRedraws)
{
	CMapLatticeControlPointLocator* point = AddPoint("point", nullptr, 0);
	point->GetRenderBinding().ClearDirtyFlags();
	point->SetEditMode(0);
	EXPECT_EQ(point->GetRenderBinding().GetDirtyFlags(), 0u);
	point->SetEditMode(3);
	EXPECT_EQ(point->GetEditMode(), 3);
	EXPECT_NE(point->GetRenderBinding().GetDirtyFlags() & 1u, 0u);
}

TEST_F(ControlPointTest, Answers)
{
	CMapLatticeControlPointLocator* point = AddPoint("point", nullptr, -1);
	CMapNode* fresh = MakeNode("CMapLatticeControlPointLocator", "fresh");
	EXPECT_EQ(static_cast<CMapLatticeControlPointLocator*>(fresh)->GetControlPointIndex(), -1);
	EXPECT_EQ(static_cast<CMapLatticeControlPointLocator*>(fresh)->GetEditMode(), 0);
	EXPECT_EQ(fresh->GetRenderBinding().GetPassMask(), 0x30u);
	EXPECT_TRUE(point->IsLatticeControlPoint());
	EXPECT_TRUE(point->IsHiddenByHelper());
	EXPECT_EQ(point->GetScaleMode(), 0);
	point->SetScales(Vector(2, 2, 2));
	ExpectVectorNear(point->GetScales(), Vector(1, 1, 1));
	EXPECT_FALSE(point->CanBeCopied());
	EXPECT_STREQ(CMapLatticeControlPointLocator::GetClassInfo().GetDisplayName(), "Lattice Control Point");
	EXPECT_STREQ(CMapLatticeControlPointLocator::GetClassInfo().GetBaseClassName(), "CMapLocator");
	EXPECT_EQ(point->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapLocator")), 1);
	EXPECT_EQ(point->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapTransform")), 2);
	for (const char* name : {"CMapLatticeControlPointLocator", "CMapLocator", "CMapTransform"})
	{
		EXPECT_TRUE(point->IsKindOfMapClass(name)) << name;
		EXPECT_TRUE(point->IsKindOfMapClassByName(name)) << name;
	}
	EXPECT_TRUE(point->IsKindOfMapClassByName("cmaplatticecontrolpointlocator"));
	EXPECT_FALSE(point->IsKindOfMapClass("CMapNode"));
	g_pDataModel->DestroyElement(fresh->GetHandle());
}
