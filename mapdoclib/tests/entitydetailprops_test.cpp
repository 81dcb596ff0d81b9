// The document's detail-prop objects: registration, the "ShowGrass" switch, dirty nodes placed anew from their
// geometry, nodes under an edit override following their transform only, removal, the world-build export and the
// invalidation that reloads ask for.
#include "entityhelpertestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>

#include <appframework/moduleexports.h>
#include <keyvalues3/resourcename.h>
#include <resourcesystem/toolmaterialresources.h>
#include <schemasystem/schemasystem.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolutils2/detailprops/detailproptypezdata.h>

#include <gtest/gtest.h>

namespace
{
// The type name "grass" has to match the one that the material in SetUp gives for its layer 0;
// otherwise the square would get no props.
const char kTypeFile[] = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						 "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
						 "{ grass = { m_Models = [ { m_ModelName = resource_name:\"models/grass.zmdl\" } ] } }\n";

// A 50 x 50 square of a material whose layer 0 names grass, fully weighted: 2500 square units, 17 props.
class CSquareSource : public IDetailPropGeometrySource
{
public:
	void GatherDetailPropGeometry(CMapNode* /*node*/, DetailPropNodeGeometry_t* out) override
	{
		// Counts the calls, which is how the tests tell a fresh placement from an object that was
		// kept.
		++m_nGathers;
		DetailPropCornerAttributes_t corner;
		corner.m_flLayers[0] = 1.0f;
		corner.m_flPlacementScalar = 1.0f;
		const Vector corners[6] = {Vector(0, 0, 0), Vector(50, 0, 0), Vector(50, 50, 0), Vector(0, 0, 0),
			Vector(50, 50, 0), Vector(0, 50, 0)};
		// The square is two triangles without shared corners: one material for each triangle, then
		// three corners for each, every corner with its own attributes. The three lists must stay
		// in step, 2 materials to 6 corners and 6 attributes.
		for (int t = 0; t < 2; ++t)
			out->m_Materials.AddToTail(m_hMaterial);
		for (const Vector& position : corners)
		{
			out->m_Corners.AddToTail(position);
			out->m_Attributes.AddToTail(corner);
		}
	}
	ResourceHandle_t m_hMaterial = nullptr;
	int m_nGathers = 0;
};

// Held in a global because the query is a plain function and carries no state. In the tests below,
// 0 means no override, 1 keeps the props and moves them with the node, and 2 takes them away.
int32 g_nOverrideState = 0;
int32 OverrideState(const CMapNode*)
{
	return g_nOverrideState;
}

class DetailPropsTest : public EntityHelperTest
{
protected:
	void SetUp() override
	{
		EntityHelperTest::SetUp();
		// A static local, so the bindings are installed once for the process and later tests reuse
		// the result.
		static const bool s_bInstalled = InstallSchemaBindings("SchemaSystem_001", SchemaSystem());
		ASSERT_TRUE(s_bInstalled);
		ASSERT_TRUE(m_Mod.IsReady());
		ASSERT_TRUE(m_Material.SetByName(
			m_Mod.WriteMaterial("meadow.zmat", "\tAttributes\n\t{\n\t\t\"detailprops.layer0.type_ab26ptle\" \"grass\"\n\t}\n")
				.c_str()));
		m_Source.m_hMaterial = m_Material.Get();
		m_Mod.WriteContentFile(kDetailPropTypesFileName, kTypeFile);
		CResourceNameTyped name;
		name.SetName(kDetailPropTypesFileName);
		m_hTypeFile = GetToolMaterialResources()->FindOrBlockingLoad(name, "test");
		ASSERT_NE(m_hTypeFile, nullptr);
		DetailPropTypesManifestEntry().m_hHandle = m_hTypeFile;

		// The editor options are shared with other tests, so the old value is kept and TearDown
		// puts it back.
		m_bShowGrass = GetEditorOptions().m_bShowGrass;
		GetEditorOptions().m_bShowGrass = true;
		SetDetailPropGeometrySource(&m_Source);
		g_nOverrideState = 0;
		SetDetailPropEditOverrideQuery(&OverrideState);
		NewHelperDocument(3);
		m_pManager = m_pDoc->GetDetailPropObjects();
	}
	void TearDown() override
	{
		SetDetailPropGeometrySource(nullptr);
		SetDetailPropEditOverrideQuery(nullptr);
		GetEditorOptions().m_bShowGrass = m_bShowGrass;
		// The base class comes before the type file and the material are let go, so whatever it
		// closes can still use them. The manifest entry is cleared before the reference is
		// released, so it never holds a handle that was given up.
		EntityHelperTest::TearDown();
		DetailPropTypesManifestEntry().m_hHandle = nullptr;
		ReleaseResourceReference(GetResourceHandleUtils(), m_hTypeFile);
		m_Material.Reset();
	}
	const CDetailPropObject* Object(CMapNode* node)
	{
		// A key is a list of node ids. A single id stands for the node seen directly, not through
		// another node.
		DetailPropObjectKey_t key;
		key.AddToTail(node->GetNodeID());
		return m_pManager->GetDetailPropManager().FindObject(key);
	}
	// The props placed on the node seen directly, or -1 when it has no object.
	int32 PropCount(CMapNode* node)
	{
		const CDetailPropObject* object = Object(node);
		// Having no object is kept apart from having an object with zero props, since the tests
		// use -1 to show that the object is gone.
		if (!object)
			return -1;
		int32 count = 0;
		for (const DetailPropModelPoints_t& list : object->m_PointLists)
			count += list.m_Instances.Count();
		return count;
	}

	testsupport::CMaterialTestMod m_Mod;
	CMaterialHandle m_Material;
	ResourceHandle_t m_hTypeFile = nullptr;
	CSquareSource m_Source;
	CDetailPropObjectManager* m_pManager = nullptr;
	bool m_bShowGrass = true;
};
} // namespace

TEST_F(DetailPropsTest, ARegisteredNodeGetsPropsOnTheNextUpdateAndLeavesTheDirtySet)
{
	CMapNode* mesh = AddNode("mesh");
	m_pManager->RegisterObject(mesh);
	// Registering the same node again is harmless and counts once.
	m_pManager->RegisterObject(mesh);
	EXPECT_EQ(m_pManager->GetRegisteredCount(), 1);
	EXPECT_TRUE(m_pManager->IsDirty(mesh));
	m_pManager->Update();
	EXPECT_FALSE(m_pManager->IsDirty(mesh));
	EXPECT_EQ(PropCount(mesh), 17);
	EXPECT_EQ(m_Source.m_nGathers, 1);
	// Nothing is dirty any more, so this update must not gather the geometry a second time.
	m_pManager->Update();
	EXPECT_EQ(m_Source.m_nGathers, 1);

	m_pManager->RemoveObject(mesh);
	// The object goes at once; no update is needed in between.
	EXPECT_EQ(PropCount(mesh), -1);
	EXPECT_FALSE(m_pManager->IsRegistered(mesh));
}

TEST_F(DetailPropsTest, ANewRandomSeedPlacesTheTrackedNodeAnew)
{
	CMapNode* mesh = AddNode("mesh");
	CMapNode* untracked = AddNode("other");
	m_pManager->RegisterObject(mesh);
	m_pManager->Update();
	ASSERT_NE(Object(mesh), nullptr);
	// A copy and not a reference, because the next update places the props anew and may replace
	// the object.
	const Vector before = Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin;

	// Setting the seed marks the node dirty without a call to MarkObjectDirty. The same change on
	// the node that was never registered must neither mark nor register it.
	mesh->SetRandomSeed(mesh->GetRandomSeed() + 1);
	untracked->SetRandomSeed(untracked->GetRandomSeed() + 1);
	EXPECT_TRUE(m_pManager->IsDirty(mesh));
	EXPECT_FALSE(m_pManager->IsDirty(untracked));
	EXPECT_FALSE(m_pManager->IsRegistered(untracked));
	m_pManager->Update();
	EXPECT_EQ(m_Source.m_nGathers, 2);
	// The area is the same, so the count stays at 17 and only the positions differ.
	EXPECT_EQ(PropCount(mesh), 17);
	EXPECT_NE(Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin, before);
}

TEST_F(DetailPropsTest, SwitchingShowGrassOnCatchesUpEveryRegisteredNode)
{
	CMapNode* mesh = AddNode("mesh");
	GetEditorOptions().m_bShowGrass = false;
	// The manager takes over the option during Update, so a change to it has no effect before the
	// next call.
	m_pManager->Update();
	EXPECT_FALSE(m_pManager->IsEnabled());
	EXPECT_FALSE(m_pManager->GetDetailPropManager().IsDrawingVisible());
	m_pManager->RegisterObject(mesh);
	m_pManager->Update();
	EXPECT_EQ(PropCount(mesh), -1);
	// While disabled, changes are not recorded.
	m_pManager->MarkObjectDirty(mesh);
	GetEditorOptions().m_bShowGrass = true;
	m_pManager->Update();
	EXPECT_TRUE(m_pManager->GetDetailPropManager().IsDrawingVisible());
	// The node gets its props although the change made while disabled was not recorded: switching
	// on brings up every registered node, not just the marked ones.
	EXPECT_EQ(PropCount(mesh), 17);
	// Switching off takes the objects away on the next update and leaves no node dirty.
	GetEditorOptions().m_bShowGrass = false;
	m_pManager->Update();
	EXPECT_EQ(PropCount(mesh), -1);
	EXPECT_FALSE(m_pManager->IsDirty(mesh));
}

TEST_F(DetailPropsTest, UnderAnEditOverrideThePropsFollowTheTransformUntilItEnds)
{
	CMapNode* mesh = AddNode("mesh");
	m_pManager->RegisterObject(mesh);
	m_pManager->Update();
	ASSERT_NE(Object(mesh), nullptr);
	const Vector origin = Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin;

	g_nOverrideState = 1;
	mesh->SetOriginValue(Vector(100.0f, 0.0f, 0.0f));
	m_pManager->MarkObjectDirty(mesh);
	m_pManager->Update();
	// The node stays dirty as long as the override lasts. This is what makes the placement catch
	// up later without a new mark.
	EXPECT_TRUE(m_pManager->IsDirty(mesh));
	// Placed as before, in node space; only the transform moved.
	EXPECT_EQ(Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin, origin);
	// The translation is in the last column of the matrix, so row 0, column 3 is the x of the
	// origin.
	EXPECT_FLOAT_EQ(Object(mesh)->m_Transform[0][3], 100.0f);
	EXPECT_EQ(m_Source.m_nGathers, 1);

	g_nOverrideState = 2;
	m_pManager->Update();
	EXPECT_EQ(PropCount(mesh), -1);
	EXPECT_TRUE(m_pManager->IsDirty(mesh));

	// Nothing marks the node again here. The dirt kept from the first change is enough for one new
	// placement, the second gather of the test.
	g_nOverrideState = 0;
	m_pManager->Update();
	EXPECT_FALSE(m_pManager->IsDirty(mesh));
	EXPECT_EQ(PropCount(mesh), 17);
	EXPECT_EQ(m_Source.m_nGathers, 2);
}

TEST_F(DetailPropsTest, TheWorldBuildBringsDirtyNodesUpToDateAndGetsWorldSpaceProps)
{
	// In an editor's document, and in one made as the importer makes its documents (helper mode 0, no helper
	// services), which converted maps are built in.
	for (int level : {3, 0})
	{
		SCOPED_TRACE(level);
		if (level == 0)
		{
			// Replaces the first document, and its nodes and manager go with it. The manager
			// pointer must be fetched again below before it is used, and the mesh is made anew in
			// each round.
			m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
			ASSERT_TRUE(m_pDoc->NewMap(MapPath("converted.zmap").c_str()));
			EXPECT_EQ(GetMapDocEntityServices(m_pDoc.get()), nullptr);
			m_pManager = m_pDoc->GetDetailPropObjects();
		}
		CMapNode* mesh = AddNode("mesh");
		mesh->SetOriginValue(Vector(0.0f, 0.0f, 64.0f));
		m_pManager->RegisterObject(mesh);
		EXPECT_TRUE(m_pManager->IsDirty(mesh));
		CUtlVector<DetailPropModelPoints_t> props;
		// No update was called since the node was registered, so the export has to place the dirty
		// node by itself and leave it clean.
		m_pManager->CollectDetailProps(&props);
		ASSERT_EQ(props.Count(), 1);
		EXPECT_STREQ(props[0].m_ModelName.Get(), "models/grass.zmdl");
		ASSERT_EQ(props[0].m_Instances.Count(), 17);
		// The square lies at z = 0 in node space and its node at z = 64, so a height of 64 shows
		// that the props come out in world space.
		for (const DetailPropInstance_t& instance : props[0].m_Instances)
			EXPECT_EQ(instance.m_vOrigin.z, 64.0f);
		EXPECT_FALSE(m_pManager->IsDirty(mesh));
	}
}

TEST_F(DetailPropsTest, InvalidatingRebuildsEveryNodeAndAsksForAFrame)
{
	CMapNode* mesh = AddNode("mesh");
	m_pManager->RegisterObject(mesh);
	m_pManager->Update();
	int frames = 0;
	// The lambda captures nothing, so it can serve as a plain callback; the counter reaches it
	// through the context pointer. The listener is removed before the checks, with the same pair
	// of callback and context, because the counter lives on the stack.
	auto callback = [](void* context, const EventForceRenderNextFrame_t*) { ++*static_cast<int*>(context); };
	GetGlobalToolEventDispatcher()->m_Dispatcher.AddListener<EventForceRenderNextFrame_t>(callback, &frames);
	// What the manager calls when a material or the type file it uses was reloaded.
	static_cast<IDetailPropManagerOwner*>(m_pManager)->InvalidateAll();
	GetGlobalToolEventDispatcher()->m_Dispatcher.RemoveListener<EventForceRenderNextFrame_t>(callback, &frames);
	EXPECT_EQ(frames, 1);
	// Invalidating only marks the node; the placement itself waits for the next update, which
	// gathers the geometry a second time.
	EXPECT_TRUE(m_pManager->IsDirty(mesh));
	m_pManager->Update();
	EXPECT_EQ(m_Source.m_nGathers, 2);
}
