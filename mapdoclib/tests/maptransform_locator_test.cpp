// The locator node: its helper model's life with the document, drawing, picking, bounds and the locator's answers.
#include "maptransformtestsupport.h"

#include <modeltestsupport/testboxmodel.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testtriangles.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <datamodel/dmelementfactory.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/transform/maplocator.h>
#include <mapdoclib/transform/mapsnappoints.h>
#include <plinth0/color.h>
#include <toolrenderutils/hittestcontext.h>

// A locator whose model choice, display scale and colour the test sets.
class CTestLocator : public CMapLocator
{
	DECLARE_MAP_CLASS(CTestLocator, CMapLocator)

	bool GetHelperModel(CResourceNameTyped* out) const override
	{
		// False means no model at all, which is different from an empty m_Model: that one falls
		// through to the base class and its default model.
		if (!m_bShowModel)
			return false;
		if (m_Model.empty())
			return CMapLocator::GetHelperModel(out);
		out->SetName(m_Model.c_str());
		return true;
	}
	// Scale and colour are handed out straight from the fields, so a test can change them after
	// the locator has joined and the next draw, pick or bounds computation uses the new values.
	void GetDisplayScale(Vector* out) const override { *out = m_vDisplayScale; }
	void GetDisplayColor(Color* out) const override { *out = m_Color; }

	// Changing this or m_Model has no effect by itself. The locator asks GetHelperModel() again
	// when RefreshHelperModel() runs.
	bool m_bShowModel = true;
	std::string m_Model;
	Vector m_vDisplayScale{1.0f, 1.0f, 1.0f};
	Color m_Color{255, 255, 255, 255};
};

// Makes the class known to the element factories by name, which is how the fixture's Add() asks
// for a "CTestLocator".
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestLocator, CTestLocator, CMapLocator, 0)

namespace
{
// Shared set-up for the locator tests: a default helper model in the resource table, and a maker
// for locators whose choices the tests control.
class MapLocatorTest : public MapTransformModelTest
{
protected:
	void SetUp() override
	{
		MapTransformModelTest::SetUp();
		// Present before a locator joins, since joining loads it. The half extents 1, 2 and 3
		// differ, so results that mix up the axes do not pass unnoticed.
		m_pAxis = AddModel(CMapLocator::DEFAULT_HELPER_MODEL, Vector(-1, -2, -3), Vector(1, 2, 3));
	}
	CTestLocator* AddLocator(const char* name, const Vector& origin = Vector(0, 0, 0))
	{
		return Add<CTestLocator>("CTestLocator", name, origin);
	}

	// The model served under the default name, kept so that tests can compare it with what an
	// instance shows.
	CModelAccess* m_pAxis = nullptr;
	// Makes the models of triangles; it outlives the document, which goes in TearDown.
	modeltest::CScopedToolMeshSystem m_MeshSystem;
};
} // namespace

// The helper model ---------------------------------------------------------------------------------------------------------

TEST_F(MapLocatorTest, JoiningTheDocumentLoadsTheAxisModelOnce)
{
	CTestLocator* locator = AddLocator("locator");
	CDravikModelInstance* instance = locator->GetHelperModelInstance();
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->GetModel(), m_pAxis);
	// The journal holds a line for each load request, so counting them tells a reused model from
	// one that was loaded again.
	EXPECT_EQ(CountLookups(std::string("load ") + CMapLocator::DEFAULT_HELPER_MODEL), 1);
	// The instance holds one reference; the load request has let go of its own.
	EXPECT_EQ(m_Resources.Get(CMapLocator::DEFAULT_HELPER_MODEL)->m_nRefs, 1);

	// Registering again while the model is shown neither reloads nor recreates it.
	locator->RegisterRenderables(m_pDoc.get());
	// The same pointer as before: code that keeps the instance across a second registration is not
	// left with a stale one.
	EXPECT_EQ(locator->GetHelperModelInstance(), instance);
	EXPECT_EQ(CountLookups(std::string("load ") + CMapLocator::DEFAULT_HELPER_MODEL), 1);
}

TEST_F(MapLocatorTest, LeavingTheDocumentReleasesTheModel)
{
	CTestLocator* locator = AddLocator("locator");
	ASSERT_NE(locator->GetHelperModelInstance(), nullptr);
	// Called directly, so the node itself stays alive and its instance can still be asked for
	// afterwards.
	locator->UnregisterRenderables(m_pDoc.get());
	EXPECT_EQ(locator->GetHelperModelInstance(), nullptr);
	EXPECT_EQ(m_Resources.Get(CMapLocator::DEFAULT_HELPER_MODEL)->m_nRefs, 0);
}

TEST_F(MapLocatorTest, ALocatorThatStopsShowingAModelLosesItOnTheNextRefresh)
{
	CTestLocator* locator = AddLocator("locator");
	ASSERT_NE(locator->GetHelperModelInstance(), nullptr);
	locator->m_bShowModel = false;
	// The flag alone leaves the instance in place. The refresh asks for the model again, gets a
	// refusal and drops both instance and reference.
	locator->RefreshHelperModel();
	EXPECT_EQ(locator->GetHelperModelInstance(), nullptr);
	EXPECT_EQ(m_Resources.Get(CMapLocator::DEFAULT_HELPER_MODEL)->m_nRefs, 0);
}

TEST_F(MapLocatorTest, AModelThatCannotBeLoadedKeepsTheCurrentInstance)
{
	CTestLocator* locator = AddLocator("locator");
	CDravikModelInstance* instance = locator->GetHelperModelInstance();
	ASSERT_NE(instance, nullptr);
	// The name is in the table but has no data and refuses to load, so this is a failed load and
	// not an unknown name.
	m_Resources.Add("models/broken.zmdl", nullptr)->m_bLoadable = false;

	locator->m_Model = "models/broken.zmdl";
	locator->RefreshHelperModel();
	// The pointer is unchanged, so the replacement has to be loaded before the old instance is
	// given up.
	EXPECT_EQ(locator->GetHelperModelInstance(), instance);

	// A model that exists replaces it.
	CModelAccess* other = AddModel("models/other.zmdl", Vector(-1, -1, -1), Vector(1, 1, 1));
	locator->m_Model = "models/other.zmdl";
	locator->RefreshHelperModel();
	ASSERT_NE(locator->GetHelperModelInstance(), nullptr);
	EXPECT_EQ(locator->GetHelperModelInstance()->GetModel(), other);
	// Replacing the instance lets go of the old model, so its count falls back to zero.
	EXPECT_EQ(m_Resources.Get(CMapLocator::DEFAULT_HELPER_MODEL)->m_nRefs, 0);
	locator->UnregisterRenderables(m_pDoc.get());
}

TEST_F(MapLocatorTest, ANameThatIsNotAModelNeverYieldsAnInstance)
{
	// Serves the valid axis model under a material's name. The data is usable, so it must be the
	// kind of name that makes the locator refuse it.
	m_Resources.Add("materials/axis.zmat", m_pAxis, true);
	CTestLocator* locator = Add<CTestLocator>("CTestLocator", "locator", Vector(0, 0, 0));
	// Drops the default model's instance first. A refresh that finds no usable model keeps the
	// current instance, and then the null check below would say nothing.
	locator->UnregisterRenderables(m_pDoc.get());
	locator->m_Model = "materials/axis.zmat";
	locator->RefreshHelperModel();
	EXPECT_EQ(locator->GetHelperModelInstance(), nullptr);
	// Loaded under the request, then never looked up again.
	EXPECT_EQ(CountLookups("load materials/axis.zmat"), 1);
	EXPECT_EQ(CountLookups("find materials/axis.zmat"), 1);
	// The reference taken by the load request has to be returned on this path too, where no
	// instance takes one of its own.
	EXPECT_EQ(m_Resources.Get("materials/axis.zmat")->m_nRefs, 0);
}

// Drawing, picking and bounds ------------------------------------------------------------------------------------------------

TEST_F(MapLocatorTest, DrawsItsModelWithTheDisplayScaleAndColour)
{
	CTestLocator* locator = AddLocator("locator", Vector(5, 0, 0));
	locator->m_vDisplayScale = Vector(2, 2, 2);
	locator->m_Color = Color(10, 20, 30, 255);
	// The importer's document hides editor-only nodes such as locators; shown here to be drawn.
	locator->SetVisible(true);
	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	CToolRenderContext& context = drawing.Context();
	// Noted so that the check after Render() can tell whether the locator popped the transforms it
	// pushed.
	const int transforms = context.GetTransformDepth();
	ASSERT_NE(locator->GetHelperModelInstance(), nullptr);

	locator->Render(&context);

	CDravikModelInstance* instance = locator->GetHelperModelInstance();
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->GetRenderCount(), 1);
	// The colour was set after the instance had been made, so Render() has to pass the current
	// display colour on to it.
	EXPECT_EQ(instance->GetTint().GetRawColor(), Color(10, 20, 30, 255).GetRawColor());
	EXPECT_EQ(context.GetTransformDepth(), transforms);

	locator->SetVisible(false);
	locator->Render(&context);
	// Still 1 from the first call: a hidden locator returns without drawing its instance.
	EXPECT_EQ(instance->GetRenderCount(), 1);
}

TEST_F(MapLocatorTest, PickedWhereTheRayMeetsItsDisplayedModel)
{
	// The axis model as a box of triangles spanning (-1, -2, -3) .. (1, 2, 3); shown four times as large at
	// (100, 0, 0).
	m_Resources.Add(CMapLocator::DEFAULT_HELPER_MODEL,
		modeltest::CreateTestBoxModel(m_MeshSystem, CMapLocator::DEFAULT_HELPER_MODEL, Vector(-1, -2, -3),
			Vector(1, 2, 3), modeltest::SharedTestMaterials().Get("materials/axis.zmat")));
	// Added after the triangle model has replaced the plain one in the table, because the locator
	// loads its model on joining.
	CTestLocator* locator = AddLocator("locator", Vector(100, 0, 0));
	locator->SetVisible(true);
	// Scaled by 4 about x 100, the box spans x 96 to 104, y -8 to 8 and z -12 to 12.
	locator->m_vDisplayScale = Vector(4, 4, 4);
	const struct
	{
		// The rays go straight down from z 50. x 103 is inside the box and 105 is one unit past
		// it. x 0 would hit a model tested in its own space, without the locator's origin.
		Vector m_vStart;
		bool m_bHit;
	} rays[] = {
		{Vector(103, 0, 50), true},
		{Vector(105, 0, 50), false},
		{Vector(0, 0, 50), false},
	};
	for (const auto& ray : rays)
	{
		CHitTestContext pick(ray.m_vStart, Vector(0, 0, -100));
		locator->HitTest(&pick);
		ASSERT_EQ(pick.GetHits().Count(), ray.m_bHit ? 1 : 0) << ray.m_vStart.x;
		if (ray.m_bHit)
		{
			// The hit stores the interface pointer, whose address can differ from that of the
			// locator object, so the expected value is converted to the same type.
			EXPECT_EQ(pick.GetHits()[0].m_pObject, static_cast<IHitTestable*>(locator));
			// Met on the top face, 12 above the origin.
			EXPECT_NEAR(pick.GetHits()[0].m_vPosition.z, 12.0f, 1e-3f);
		}
	}

	locator->SetVisible(false);
	// The same ray as the first one above, which hit while the locator was visible.
	CHitTestContext hidden(Vector(103, 0, 50), Vector(0, 0, -100));
	locator->HitTest(&hidden);
	EXPECT_EQ(hidden.GetHits().Count(), 0);
}

TEST_F(MapLocatorTest, HelperMatrixCarriesTheDisplayScale)
{
	CTestLocator* locator = AddLocator("locator", Vector(5, 0, 0));
	locator->m_vDisplayScale = Vector(2, 3, 4);
	matrix3x4_t m;
	locator->GetHelperModelMatrix(m);
	// Scaled first, then moved: x gives 1 * 2 + 5 = 7, while y and z give 3 and 4. In the other
	// order the origin would be scaled too.
	ExpectVectorNear(Matrix3x4TransformPoint(m, Vector(1, 1, 1)), Vector(7, 3, 4));
}

TEST_F(MapLocatorTest, BoundsAreTheModelBoxTimesDisplayScaleAndScales)
{
	CTestLocator* locator = AddLocator("locator", Vector(100, 0, 0));
	// A plain locator ignores its scales, so the mode is raised to per axis for them to count in
	// the bounds.
	locator->SetScaleMode(2);
	locator->m_vDisplayScale = Vector(2, 1, 1);
	locator->CMapPoint::SetScales(Vector(1, 1, 3));
	locator->CMapPoint::SetAngles(QAngle(0, 90, 0));

	BoundingBox_t world, local;
	locator->ComputeOwnBounds(world, local);

	// Local bounds take in both kinds of scale but neither angles nor origin: x is 1 * 2 * 1 = 2,
	// y is 2 * 1 * 1 = 2 and z is 3 * 1 * 3 = 9.
	ExpectVectorNear(local.m_vMinBounds, Vector(-2, -2, -9));
	ExpectVectorNear(local.m_vMaxBounds, Vector(2, 2, 9));
	// Turned by 90 degrees about z: x and y swap, then the origin is added.
	ExpectVectorNear(world.m_vMinBounds, Vector(98, -2, -9));
	ExpectVectorNear(world.m_vMaxBounds, Vector(102, 2, 9));
}

TEST_F(MapLocatorTest, WithoutAModelTheBoundsAreAPoint)
{
	CTestLocator* locator = AddLocator("locator", Vector(7, 8, 9));
	locator->m_bShowModel = false;
	// Without this call the old instance would remain and the bounds would still be those of the
	// axis model.
	locator->RefreshHelperModel();
	BoundingBox_t world, local;
	locator->ComputeOwnBounds(world, local);
	ExpectVectorNear(local.m_vMinBounds, Vector(0, 0, 0));
	ExpectVectorNear(local.m_vMaxBounds, Vector(0, 0, 0));
	// With no model the world box shrinks to the origin. It is a valid box of zero size, not an
	// inverted one, so it can be merged with other bounds.
	ExpectVectorNear(world.m_vMinBounds, Vector(7, 8, 9));
	ExpectVectorNear(world.m_vMaxBounds, Vector(7, 8, 9));
}

// Answers ------------------------------------------------------------------------------------------------------------------------

TEST_F(MapLocatorTest, APlainLocatorIsNeverScaled)
{
	CTestLocator* locator = AddLocator("locator");
	// The request is not stored as given; (1, 1, 1) remains.
	locator->SetScales(Vector(3, 4, 5));
	ExpectVectorNear(locator->GetScales(), Vector(1, 1, 1));
	// Bits 4 and 8 stand for scaling: among transform nodes, mode 1 adds 4 to the basic 3 and mode
	// 2 adds both.
	EXPECT_EQ(locator->GetTransformCapabilities(false) & (4 | 8), 0);
	EXPECT_TRUE(locator->HidesScales());
	EXPECT_TRUE(locator->HidesUniformScale());
}

TEST_F(MapLocatorTest, SnapsAtItsOrigin)
{
	CTestLocator* locator = AddLocator("locator", Vector(1, 2, 3));
	MapSnapPointList_t points;
	locator->CollectSnapPoints(&points);
	ASSERT_EQ(points.m_Points.Count(), 1);
	EXPECT_EQ(points.m_Points[0].m_nKind, MAP_SNAP_POINT_ORIGIN);
	// The number is checked beside the name, so a change of the constant's value is noticed as
	// well.
	EXPECT_EQ(points.m_Points[0].m_nKind, 2);
	ExpectVectorNear(points.m_Points[0].m_vPosition, Vector(1, 2, 3));
}

TEST_F(MapLocatorTest, LocatorsBelongToTheirOwners)
{
	// The plain class is used here, because CTestLocator derives from it and would add a step to
	// every depth below.
	CMapNode* locator = MakeNode("CMapLocator", "plain");
	m_pDoc->AddObject(locator, nullptr);
	EXPECT_FALSE(locator->CanBeCopied());
	EXPECT_FALSE(locator->CanBeDeleted());
	EXPECT_FALSE(locator->IsSelectableInViewport());
	EXPECT_FALSE(locator->IsShownInVisPreview());
	EXPECT_FALSE(locator->HasRenderableHelper());
	EXPECT_FALSE(locator->CanRecordUndo());
	EXPECT_TRUE(locator->IsAlwaysEditorOnly());
	EXPECT_TRUE(locator->IsEditorOnly());
	EXPECT_TRUE(locator->IsLocator());
	EXPECT_STREQ(locator->GetDescription(), "Locator");
	EXPECT_STREQ(CMapLocator::GetClassInfo().GetBaseClassName(), "CMapTransform");
	EXPECT_STREQ(CMapLocator::GetClassInfo().GetDisplayName(), "Locator");

	EXPECT_EQ(locator->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapLocator")), 0);
	EXPECT_EQ(locator->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapTransform")), 1);
	EXPECT_EQ(locator->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 5);
	EXPECT_TRUE(locator->IsKindOfMapClass("CMapTransform"));
	// IsMapClass() compares the node's own class, while IsKindOfMapClass() above also accepts its
	// bases.
	EXPECT_FALSE(locator->IsMapClass("CMapTransform"));
	EXPECT_TRUE(locator->IsKindOfMapClassByName("cmaptransform"));
	EXPECT_TRUE(locator->IsKindOfMapClassByName("CMAPLOCATOR"));
	EXPECT_FALSE(locator->IsKindOfMapClassByName("CMapNode"));
}

namespace
{
// Serves the test table, but unloads a resource when its last reference goes (as the engine's resources do).
class CUnloadingResources final : public IToolResourceSystem
{
public:
	// Keeps a borrowed pointer. The wrapped table has to outlive this object.
	explicit CUnloadingResources(CTestToolResources* inner) : m_pInner(inner) {}
	ToolResourceHandle_t FindResource(const char* name, bool load) override { return m_pInner->FindResource(name, load); }
	ToolResourceHandle_t LoadResourceStrong(const char* name, const char* context) override
	{
		return m_pInner->LoadResourceStrong(name, context);
	}
	int32 GetStatus(ToolResourceHandle_t handle) override { return m_pInner->GetStatus(handle); }
	uint32 GetFlags(ToolResourceHandle_t handle) override { return m_pInner->GetFlags(handle); }
	const char* GetName(ToolResourceHandle_t handle) override { return m_pInner->GetName(handle); }
	const void* GetData(ToolResourceHandle_t handle) override { return m_pInner->GetData(handle); }
	const void* GetRecord(ToolResourceHandle_t handle) override { return m_pInner->GetRecord(handle); }
	void AddRef(ToolResourceHandle_t handle) override { m_pInner->AddRef(handle); }
	void Release(ToolResourceHandle_t handle) override
	{
		// Released first, so the count read next already lacks this reference. At zero the entry's
		// status is cleared, but its data stays in the table; callers see it as no longer loaded.
		m_pInner->Release(handle);
		if (m_pInner->GetRefCount(handle) <= 0)
			handle->m_nStatus = 0;
	}
	int32 GetRefCount(ToolResourceHandle_t handle) override { return m_pInner->GetRefCount(handle); }
	void BeginLoadingScope(const char* name) override { m_pInner->BeginLoadingScope(name); }
	void EndLoadingScope() override { m_pInner->EndLoadingScope(); }
	void RegisterListener(IToolsResourceListener* listener) override { m_pInner->RegisterListener(listener); }
	void UnregisterListener(IToolsResourceListener* listener) override { m_pInner->UnregisterListener(listener); }
	void NotifyResourcesChanged(const ToolResourceChange_t* changes, int32 count) override
	{
		m_pInner->NotifyResourcesChanged(changes, count);
	}

private:
	CTestToolResources* m_pInner;
};
} // namespace

TEST_F(MapLocatorTest, TheModelOutlivesItsLoadRequest)
{
	// Were the load request let go before the instance takes its own reference, the model would be unloaded
	// under it and no instance made.
	CUnloadingResources unloading(&m_Resources);
	// Put in place before the locator is added, since joining the document is what requests the
	// model.
	SetToolResourceSystem(&unloading);
	CTestLocator* locator = AddLocator("locator");
	ASSERT_NE(locator->GetHelperModelInstance(), nullptr);
	EXPECT_EQ(locator->GetHelperModelInstance()->GetModel(), m_pAxis);
	// The one reference left is the instance's own; the request's has been released through the
	// wrapper.
	EXPECT_EQ(m_Resources.GetRefCount(m_Resources.Get(CMapLocator::DEFAULT_HELPER_MODEL)), 1);
	// The document goes while the wrapper is still installed, so the locator's release passes
	// through it. The fixture's table is then restored before the wrapper leaves scope, or the
	// global pointer would be left dangling.
	m_pDoc.reset();
	SetToolResourceSystem(&m_Resources);
}
