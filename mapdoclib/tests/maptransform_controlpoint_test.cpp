// The lattice control-point locator: what it answers on its own and, below a lattice, its visibility and the
// manipulator frame of its point.
#include "docrenderview.h"
#include "maptransformtestsupport.h"

#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>


namespace
{
// AddLattice fills m_Points, so the slots may be used only after it has run. AddPoint makes single
// locators with a chosen parent and index instead.
class ControlPointTest : public MapTransformModelTest
{
protected:
	// A 1 x 1 x 1 lattice of a unit cube at (10, 0, 0) turned by 90 degrees about z; its 8 locators by index.
	CMapDeformerLattice* AddLattice()
	{
		auto* lattice = Add<CMapDeformerLattice>("CMapDeformerLattice", "lattice", Vector(0, 0, 0));
		lattice->SetSize(Vector(1, 1, 1));
		lattice->SetDivisions(1, 1, 1);
		lattice->SetOriginAndAngles(Vector(10, 0, 0), QAngle(0, 90, 0));
		CUtlHashMap<int32, CMapLatticeControlPointLocator*> locators;
		lattice->BuildLocatorMap(&locators);
		// One division on each axis gives 2 x 2 x 2 = 8 points. All slots start as null, and one
		// whose locator isn't found stays null after a non-fatal failure, which is why the tests
		// check a slot before they use it.
		m_Points.assign(8, nullptr);
		for (int32 i = 0; i < 8; ++i)
		{
			const int slot = locators.Find(i);
			EXPECT_NE(slot, locators.InvalidIndex()) << i;
			if (slot != locators.InvalidIndex())
				m_Points[i] = locators[slot];
		}
		return lattice;
	}
	CMapLatticeControlPointLocator* AddPoint(const char* name, CMapNode* parent, int32 index)
	{
		auto* point = Add<CMapLatticeControlPointLocator>("CMapLatticeControlPointLocator", name, Vector(0, 0, 0),
			parent);
		// The index is set by hand here; -1 is also what a newly made locator holds.
		point->SetControlPointIndex(index);
		return point;
	}

	std::vector<CMapLatticeControlPointLocator*> m_Points;
};

// Refuses every neighbour, for asking a point outside a lattice with a filter as well as without
// one.
class RejectAll final : public IControlPointFilter
{
public:
	bool AcceptsControlPoint(const CMapLatticeControlPointLocator*) const override { return false; }
};

// Accepts the locators of the listed control points only.
class AcceptPoints final : public IControlPointFilter
{
public:
	// The list is taken by value and moved in, so the filter owns it. With an empty list the loop
	// finds nothing and every neighbour is refused.
	explicit AcceptPoints(std::vector<int32> points) : m_Points(std::move(points)) {}
	bool AcceptsControlPoint(const CMapLatticeControlPointLocator* neighbour) const override
	{
		for (int32 point : m_Points)
		{
			if (neighbour->GetControlPointIndex() == point)
				return true;
		}
		return false;
	}

private:
	std::vector<int32> m_Points;
};

// Compares the frame axis by axis and then its origin, all in world space, so a failure shows
// which part is off.
void ExpectFrame(const matrix3x4_t& frame, const Vector& x, const Vector& y, const Vector& z, const Vector& origin)
{
	Vector axes[3];
	MatrixGetAxes(frame, &axes[0], &axes[1], &axes[2]);
	ExpectVectorNear(axes[0], x);
	ExpectVectorNear(axes[1], y);
	ExpectVectorNear(axes[2], z);
	ExpectVectorNear(frame.GetOrigin(), origin);
}
} // namespace

TEST_F(ControlPointTest, OutsideALatticeItIsNeverVisibleAndHasNoFrame)
{
	CMapNode* group = Add("CMapGroup", "group", Vector(0, 0, 0));
	CMapLatticeControlPointLocator* point = AddPoint("point", group, 0);
	// The point is made visible and its parent selected, so that neither can be the reason for the
	// refusals below; what is lacking is the lattice.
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
	// The default model is registered first, so a missing model can't explain the null instance.
	// The empty m_Lookups shows that none was even asked for.
	AddModel(CMapLocator::DEFAULT_HELPER_MODEL, Vector(-1, -1, -1), Vector(1, 1, 1));
	CMapLatticeControlPointLocator* point = AddPoint("point", nullptr, 0);
	point->RefreshHelperModel();
	EXPECT_EQ(point->GetHelperModelInstance(), nullptr);
	EXPECT_TRUE(m_Resources.m_Lookups.empty());
}

TEST_F(ControlPointTest, CopiesCarryTheIndexOnlyBetweenControlPoints)
{
	// Source and target start with different indices, 7 and -1, so the copy can be seen.
	CMapLatticeControlPointLocator* source = AddPoint("source", nullptr, 7);
	CMapLatticeControlPointLocator* copy = AddPoint("copy", nullptr, -1);
	copy->CopyFrom(source, 0);
	EXPECT_EQ(copy->GetControlPointIndex(), 7);

	CMapNode* plain = Add("CMapLocator", "plain", Vector(1, 2, 3));
	copy->CopyFrom(plain, 0);
	// A plain locator has no index to hand over, so the 7 from the first copy stays while the
	// origin is taken over.
	EXPECT_EQ(copy->GetControlPointIndex(), 7);
	ExpectVectorNear(copy->GetOrigin(), Vector(1, 2, 3));
}

TEST_F(ControlPointTest, ChangingTheEditModeRedraws)
{
	CMapLatticeControlPointLocator* point = AddPoint("point", nullptr, 0);
	// The importer's document hides editor-only nodes; shown here, as hidden ones are never marked.
	point->SetVisible(true);
	CDocumentRenderView view(m_pDoc.get());
	// Marking and then updating leaves the view with no dirty bits for the point, so a bit seen
	// later comes from SetEditMode.
	point->MarkRenderDirty(1);
	view.Update();
	// A new locator is already in mode 0, so this sets no new value and must not cause a redraw;
	// the change to 3 below must.
	point->SetEditMode(0);
	EXPECT_EQ(view.DirtyBits(point->GetToolRenderable()), 0u);
	point->SetEditMode(3);
	EXPECT_EQ(point->GetEditMode(), 3);
	EXPECT_NE(view.DirtyBits(point->GetToolRenderable()) & 1u, 0u);
}

TEST_F(ControlPointTest, Answers)
{
	CMapLatticeControlPointLocator* point = AddPoint("point", nullptr, -1);
	// Unlike point, this node never went through SetControlPointIndex, so it shows the values a
	// new locator starts with.
	CMapNode* fresh = MakeNode("CMapLatticeControlPointLocator", "fresh");
	EXPECT_EQ(static_cast<CMapLatticeControlPointLocator*>(fresh)->GetControlPointIndex(), -1);
	EXPECT_EQ(static_cast<CMapLatticeControlPointLocator*>(fresh)->GetEditMode(), 0);
	EXPECT_EQ(fresh->GetToolRenderable().GetViewMask(), 0x30u);
	EXPECT_TRUE(point->IsLatticeControlPoint());
	EXPECT_TRUE(point->IsHiddenByHelper());
	EXPECT_EQ(point->GetScaleMode(), 0);
	// The call is expected to have no effect: the scales still read as 1 on each axis.
	point->SetScales(Vector(2, 2, 2));
	ExpectVectorNear(point->GetScales(), Vector(1, 1, 1));
	EXPECT_FALSE(point->CanBeCopied());
	EXPECT_STREQ(CMapLatticeControlPointLocator::GetClassInfo().GetDisplayName(), "Lattice Control Point");
	EXPECT_STREQ(CMapLatticeControlPointLocator::GetClassInfo().GetBaseClassName(), "CMapLocator");
	// The depth counts steps up the class chain: one to CMapLocator and one more to CMapTransform.
	EXPECT_EQ(point->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapLocator")), 1);
	EXPECT_EQ(point->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapTransform")), 2);
	for (const char* name : {"CMapLatticeControlPointLocator", "CMapLocator", "CMapTransform"})
	{
		EXPECT_TRUE(point->IsKindOfMapClass(name)) << name;
		EXPECT_TRUE(point->IsKindOfMapClassByName(name)) << name;
	}
	EXPECT_TRUE(point->IsKindOfMapClassByName("cmaplatticecontrolpointlocator"));
	// The map class chain of a locator answers up to CMapTransform but not to CMapNode.
	EXPECT_FALSE(point->IsKindOfMapClass("CMapNode"));
	g_pDataModel->DestroyElement(fresh->GetHandle());
}

// Below a lattice --------------------------------------------------------------------------------------------------------------

TEST_F(ControlPointTest, VisibleWhileTheLatticeDeforms)
{
	CMapDeformerLattice* lattice = AddLattice();
	CMapLatticeControlPointLocator* point = m_Points[0];
	ASSERT_NE(point, nullptr);
	EXPECT_TRUE(point->IsVisible());
	EXPECT_EQ(point->GetLattice(), lattice);
	// Switched off inside the lattice's edit scope.
	lattice->ActivateScope();
	lattice->SetScopeEffectEnabled(false);
	// Confirms the set-up before the point is asked: it was visible above, so the change below
	// comes from the deformation being off.
	ASSERT_FALSE(lattice->IsDeformationEnabled());
	EXPECT_FALSE(point->IsVisible());
	// The scope is still active, which would let the point pass while the lattice deforms; the
	// disabled deformation outweighs it.
	EXPECT_FALSE(point->PassesVisibilityFilter(0));
}

TEST_F(ControlPointTest, PassTheFilterOnlyWhileTheirLatticeIsBeingEdited)
{
	CMapDeformerLattice* lattice = AddLattice();
	CMapLatticeControlPointLocator* point = m_Points[0];
	ASSERT_NE(point, nullptr);
	EXPECT_FALSE(point->PassesVisibilityFilter(0));

	lattice->SetSelected(1);
	EXPECT_TRUE(point->PassesVisibilityFilter(0));
	// Each condition is undone before the next is tried, so selection and scope are each shown to
	// be enough alone.
	lattice->SetSelected(0);

	lattice->ActivateScope();
	EXPECT_TRUE(point->PassesVisibilityFilter(0));
	lattice->DeactivateScope();
	EXPECT_FALSE(point->PassesVisibilityFilter(0));

	// Any one selected point lets every point of the lattice through.
	m_Points[5]->SetSelected(1);
	// The point asked is 0 while the selected one is 5, and the lattice itself is neither selected
	// nor in its scope.
	EXPECT_TRUE(point->PassesVisibilityFilter(0));
}

TEST_F(ControlPointTest, CallersHoldingANodeGetThePointsOwnFilter)
{
	// The document and the selection sets ask through the node base.
	CMapDeformerLattice* lattice = AddLattice();
	// Held as a CMapNode, the point gives its own answer only through a virtual call. A function
	// that merely hid the base's would leave this caller with the base's answer.
	CMapNode* point = m_Points[0];
	ASSERT_NE(point, nullptr);
	EXPECT_FALSE(point->PassesVisibilityFilter(0)) << "an unedited lattice's points are filtered out";
	lattice->SetSelected(1);
	EXPECT_TRUE(point->PassesVisibilityFilter(0));
}

TEST_F(ControlPointTest, RedrawingAPointRedrawsItsLattice)
{
	CMapDeformerLattice* lattice = AddLattice();
	ASSERT_NE(m_Points[0], nullptr);
	CDocumentRenderView view(m_pDoc.get());
	lattice->MarkRenderDirty(1);
	view.Update();
	EXPECT_EQ(view.DirtyBits(lattice->GetToolRenderable()), 0u);
	// Bit 4 differs from the bit 1 used to set up the view, so finding it on the lattice shows
	// that the point's own bits were passed on.
	m_Points[0]->MarkRenderDirty(4);
	EXPECT_NE(view.DirtyBits(lattice->GetToolRenderable()) & 4u, 0u);
}

TEST_F(ControlPointTest, ManipulatorFramesOfTheCorners)
{
	AddLattice();
	// The lattice turned by 90 degrees about z: its x is the world's y, its y the world's -x.
	const Vector latticeX(0, 1, 0), latticeY(-1, 0, 0), latticeZ(0, 0, 1);
	const struct
	{
		const char* m_pszName;
		int32 m_nPoint;
		// Indices the filter lets through. Seen from point 0, index 1 is the neighbour along y and
		// 2 the one along z.
		std::vector<int32> m_Accepted;
		// Tells a filter with an empty list, which refuses every neighbour, from no filter at all.
		bool m_bFiltered;
		Vector m_vX, m_vY, m_vZ;
		Vector m_vOrigin;
	} cases[] = {
		{"first corner", 0, {}, false, latticeX, latticeY, latticeZ, Vector(10, 0, 0)},
		// Only previous neighbours exist: the axes point back along x and y.
		{"far corner", 7, {}, false, latticeX * -1.0f, latticeY * -1.0f, latticeZ, Vector(9, 1, 1)},
		{"every neighbour refused", 0, {}, true, latticeX, latticeY, latticeZ, Vector(10, 0, 0)},
		// Without the x neighbour the first axis comes from y and the second from z.
		{"x neighbour refused", 0, {1, 2}, true, latticeY, latticeZ, latticeX, Vector(10, 0, 0)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		ASSERT_NE(m_Points[c.m_nPoint], nullptr);
		matrix3x4_t frame;
		AcceptPoints filter(c.m_Accepted);
		ASSERT_TRUE(m_Points[c.m_nPoint]->GetManipulatorFrame(c.m_bFiltered ? &filter : nullptr, &frame));
		// The third axis is the cross product of the first two, so flipping both x and y for the
		// far corner leaves z as it was. Its origin is the local (1, 1, 1) turned to (-1, 1, 1)
		// and moved by 10 along x to (9, 1, 1).
		ExpectFrame(frame, c.m_vX, c.m_vY, c.m_vZ, c.m_vOrigin);
	}
}

TEST_F(ControlPointTest, AFrameWithOnlyOneAxisCompletesItOrthogonally)
{
	AddLattice();
	// Only the z neighbour is accepted: the first axis is z, the second any unit vector perpendicular to it.
	AcceptPoints filter({2});
	matrix3x4_t frame;
	ASSERT_NE(m_Points[0], nullptr);
	ASSERT_TRUE(m_Points[0]->GetManipulatorFrame(&filter, &frame));
	Vector x, y, z;
	MatrixGetAxes(frame, &x, &y, &z);
	ExpectVectorNear(x, Vector(0, 0, 1));
	// One direction doesn't fix the second axis, so only its right angle to the first and its unit
	// length are checked.
	EXPECT_NEAR(x.Dot(y), 0.0f, 1e-4f);
	EXPECT_NEAR(y.Length(), 1.0f, 1e-4f);
	// With two unit axes at right angles, this also makes the third a unit axis and the frame
	// right-handed.
	ExpectVectorNear(z, x.Cross(y));
}
