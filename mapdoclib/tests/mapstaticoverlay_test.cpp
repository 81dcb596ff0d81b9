// The static overlay node: identity and defaults, the setters' clamps and which changes re-project, the projection
// targets and their picker, remapping and copying, merging by material sets, the faces the map conversion makes,
// the per-path states, the content box that reaches behind the faces, and the material attributes.
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>

#include <mapdoclib/document/changedboxindex.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/overlays/overlaymaterialattributes.h>
#include <mathlib/boundingbox.h>
#include <toolattributes/toolattrinterfaces.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A unit quad in the node's z = 0 plane, wound to face +z.
const Vector s_OverlayQuadCorners[4] = {{0, 0, 0}, {16, 0, 0}, {16, 16, 0}, {0, 16, 0}};
// The texture coordinates pair with the corners above by index, so the texture covers the quad
// exactly once.
const Vector2D s_OverlayQuadTexcoords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Copies the targets to a standard vector, which the test macros can compare and print as a whole.
std::vector<int32> OverlayTargets(const CMapStaticOverlay* overlay)
{
	const CUtlVector<int32>& targets = overlay->GetProjectionTargets();
	return std::vector<int32>(targets.begin(), targets.end());
}

// Keeps the ids as given, duplicates included, so that dropping repeated ids is left to the setter
// under test.
CUtlVector<int32> OverlayIdList(std::initializer_list<int32> ids)
{
	CUtlVector<int32> out;
	for (int32 id : ids)
		out.AddToTail(id);
	return out;
}

std::vector<std::string> OverlayAttributeNames(const CUtlVector<IBaseToolAttr*>& attributes)
{
	std::vector<std::string> names;
	for (IBaseToolAttr* attribute : attributes)
		names.emplace_back(attribute->GetName());
	return names;
}
} // namespace

// Fixture with an empty document, helpers that make overlays with one face, and a look at the
// queue of nodes waiting for their procedural update.
class StaticOverlayTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	void TearDown() override
	{
		// The display options are shared by all overlays and outlive the document. They go back to
		// their defaults so that a test that shows the base polygons does not affect the next one.
		GetStaticOverlayDisplayOptions() = StaticOverlayDisplayOptions_t();
		MapDocTest::TearDown();
	}

	// Makes an overlay that is in no document yet, with one quad of the given material. A null
	// material leaves the mesh without faces and materials, for tests that fill the material list
	// themselves.
	CMapStaticOverlay* NewOverlay(const char* name, const char* material = "materials/decals/a.zmat")
	{
		CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(overlay, nullptr);
		if (overlay && material)
		{
			EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, s_OverlayQuadCorners, s_OverlayQuadTexcoords, 4, material));
		}
		return overlay;
	}
	CMapStaticOverlay* AddOverlay(const char* name, const char* material = "materials/decals/a.zmat")
	{
		CMapStaticOverlay* overlay = NewOverlay(name, material);
		m_pDoc->AddObject(overlay, nullptr);
		// Adding the overlay may queue it, so the queue is emptied here. The first TakeQueued of a
		// test then tells only about the test's own steps.
		TakeQueued(overlay);
		return overlay;
	}
	// Whether the node was queued for its procedural update since the last call; empties the queue.
	bool TakeQueued(CMapNode* node)
	{
		CUtlVector<CMapNode*> queued;
		// Takes the nodes waiting in pass 3, the pass that overlays name as theirs.
		m_pDoc->TakeDirtyProceduralObjects(3, &queued);
		// The state of each node taken is set back to 0, not just that of the node asked about.
		// News about other nodes is lost with this call, so tests that compare two overlays read
		// the queue themselves.
		for (CMapNode* n : queued)
			n->SetProceduralState(0);
		return queued.Find(node) >= 0;
	}
};

// --- Identity and defaults ---------------------------------------------------------------------------------------

TEST_F(StaticOverlayTest, CreatedOverlayHasItsClassIdentityAndDefaults)
{
	const int line = __LINE__ + 1;
	CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), "decal", __FILE__, line);
	ASSERT_NE(overlay, nullptr);
	EXPECT_EQ(overlay->GetCreationLine(), line);
	EXPECT_STREQ(overlay->GetMapClassName(), "CMapStaticOverlay");
	EXPECT_TRUE(overlay->IsKindOfMapClass("CMapMesh"));
	EXPECT_TRUE(overlay->IsKindOfMapClassByName("cmapmeshbase"));
	// The look-up by class name ignores case but does not answer to "CMapNode" here. The depth
	// check below uses element type symbols, where "MapNode" is found three steps up.
	EXPECT_FALSE(overlay->IsKindOfMapClassByName("CMapNode"));
	const CMapClassInfo* info = overlay->GetMapClassInfo();
	EXPECT_STREQ(info->GetClassName(), "CMapStaticOverlay");
	EXPECT_STREQ(info->GetBaseClassName(), "CMapMesh");
	EXPECT_STREQ(info->GetDisplayName(), "Static Overlay");
	EXPECT_STREQ(overlay->GetDescription(), "Static Overlay");
	EXPECT_EQ(overlay->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapMesh")), 1);
	EXPECT_EQ(overlay->GetInheritanceDepth(g_pDataModel->GetSymbol("MapNode")), 3);
	EXPECT_TRUE(overlay->IsA(g_pDataModel->GetSymbol("CMapMeshBase")));

	EXPECT_EQ(overlay->GetProjectionFar(), 128.0f);
	EXPECT_EQ(overlay->GetProjectionMode(), STATIC_OVERLAY_PROJECT_ALL);
	EXPECT_FALSE(overlay->GetProjectOnBackFaces());
	EXPECT_EQ(overlay->GetBackFacingAngle(), 90.0f);
	EXPECT_FALSE(overlay->GetUseBaseNormals());
	EXPECT_EQ(overlay->GetRenderOrder(), 0);
	EXPECT_FALSE(overlay->GetDisabledInLowQuality());
	EXPECT_TRUE(overlay->GetProjectionTargets().IsEmpty());
	// The record points back to its overlay; this link is how an edit of a single adjustment value
	// can re-project the right node.
	EXPECT_EQ(overlay->GetMaterialAdjust().GetOwner(), overlay);
	// The targets are stored as an attribute of the element itself. The cast selects the element's
	// own look-up.
	EXPECT_NE(static_cast<CDmElement*>(overlay)->FindAttribute("projectionTargets"), nullptr);

	// Overlays are decals: no collision, no world geometry, no ray-trace surface; projected in the last pass.
	EXPECT_EQ(overlay->GetProceduralUpdatePass(), 3);
	EXPECT_EQ(overlay->GetPhysicsType(), 0);
	EXPECT_FALSE(overlay->ConvertMeshForBuilder(0, 0, nullptr));
	EXPECT_FALSE(overlay->ContributesToRayTraceEnvironment());
	EXPECT_TRUE(overlay->HasModel(false, false, false));
}

TEST_F(StaticOverlayTest, OverlaysTakeNoPartInTheVisPreview)
{
	// A decal occludes nothing: the vis preview's filter leaves it out, while a plain mesh beside it stays.
	CMapStaticOverlay* overlay = AddOverlay("decal");
	CMapMesh* mesh = CreateMapMesh(m_pDoc->GetFileId(), "wall", __FILE__, __LINE__);
	ASSERT_NE(overlay, nullptr);
	ASSERT_NE(mesh, nullptr);
	m_pDoc->AddObject(mesh, nullptr);
	constexpr uint32 kVisPreviewFilter = 0x08;
	// With filter 0 the overlay passes like any other node, so this one bit is what leaves it out.
	// The plain mesh passes with the bit set, which shows that the bit does not hide everything.
	EXPECT_FALSE(overlay->IsShownInVisPreview());
	EXPECT_FALSE(overlay->PassesVisibilityFilter(kVisPreviewFilter));
	EXPECT_TRUE(overlay->PassesVisibilityFilter(0));
	EXPECT_TRUE(mesh->IsShownInVisPreview());
	EXPECT_TRUE(mesh->PassesVisibilityFilter(kVisPreviewFilter));
}

TEST_F(StaticOverlayTest, ComponentEditingFollowsTheBasePolygonDisplayOption)
{
	CMapStaticOverlay* overlay = NewOverlay("decal");
	// The base polygons are off by default and component editing is refused with them: vertices
	// and faces that are not shown cannot be picked. The option is read at each call, so the same
	// overlay answers differently after the change.
	EXPECT_FALSE(GetStaticOverlayDisplayOptions().m_bShowBasePolygons);
	EXPECT_TRUE(GetStaticOverlayDisplayOptions().m_bShowHandles);
	EXPECT_FALSE(overlay->AllowsComponentEditing());
	GetStaticOverlayDisplayOptions().m_bShowBasePolygons = true;
	EXPECT_TRUE(overlay->AllowsComponentEditing());
}

// --- Setters -----------------------------------------------------------------------------------------------------

TEST_F(StaticOverlayTest, SettersClampInsteadOfFailing)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case_t
	{
		float m_flGiven;
		float m_flFar;
		float m_flAngle;
	};
	// The same number goes to both setters, and the two columns give what each one keeps. 200
	// stays 200 as a distance but becomes 180 as an angle. NaN becomes 0 in both, while +infinity
	// becomes 0 as a distance and the upper limit 180 as an angle.
	const Case_t cases[] = {
		{-5.0f, 0.0f, 0.0f},
		{0.0f, 0.0f, 0.0f},
		{45.0f, 45.0f, 45.0f},
		{200.0f, 200.0f, 180.0f},
		{5000.0f, 5000.0f, 180.0f}, // the editor's range is 1 to 1000; the setter takes any distance
		{nan, 0.0f, 0.0f},
		{-inf, 0.0f, 0.0f},
		{inf, 0.0f, 180.0f}, // no finite reach behind the faces: the overlay keeps to its own plane
	};
	CMapStaticOverlay* overlay = NewOverlay("decal");
	for (const Case_t& c : cases)
	{
		// One overlay runs through all rows, so each result must come from the value given and not
		// from what was stored before.
		overlay->SetProjectionFar(c.m_flGiven);
		overlay->SetBackFacingAngle(c.m_flGiven);
		EXPECT_EQ(overlay->GetProjectionFar(), c.m_flFar) << c.m_flGiven;
		EXPECT_EQ(overlay->GetBackFacingAngle(), c.m_flAngle) << c.m_flGiven;
	}
	// The render order has a lower limit of 0 as well, and values above it are kept as they are.
	overlay->SetRenderOrder(-3);
	EXPECT_EQ(overlay->GetRenderOrder(), 0);
	overlay->SetRenderOrder(4);
	EXPECT_EQ(overlay->GetRenderOrder(), 4);
}

TEST_F(StaticOverlayTest, ProjectionChangesQueueTheOverlayAndDrawOrderDoesNot)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	struct Step_t
	{
		const char* m_pszWhat;
		void (*m_pfnApply)(CMapStaticOverlay*);
		bool m_bQueues;
	};
	// The steps run in this order on one overlay and build on each other. An angle of 200 is
	// stored as 180; the following 300 is clamped to 180 too, equals the stored value and queues
	// nothing. Distance and adjustment values queue the overlay even when they stay the same,
	// while angle, mode, normals and back faces compare first.
	const Step_t steps[] = {
		{"render order", [](CMapStaticOverlay* o) { o->SetRenderOrder(5); }, false},
		{"low quality", [](CMapStaticOverlay* o) { o->SetDisabledInLowQuality(true); }, false},
		{"distance", [](CMapStaticOverlay* o) { o->SetProjectionFar(10.0f); }, true},
		{"same distance", [](CMapStaticOverlay* o) { o->SetProjectionFar(10.0f); }, true},
		{"same angle", [](CMapStaticOverlay* o) { o->SetBackFacingAngle(90.0f); }, false},
		{"angle", [](CMapStaticOverlay* o) { o->SetBackFacingAngle(200.0f); }, true},
		{"angle clamped to the stored value", [](CMapStaticOverlay* o) { o->SetBackFacingAngle(300.0f); }, false},
		{"same mode", [](CMapStaticOverlay* o) { o->SetProjectionMode(STATIC_OVERLAY_PROJECT_ALL); }, false},
		{"mode", [](CMapStaticOverlay* o) { o->SetProjectionMode(STATIC_OVERLAY_PROJECT_MODELS); }, true},
		{"same normals", [](CMapStaticOverlay* o) { o->SetUseBaseNormals(false); }, false},
		{"normals", [](CMapStaticOverlay* o) { o->SetUseBaseNormals(true); }, true},
		{"back faces", [](CMapStaticOverlay* o) { o->SetProjectOnBackFaces(true); }, true},
		{"same back faces", [](CMapStaticOverlay* o) { o->SetProjectOnBackFaces(true); }, false},
		{"same alpha", [](CMapStaticOverlay* o) { o->GetMaterialAdjustForModify().SetColorAlpha(1.0f); }, true},
		{"switch", [](CMapStaticOverlay* o) { o->GetMaterialAdjustForModify().SetNormalBlendOverride(false); }, true},
	};
	for (const Step_t& step : steps)
	{
		// Each check also empties the queue, so a step that queues the overlay cannot make the
		// next one look as if it did.
		step.m_pfnApply(overlay);
		EXPECT_EQ(TakeQueued(overlay), step.m_bQueues) << step.m_pszWhat;
	}
}

TEST_F(StaticOverlayTest, ReprojectionMarksEveryInstanceStateDirty)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// The states are made on this call, not when the overlay is added. The result is true because
	// the set of states changed.
	EXPECT_TRUE(overlay->SyncInstanceData());
	ASSERT_EQ(overlay->GetOverlayInstanceDataCount(), 1);
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	// New states start out dirty, so the flag is cleared first. From here on a dirty state means
	// that the setter just called made it so.
	data->SetDirty(false);
	// The draw order changes how finished pieces are drawn and not where they lie, so the
	// projection stays valid.
	overlay->SetRenderOrder(2);
	EXPECT_FALSE(data->IsDirty());
	overlay->SetProjectionFar(64.0f);
	EXPECT_TRUE(data->IsDirty());
	data->SetDirty(false);
	overlay->GetMaterialAdjustForModify().SetShadingAlpha(0.5f);
	EXPECT_TRUE(data->IsDirty());
}

// --- Projection targets ------------------------------------------------------------------------------------------

TEST_F(StaticOverlayTest, NewTargetListKeepsOldIdsInPlaceAndAppendsNewOnes)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	overlay->SetProjectionTargets(OverlayIdList({7, 9}));
	EXPECT_TRUE(TakeQueued(overlay));
	// From {7, 9} to {5, 7}: 7 stays in its place at the front, 9 goes, and 5 is added at the end,
	// which gives {7, 5} and not the order asked for.
	overlay->SetProjectionTargets(OverlayIdList({5, 7}));
	EXPECT_EQ(OverlayTargets(overlay), std::vector<int32>({7, 5}));
	EXPECT_TRUE(TakeQueued(overlay));
	// The same ids in another order change nothing.
	overlay->SetProjectionTargets(OverlayIdList({5, 7}));
	EXPECT_EQ(OverlayTargets(overlay), std::vector<int32>({7, 5}));
	EXPECT_FALSE(TakeQueued(overlay));
	// An id asked for twice is kept once.
	overlay->SetProjectionTargets(OverlayIdList({3, 3}));
	EXPECT_EQ(OverlayTargets(overlay), std::vector<int32>({3}));
}

TEST_F(StaticOverlayTest, TargetPickerWritesBlankSeparatedIdsAndSwitchesToTargetMode)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// The picker is the overlay's one extra attribute. It is reached through function pointers
	// that take the node and a text.
	const MapNodeExtraAttributeList_t* list = overlay->GetExtraAttributeList();
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->m_nCount, 1);
	const MapNodePropertyDescriptor_t& field = list->m_pDescriptors[0];
	EXPECT_STREQ(field.m_pszName, "");
	EXPECT_EQ(field.m_EditorInfo.m_nVariableType, 38);

	// Leading, trailing and repeated blanks and a tab all separate ids without producing empty
	// ones, and a minus sign belongs to its number.
	const CUtlString text(" 12\t-4  30 ");
	ASSERT_TRUE(field.m_pfnSet(overlay, &text));
	// The overlay was still set to project on everything. Picking targets switches the mode along
	// with the list, as the list would have no effect otherwise.
	EXPECT_EQ(overlay->GetProjectionMode(), STATIC_OVERLAY_PROJECT_TARGETS);
	EXPECT_EQ(OverlayTargets(overlay), std::vector<int32>({12, -4, 30}));
	CUtlString back;
	ASSERT_TRUE(field.m_pfnGet(overlay, &back));
	// Reading gives the ids with single blanks between them, so the text written does not come
	// back letter for letter.
	EXPECT_STREQ(back.Get(), "12 -4 30");
}

TEST_F(StaticOverlayTest, RemappingReplacesMappedTargetsAndDropsUnmappedOnesOnlyInMode1)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	CMapNode* copy = AddNode("copy");
	struct Case_t
	{
		int32 m_nMode;
		std::vector<int32> m_Expected;
	};
	// The map knows the id 3 and not 5. Mode 0 leaves 5 alone; mode 1 puts -1 in its place, so the
	// list keeps its length and the other ids their positions.
	const Case_t cases[] = {
		{0, {copy->GetNodeID(), 5}},
		{1, {copy->GetNodeID(), -1}},
	};
	for (const Case_t& c : cases)
	{
		// The list is emptied first because the setter keeps known ids in place. After the first
		// row it holds the copy's id and 5; setting {3, 5} on top of that would give {5, 3}.
		overlay->SetProjectionTargets(OverlayIdList({}));
		overlay->SetProjectionTargets(OverlayIdList({3, 5}));
		// Setting the list has queued the overlay. That is cleared so that the check below speaks
		// of the remapping alone.
		TakeQueued(overlay);
		MapNodeIdMap_t map;
		map.Insert(3, copy);
		overlay->RemapNodeReferences(c.m_nMode, &map, nullptr);
		EXPECT_EQ(OverlayTargets(overlay), c.m_Expected) << c.m_nMode;
		EXPECT_TRUE(TakeQueued(overlay)) << c.m_nMode;
	}
}

// --- Copying and merging -----------------------------------------------------------------------------------------

TEST_F(StaticOverlayTest, CopyTakesEverySettingAndKeepsItsOwnAdjustmentOwner)
{
	// Each setting gets a value different from a new overlay's, so a setting left out of the copy
	// would show up below as a default.
	CMapStaticOverlay* source = AddOverlay("source");
	source->SetProjectionFar(40.0f);
	source->SetProjectionTargets(OverlayIdList({8}));
	source->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);
	source->SetProjectOnBackFaces(true);
	source->SetBackFacingAngle(30.0f);
	source->SetUseBaseNormals(true);
	source->SetRenderOrder(6);
	source->SetDisabledInLowQuality(true);
	source->GetMaterialAdjustForModify().SetNormalIntensity(0.2f);
	source->GetMaterialAdjustForModify().SetRoughnessMetalnessOverride(true);
	CMapStaticOverlay* target = AddOverlay("target", "materials/decals/b.zmat");
	// The whole queue is emptied here, the target's entry included, so what follows comes from the
	// copy.
	TakeQueued(source);

	target->CopyFrom(source, 0);
	EXPECT_EQ(target->GetProjectionFar(), 40.0f);
	EXPECT_EQ(OverlayTargets(target), std::vector<int32>({8}));
	EXPECT_EQ(target->GetProjectionMode(), STATIC_OVERLAY_PROJECT_TARGETS);
	EXPECT_TRUE(target->GetProjectOnBackFaces());
	EXPECT_EQ(target->GetBackFacingAngle(), 30.0f);
	EXPECT_TRUE(target->GetUseBaseNormals());
	EXPECT_EQ(target->GetRenderOrder(), 6);
	EXPECT_TRUE(target->GetDisabledInLowQuality());
	EXPECT_EQ(target->GetMaterialAdjust().Pack(), source->GetMaterialAdjust().Pack());
	// The values are copied but the owner is not: if the link came along, editing the copy would
	// re-project the source.
	EXPECT_EQ(target->GetMaterialAdjust().GetOwner(), target);
	EXPECT_TRUE(TakeQueued(target));
	// An edit of the copy's record re-projects the copy, not the overlay it came from.
	target->GetMaterialAdjustForModify().SetColorAlpha(0.5f);
	// Both overlays have to be looked up in the same taken list. TakeQueued would empty the queue
	// at the first question and answer no to the second.
	CUtlVector<CMapNode*> queued;
	m_pDoc->TakeDirtyProceduralObjects(3, &queued);
	EXPECT_GE(queued.Find(target), 0);
	EXPECT_LT(queued.Find(source), 0);
	for (CMapNode* n : queued)
		n->SetProceduralState(0);
}

TEST_F(StaticOverlayTest, OverlaysMergeOnlyWhenTheyUseTheSameMaterials)
{
	// Builds overlays without faces from a list of material names, as the merge test compares the
	// meshes' materials and nothing else about them.
	auto overlayWith = [this](const char* name, std::initializer_list<const char*> materials) {
		CMapStaticOverlay* overlay = NewOverlay(name, nullptr);
		for (const char* material : materials)
			overlay->GetMesh().FindOrAddMaterial(material);
		return overlay;
	};
	CMapStaticOverlay* ab = overlayWith("ab", {"materials/a.zmat", "materials/b.zmat"});
	CMapStaticOverlay* ba = overlayWith("ba", {"materials/b.zmat", "materials/a.zmat"});
	CMapStaticOverlay* a = overlayWith("a", {"materials/a.zmat"});
	CMapMesh* mesh = static_cast<CMapMesh*>(MakeNode("CMapMesh", "mesh"));
	mesh->GetMesh().FindOrAddMaterial("materials/a.zmat");

	// The order of the materials does not matter, and the answer is the same from both sides.
	EXPECT_TRUE(ab->CanMergeWith(ba));
	EXPECT_TRUE(ba->CanMergeWith(ab));
	// One shared material is not enough: {a} against {a, b} fails in both directions, so neither a
	// subset nor a superset will do.
	EXPECT_FALSE(a->CanMergeWith(ab));
	EXPECT_FALSE(ab->CanMergeWith(a));
	// The mesh uses the same single material as the overlay. It is refused for its class, and null
	// is refused without being used.
	EXPECT_FALSE(a->CanMergeWith(mesh));
	EXPECT_FALSE(a->CanMergeWith(nullptr));
}

// --- Faces made by the map conversion ----------------------------------------------------------------------------

TEST_F(StaticOverlayTest, FacesFromPointsAddToTheMeshWithTheirMaterial)
{
	CMapStaticOverlay* overlay = NewOverlay("decal");
	// The reference stays in use while faces are added, so the later checks see the mesh as it
	// grows.
	CDravikPolyMesh& mesh = overlay->GetMesh();
	EXPECT_EQ(mesh.GetFaceCount(), 1);
	EXPECT_EQ(mesh.GetVertexCount(), 4);
	ASSERT_EQ(mesh.GetMaterialCount(), 1);
	EXPECT_STREQ(mesh.GetMaterialName(0), "materials/decals/a.zmat");

	// The same quad, 8 units higher. It adds a face of its own, and its new material name adds a
	// second entry to the list.
	const Vector shifted[4] = {{0, 0, 8}, {16, 0, 8}, {16, 16, 8}, {0, 16, 8}};
	EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, shifted, s_OverlayQuadTexcoords, 4, "materials/decals/b.zmat"));
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_EQ(mesh.GetMaterialCount(), 2);

	// Too few corners, or none at all, make no face.
	EXPECT_FALSE(CreateFaceLocalFromPoints(overlay, shifted, s_OverlayQuadTexcoords, 2, "materials/decals/b.zmat"));
	// Missing corners and a missing overlay are refused with false before anything is touched; the
	// face count below confirms that no half-made face remains.
	EXPECT_FALSE(CreateFaceLocalFromPoints(overlay, nullptr, nullptr, 4, "materials/decals/b.zmat"));
	EXPECT_FALSE(CreateFaceLocalFromPoints(nullptr, shifted, s_OverlayQuadTexcoords, 4, "materials/decals/b.zmat"));
	EXPECT_EQ(mesh.GetFaceCount(), 2);
}

TEST_F(StaticOverlayTest, EditingTheOverlayMeshReprojects)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// A triangle is the smallest face, and here it comes without texture coordinates, which is
	// allowed: a null list of them does not stop the face from being made.
	const Vector other[3] = {{0, 0, 4}, {8, 0, 4}, {0, 8, 4}};
	EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, other, nullptr, 3, "materials/decals/a.zmat"));
	// No setter was called, so the change of the mesh itself must be what queues the overlay.
	EXPECT_TRUE(TakeQueued(overlay));
}

TEST_F(StaticOverlayTest, ContentBoxReachesTheProjectionDistanceBehindTheFaces)
{
	CMapStaticOverlay* overlay = NewOverlay("decal");
	overlay->SetProjectionFar(100.0f);
	// The offset of 50 separates the two boxes: the mesh box is in the node's own space, the
	// parent box has the origin added.
	overlay->SetOrigin(Vector(0, 0, 50));
	Vector normal;
	PolygonMeshHandleList_t faces;
	overlay->GetMesh().GetTopology().GetAllFaces(faces);
	ASSERT_EQ(faces.Count(), 1);
	// The normal is computed from the face instead of being assumed, because "behind" depends on
	// its direction.
	overlay->GetMesh().ComputeFaceNormal(faces[0], normal);
	ASSERT_NEAR(std::fabs(normal.z), 1.0f, 1e-5f);

	BoundingBox_t parentBox, meshBox;
	overlay->ComputeOwnBounds(parentBox, meshBox);
	// With a normal of +z, behind is -100: the mesh box runs from -100 to 0 and the parent box
	// from -50 to 50. The min and max below keep the test valid for a normal of -z as well.
	const float behind = -100.0f * normal.z;
	EXPECT_NEAR(std::min(meshBox.m_vMinBounds.z, meshBox.m_vMaxBounds.z), std::min(0.0f, behind), 1e-3f);
	EXPECT_NEAR(std::max(meshBox.m_vMinBounds.z, meshBox.m_vMaxBounds.z), std::max(0.0f, behind), 1e-3f);
	EXPECT_NEAR(parentBox.m_vMinBounds.z, 50.0f + std::min(0.0f, behind), 1e-3f);
	EXPECT_NEAR(parentBox.m_vMaxBounds.z, 50.0f + std::max(0.0f, behind), 1e-3f);
	// The box grows along the normal only. Across the face it still ends at the quad's edge, at
	// 16.
	EXPECT_NEAR(meshBox.m_vMaxBounds.x, 16.0f, 1e-3f);
}

TEST_F(StaticOverlayTest, AProjectionDistanceThatIsNoFiniteNumberIsRefusedWithTheOverlayNamed)
{
	CMapStaticOverlay* overlay = NewOverlay("far_decal");
	for (const float distance : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
	{
		// A good distance is stored first, outside the capture. The 0 expected below then shows
		// that a refused value resets the distance instead of leaving the 64.
		overlay->SetProjectionFar(64.0f);
		testsupport::CLogCapture log;
		overlay->SetProjectionFar(distance);
		EXPECT_EQ(overlay->GetProjectionFar(), 0.0f) << distance;
		// The message has to contain the overlay's name, as that is what lets a user find the node
		// in a large map.
		EXPECT_NE(log.m_Text.find("far_decal"), std::string::npos) << distance << ": " << log.m_Text;
	}
	// Negative and large finite distances are ordinary values: taken (or clamped to 0) quietly.
	for (const float distance : {-std::numeric_limits<float>::infinity(), -5.0f, 1e30f})
	{
		// A fresh capture for each value. Minus infinity counts as a negative distance here and is
		// clamped without a message, unlike plus infinity.
		testsupport::CLogCapture quiet;
		overlay->SetProjectionFar(distance);
		EXPECT_EQ(overlay->GetProjectionFar(), distance > 0.0f ? distance : 0.0f) << distance;
		EXPECT_EQ(quiet.m_Text.find("far_decal"), std::string::npos) << distance << ": " << quiet.m_Text;
	}
}

// --- Per-path states ---------------------------------------------------------------------------------------------

TEST_F(StaticOverlayTest, InstanceStatesFollowTheVisiblePaths)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// Adding the overlay makes no states; they appear with the first sync, one for each path on
	// which the overlay is visible.
	EXPECT_EQ(overlay->GetOverlayInstanceDataCount(), 0);
	EXPECT_TRUE(overlay->SyncInstanceData());
	ASSERT_EQ(overlay->GetOverlayInstanceDataCount(), 1);
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	EXPECT_EQ(data->GetNodeID(), overlay->GetNodeID());
	EXPECT_TRUE(data->IsDirty());
	// Looking up by path gives the same object as the index, and an index on either side of the
	// range gives null.
	EXPECT_EQ(overlay->FindOverlayInstanceData(data->GetInstancePath()), data);
	EXPECT_EQ(overlay->GetOverlayInstanceData(-1), nullptr);
	EXPECT_EQ(overlay->GetOverlayInstanceData(1), nullptr);
	// Nothing changed: the same state stays.
	EXPECT_FALSE(overlay->SyncInstanceData());
	// The pointer is compared, not just the content: a sync without changes must keep the state
	// object, as callers may still hold it.
	EXPECT_EQ(overlay->GetOverlayInstanceData(0), data);

	// A geometry change inside a watched box redoes that state's projection.
	CUtlVector<WatchedBoundsRecord_t> watched;
	overlay->GetWatchedBounds(&watched);
	// There is one watched box for each state, and the record carries a pointer to its state, so a
	// change can be led back to the path it concerns.
	ASSERT_EQ(watched.Count(), 1);
	EXPECT_EQ(watched[0].m_pInstanceData, data);
	data->SetDirty(false);
	TakeQueued(overlay);
	// A change inside the box does two things: it marks this state dirty, so its projection is
	// redone, and it queues the overlay, so that an update comes to do it.
	overlay->OnWatchedBoundsChanged(watched[0], Vector(0, 0, 0), Vector(1, 1, 1));
	EXPECT_TRUE(data->IsDirty());
	EXPECT_TRUE(TakeQueued(overlay));
}

TEST_F(StaticOverlayTest, BoundsWatchFindsTheSameFirstChangedBoxAsTheScan)
{
	// Nine overlays in a 3 by 3 grid, 40 units apart: number 4 sits at (40, 40, 50). The quads are
	// 16 wide, which leaves gaps between neighbours for boxes that touch some of them and not
	// others.
	std::vector<CMapStaticOverlay*> overlays;
	for (int i = 0; i < 9; ++i)
	{
		CMapStaticOverlay* overlay = NewOverlay("decal");
		overlay->SetOrigin(Vector(float(i % 3) * 40.0f, float(i / 3) * 40.0f, 50.0f));
		m_pDoc->AddObject(overlay, nullptr);
		overlay->SyncInstanceData();
		overlays.push_back(overlay);
	}
	CUtlVector<WatchedBoundsRecord_t> first;
	overlays[0]->GetWatchedBounds(&first);
	ASSERT_EQ(first.Count(), 1);
	// The corners of the first overlay's watched box are the base for the cases below, so these
	// stay on its edges even if the size of watched boxes changes.
	const Vector lo = first[0].m_vMins, hi = first[0].m_vMaxs;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct BoxCase_t
	{
		Vector m_vMins, m_vMaxs;
	};
	// Boxes meeting a watched box only at its edges, just missing it, missing it on z alone, far away, flat,
	// inverted, not finite, and one over every overlay.
	const BoxCase_t cases[] = {
		{hi, hi + Vector(1, 1, 1)},
		{Vector(hi.x + 0.01f, lo.y, lo.z), Vector(hi.x + 4.0f, hi.y, hi.z)},
		{Vector(lo.x, lo.y, hi.z + 1.0f), Vector(hi.x, hi.y, hi.z + 2.0f)},
		{Vector(lo.x - 3.0f, lo.y - 3.0f, lo.z), Vector(lo.x, lo.y, lo.z)},
		{Vector(5000, 5000, 0), Vector(5010, 5010, 10)},
		{Vector(56, 56, 0), Vector(56, 56, 0)},
		{Vector(90, 90, 60), Vector(80, 80, 0)},
		{Vector(nan, 0, 0), Vector(nan, 10, 10)},
		{Vector(-100, -100, -500), Vector(500, 500, 500)},
		{Vector(40, 0, 0), Vector(41, 1, 1)},
	};
	// Which box is found first depends on the order. Running the list backwards as well makes
	// other boxes decide, and so catches an index that finds some hit but not the first one.
	for (int order = 0; order < 2; ++order)
	{
		CUtlVector<BoundingBox_t> boxes;
		for (const BoxCase_t& c : cases)
		{
			BoundingBox_t box;
			box.m_vMinBounds = c.m_vMins;
			box.m_vMaxBounds = c.m_vMaxs;
			boxes.AddToTail(box);
		}
		if (order == 1)
			std::reverse(boxes.begin(), boxes.end());
		// Without the NaN box, which touches every region, so that the later boxes decide too.
		for (int withNaN = 0; withNaN < 2; ++withNaN)
		{
			// Holds the boxes of this pass. Only the one case has a NaN in its minimum x, so this
			// test is enough to pick it out.
			CUtlVector<BoundingBox_t> used;
			for (const BoundingBox_t& box : boxes)
			{
				if (withNaN || !std::isnan(box.m_vMinBounds.x))
					used.AddToTail(box);
			}
			CChangedBoxIndex index;
			// The index is built over exactly the list that the scan walks below, so positions
			// from both mean the same box.
			index.Build(used.Base(), used.Count());
			for (size_t i = 0; i < overlays.size(); ++i)
			{
				IMapBoundsListener* watch = overlays[i]->GetBoundsWatch();
				ASSERT_NE(watch, nullptr);
				CUtlVector<MapBoundsRegion_t> regions;
				watch->GetWatchedRegions(&regions);
				ASSERT_EQ(regions.Count(), 1);
				BoundingBox_t bounds;
				// The watch bounds its regions, so the dispatch need not test it against every box.
				ASSERT_TRUE(watch->GetRegionBounds(regions[0], &bounds));
				CUtlVector<WatchedBoundsRecord_t> records;
				overlays[i]->GetWatchedBounds(&records);
				// The region's bounds must equal the watched box exactly. Bounds that were too
				// small would make the index pass over boxes that the scan still finds.
				EXPECT_EQ(bounds.m_vMinBounds, records[0].m_vMins);
				EXPECT_EQ(bounds.m_vMaxBounds, records[0].m_vMaxs);
				// The plain scan is the reference. The index may be faster but must give the same
				// position, including the answer when no box matches.
				EXPECT_EQ(index.FindFirst(watch, regions[0]),
					FindFirstChangedBoxByScan(watch, regions[0], used.Base(), used.Count()))
					<< "overlay " << i << ", order " << order << ", NaN box " << withNaN;
			}
		}
	}
}

TEST_F(StaticOverlayTest, ChangedBoundsDirtyOnlyTheOverlaysTheyTouch)
{
	std::vector<CMapStaticOverlay*> overlays;
	// Four overlays at x = 0, 100, 200 and 300, each 16 wide and far enough apart for one box to
	// reach a single overlay.
	for (int i = 0; i < 4; ++i)
	{
		CMapStaticOverlay* overlay = NewOverlay("decal");
		overlay->SetOrigin(Vector(float(i) * 100.0f, 0.0f, 50.0f));
		m_pDoc->AddObject(overlay, nullptr);
		overlay->SyncInstanceData();
		overlays.push_back(overlay);
	}
	// The overlays' own arrival is a change of bounds too: heard first, then the states start clean.
	CMapDoc::DispatchChangedBounds(m_pDoc.get());
	// Each state is set clean, so a dirty one after the second dispatch must come from the two
	// boxes recorded below.
	for (CMapStaticOverlay* overlay : overlays)
		overlay->GetOverlayInstanceData(0)->SetDirty(false);
	CUtlVector<WatchedBoundsRecord_t> second;
	overlays[1]->GetWatchedBounds(&second);
	ASSERT_EQ(second.Count(), 1);
	// One box meets the second overlay's watched box at its corner; another lies between the third and fourth.
	BoundingBox_t corner;
	// The new box starts where the watched box ends, so the two share a single point. Touching
	// counts as a change.
	corner.m_vMinBounds = second[0].m_vMaxs;
	corner.m_vMaxBounds = second[0].m_vMaxs + Vector(2, 2, 2);
	m_pDoc->RecordChangedBounds(corner);
	BoundingBox_t between;
	// From x = 250 to 260: past the third quad, which ends at 216, and short of the fourth, which
	// starts at 300.
	between.m_vMinBounds = Vector(250, 0, 0);
	between.m_vMaxBounds = Vector(260, 10, 10);
	m_pDoc->RecordChangedBounds(between);
	// Both boxes go out in one dispatch, and each overlay is judged on its own against them.
	CMapDoc::DispatchChangedBounds(m_pDoc.get());
	const bool expected[4] = {false, true, false, false};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(overlays[size_t(i)]->GetOverlayInstanceData(0)->IsDirty(), expected[i]) << "overlay " << i;
}

TEST_F(StaticOverlayTest, HidingOrShowingQueuesWithoutDirtyingStates)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	overlay->SyncInstanceData();
	overlay->GetOverlayInstanceData(0)->SetDirty(false);
	TakeQueued(overlay);
	// The overlay is visible already, so this changes nothing and must not queue it.
	overlay->SetVisible(true);
	EXPECT_FALSE(TakeQueued(overlay));
	// Hiding needs an update, but the projected pieces are still right. The state stays clean, so
	// showing the overlay again does not force a new projection.
	overlay->SetVisible(false);
	EXPECT_TRUE(TakeQueued(overlay));
	EXPECT_FALSE(overlay->GetOverlayInstanceData(0)->IsDirty());
}

TEST_F(StaticOverlayTest, HidingAnInstanceThatShowsTheOverlayQueuesItAndItsPathStateGoes)
{
	CMapNode* target = AddNode("target");
	CMapStaticOverlay* overlay = NewOverlay("decal");
	// The overlay lies inside the instance's target, so it is seen in its own place and once more
	// through the instance.
	m_pDoc->AddObject(overlay, target);
	CTestLocalInstance* instance = AddInstance("inst", target);
	overlay->SyncInstanceData();
	// The count is remembered instead of being assumed, and the checks below only rely on how it
	// changes.
	const int seen = overlay->GetOverlayInstanceDataCount();
	ASSERT_GE(seen, 1);
	TakeQueued(overlay);

	// The instance changes and the overlay does not, yet the overlay has to be queued: the paths
	// on which it is seen are different now.
	instance->SetVisible(false);
	EXPECT_TRUE(TakeQueued(overlay));
	EXPECT_TRUE(overlay->SyncInstanceData());
	EXPECT_EQ(overlay->GetOverlayInstanceDataCount(), seen - 1);

	// Showing the instance again has to bring back the number of states from before.
	instance->SetVisible(true);
	EXPECT_TRUE(TakeQueued(overlay));
	EXPECT_TRUE(overlay->SyncInstanceData());
	EXPECT_EQ(overlay->GetOverlayInstanceDataCount(), seen);
}

TEST_F(StaticOverlayTest, InstanceStatesKeepTheirOrderAsPathsComeAndGo)
{
	CMapNode* target = AddNode("target");
	CMapStaticOverlay* overlay = NewOverlay("decal");
	m_pDoc->AddObject(overlay, target);
	std::vector<CTestLocalInstance*> instances;
	for (const char* name : {"a", "b", "c", "d", "e"})
		instances.push_back(AddInstance(name, target));
	// Gives the last node of each state's path in the order of the states. The path without an
	// instance has no such node and shows as null.
	const auto innermost = [overlay]()
	{
		std::vector<const CMapNode*> out;
		for (int i = 0; i < overlay->GetOverlayInstanceDataCount(); ++i)
			out.push_back(overlay->GetOverlayInstanceData(i)->GetInstancePath().Tail());
		return out;
	};
	EXPECT_TRUE(overlay->SyncInstanceData());
	const std::vector<const CMapNode*> first = innermost();
	ASSERT_GE(first.size(), instances.size());
	// Each instance must stand for exactly one path; a count of 2 would mean that a path had been
	// given two states.
	for (CTestLocalInstance* instance : instances)
		EXPECT_EQ(std::count(first.begin(), first.end(), instance), 1) << instance->GetName();
	// Remembers the state objects themselves, so that the test can tell a state that moved from
	// one made anew.
	std::vector<CStaticOverlayInstanceData*> states;
	for (int i = 0; i < overlay->GetOverlayInstanceDataCount(); ++i)
		states.push_back(overlay->GetOverlayInstanceData(i));

	// A path that goes frees its place to the last state; the others keep theirs, and their states too.
	const size_t gone = 1;
	// The path list hands out const nodes, but the instance must be hidden here. The check that
	// follows makes sure that this place holds an instance and not the direct path.
	auto* hidden = static_cast<CTestLocalInstance*>(const_cast<CMapNode*>(first[gone]));
	ASSERT_NE(hidden, nullptr);
	hidden->SetVisible(false);
	EXPECT_TRUE(overlay->SyncInstanceData());
	// Works out the expected order by hand: the last entry moves into the gap and the list gets
	// one shorter. From [0, a, b, c], hiding a gives [0, c, b].
	std::vector<const CMapNode*> expected = first;
	expected[gone] = expected.back();
	expected.pop_back();
	EXPECT_EQ(innermost(), expected);
	// The state object moves together with its path instead of being rebuilt, so its projection
	// need not be redone. The first state is not touched at all.
	EXPECT_EQ(overlay->GetOverlayInstanceData(int(gone)), states.back());
	EXPECT_EQ(overlay->GetOverlayInstanceData(0), states[0]);
	EXPECT_FALSE(overlay->SyncInstanceData());
	EXPECT_EQ(innermost(), expected);

	// A path that comes back, and a new one, are added at the end in the order the paths are listed.
	hidden->SetVisible(true);
	// One path returns and one is new. Both go through the same sync, so they compete for the
	// places at the end.
	CTestLocalInstance* added = AddInstance("f", target);
	EXPECT_TRUE(overlay->SyncInstanceData());
	const std::vector<const CMapNode*> after = innermost();
	ASSERT_EQ(after.size(), expected.size() + 2);
	// The entries from before keep their order at the front. For the last two places the test asks
	// that each newcomer is there once and leaves open which comes first.
	EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin()));
	EXPECT_EQ(std::count(after.end() - 2, after.end(), hidden), 1);
	EXPECT_EQ(std::count(after.end() - 2, after.end(), added), 1);
	// The state of an added path has no projection yet, so it must start out dirty.
	EXPECT_TRUE(overlay->GetOverlayInstanceData(int(after.size()) - 1)->IsDirty());
	EXPECT_FALSE(overlay->SyncInstanceData());
}

TEST_F(StaticOverlayTest, FindingAStateByPathGivesWhatAWalkOfTheStatesGivesAsPathsComeAndGo)
{
	// The overlay is seen directly (the empty path), through instances of its target and through instances of a
	// group holding one of those (paths of two).
	CMapNode* target = AddNode("target");
	CMapStaticOverlay* overlay = NewOverlay("decal");
	m_pDoc->AddObject(overlay, target);
	CMapNode* group = AddNode("group");
	std::vector<CTestLocalInstance*> instances;
	for (const char* name : {"a", "b", "c"})
		instances.push_back(AddInstance(name, target));
	// This instance stands inside the group, so the instances of the group made next show the
	// overlay through two levels.
	instances.push_back(AddInstance("inner", target, group));
	for (const char* name : {"x", "y"})
		instances.push_back(AddInstance(name, group));

	// The slow but plain answer: compare the path with each state in turn. The look-up under test
	// has to agree with it, null included.
	const auto walk = [overlay](const CMapInstancePath& path) -> CStaticOverlayInstanceData*
	{
		for (int i = 0; i < overlay->GetOverlayInstanceDataCount(); ++i)
		{
			if (overlay->GetOverlayInstanceData(i)->GetInstancePath() == path)
				return overlay->GetOverlayInstanceData(i);
		}
		return nullptr;
	};
	// Every path ever seen stays asked for, so that paths that went are asked too; the empty path always is.
	std::vector<CMapInstancePath> asked(1);
	// One change of the scene. A step can change an instance's visibility, add an instance, or do
	// neither.
	struct Step_t
	{
		const char* m_pszName;
		int m_nInstance;     // the instance whose visibility changes, -1 for none
		bool m_bVisible;
		const char* m_pszAdd; // a new instance of the target, or null
	};
	// The numbers are positions in the list of instances: 0 to 2 are a, b and c, 3 is the inner
	// one, 4 and 5 are x and y. Later additions go to the end, so these positions stay valid.
	const Step_t steps[] = {
		{"first sync", -1, true, nullptr},
		{"an instance hidden", 1, false, nullptr},
		{"a nested place hidden", 4, false, nullptr},
		{"an instance added", -1, true, "d"},
		{"the hidden instance shown", 1, true, nullptr},
		{"the group's inner instance hidden", 3, false, nullptr},
		{"the nested places back", 3, true, nullptr},
		{"another added", -1, true, "e"},
		{"the first instance hidden", 0, false, nullptr},
	};
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(step.m_pszName);
		if (step.m_nInstance >= 0)
			instances[size_t(step.m_nInstance)]->SetVisible(step.m_bVisible);
		if (step.m_pszAdd)
			instances.push_back(AddInstance(step.m_pszAdd, target));
		overlay->SyncInstanceData();
		CUtlVector<CMapInstancePath> paths;
		// The document's own list of paths after the step tells which of the remembered paths
		// should have a state now.
		CMapNode::GetInstancePaths(overlay, &paths, 2);
		ASSERT_GE(paths.Count(), 3);
		for (const CMapInstancePath& path : paths)
		{
			if (std::find(asked.begin(), asked.end(), path) == asked.end())
				asked.push_back(path);
		}
		int found = 0;
		for (const CMapInstancePath& path : asked)
		{
			// A path that went must give null. An entry left behind in the look-up, pointing to a
			// removed or moved state, would show up here.
			const bool shown = std::find(paths.begin(), paths.end(), path) != paths.end();
			// Each path twice: the look-up changes nothing.
			for (int repeat = 0; repeat < 2; ++repeat)
			{
				CStaticOverlayInstanceData* data = overlay->FindOverlayInstanceData(path);
				EXPECT_EQ(data, walk(path)) << "a path of " << path.Count() << " entries, tail "
											<< (path.Tail() ? path.Tail()->GetName() : "none");
				EXPECT_EQ(data != nullptr, shown);
				found += data ? 1 : 0;
			}
		}
		// Each path is asked twice, so three states give 6 hits. A state that could not be reached
		// by any known path would make this sum too small.
		EXPECT_EQ(found, 2 * overlay->GetOverlayInstanceDataCount());
	}
	// With every state gone nothing is found, the empty path included.
	target->SetVisible(false);
	// Hiding the target takes away all ways of seeing the overlay at once, the direct one as well.
	overlay->SyncInstanceData();
	for (const CMapInstancePath& path : asked)
		EXPECT_EQ(overlay->FindOverlayInstanceData(path), walk(path));
}

// --- Attributes --------------------------------------------------------------------------------------------------

TEST_F(StaticOverlayTest, OverlayAttributesFollowTheMeshAttributesInTheirOrder)
{
	CMapStaticOverlay* overlay = NewOverlay("decal");
	CUtlVector<IBaseToolAttr*> meshAttributes, attributes;
	// The qualified call stops at the mesh class, which gives the list as it is before the overlay
	// adds its own entries.
	static_cast<CMapMesh*>(overlay)->CMapMesh::GetAttributeTable(&meshAttributes);
	overlay->GetAttributeTable(&attributes);
	// The overlay's nine attributes follow the inherited ones. The inherited part is cut off by
	// its count, so changes to the mesh's attributes do not disturb this test.
	ASSERT_EQ(attributes.Count(), meshAttributes.Count() + 9);
	std::vector<std::string> names = OverlayAttributeNames(attributes);
	names.erase(names.begin(), names.begin() + meshAttributes.Count());
	EXPECT_EQ(names, std::vector<std::string>({"renderOrder", "disabledInLowQuality", "lightingOriginName",
						 "useBaseNormals", "projectionFar", "MaterialAdjustmentParamsStruct", "projectOnBackFaces",
						 "backFacingAngle", "projectionMode"}));
	// The first entry after the inherited ones is the overlay's own, so its owner and help id must
	// name the overlay class and not the mesh.
	IBaseToolAttr* own = attributes[meshAttributes.Count()];
	EXPECT_STREQ(own->GetOwnerClassName(), "CMapStaticOverlay");
	EXPECT_STREQ(own->GetHelpContextName(), "dravik_embedded_properties");
	EXPECT_STREQ(own->GetHelpId(), "EmbeddedProperty.CMapStaticOverlay.renderOrder");
}

TEST_F(StaticOverlayTest, AttributeEditsReachTheSetters)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	HToolAttrTableInstance instance = overlay->GetToolAttrTableInstance();
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszText;
	};
	// Three of the texts lie outside the limits: -2 must become 0, 500 must become 180 and -9 must
	// become 0. That shows the edits pass through the clamping setters. The mode is given by its
	// label.
	const Case_t cases[] = {{"projectionFar", "-2"}, {"backFacingAngle", "500"}, {"renderOrder", "-9"},
		{"projectionMode", "Target Objects"}};
	for (const Case_t& c : cases)
	{
		IBaseToolAttr* attribute = instance.m_pTable->FindAttribute(instance, c.m_pszName);
		ASSERT_NE(attribute, nullptr) << c.m_pszName;
		ASSERT_NE(attribute->AsValue(), nullptr) << c.m_pszName;
		// The result of the call is not checked here; the values read back below decide.
		attribute->AsValue()->SetValueFromString(instance, c.m_pszText, 0);
	}
	EXPECT_EQ(overlay->GetProjectionFar(), 0.0f);
	EXPECT_EQ(overlay->GetBackFacingAngle(), 180.0f);
	EXPECT_EQ(overlay->GetRenderOrder(), 0);
	EXPECT_EQ(overlay->GetProjectionMode(), STATIC_OVERLAY_PROJECT_TARGETS);

	// The angle is editable only while back faces are not projected onto.
	IBaseToolAttr* angle = instance.m_pTable->FindAttribute(instance, "backFacingAngle");
	EXPECT_TRUE(angle->IsWritable(instance));
	// With back faces included, the angle no longer decides anything, so the panel locks it. The
	// check asks at each call and follows the setting at once.
	overlay->SetProjectOnBackFaces(true);
	EXPECT_FALSE(angle->IsWritable(instance));
}

TEST_F(StaticOverlayTest, AdjustmentRecordIsHiddenWithoutASupportingMaterial)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	HToolAttrTableInstance instance = overlay->GetToolAttrTableInstance();
	IBaseToolAttr* adjust = instance.m_pTable->FindAttribute(instance, "MaterialAdjustmentParamsStruct");
	ASSERT_NE(adjust, nullptr);
	// The attribute can be found although it is hidden: being hidden depends on the overlay's
	// material, not on whether the record exists.
	EXPECT_TRUE(adjust->IsHiddenByDefault(instance));
}

TEST_F(StaticOverlayTest, AdjustmentValuesEditThroughTheEmbeddedRecord)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	HToolAttrTableInstance instance = overlay->GetToolAttrTableInstance();
	IBaseToolAttr* adjust = instance.m_pTable->FindAttribute(instance, "MaterialAdjustmentParamsStruct");
	ASSERT_NE(adjust, nullptr);
	// The record has a table of its own. Its instance is derived from the overlay's and must be
	// used for the look-up of the values inside.
	const HToolAttrTableInstance record = adjust->GetSubTableInstance(instance);
	ASSERT_TRUE(record.IsValid());
	IBaseToolAttr* alpha = record.m_pTable->FindAttribute(record, "ColorAlpha");
	ASSERT_NE(alpha, nullptr);
	// Stored as given: the range 0 to 1 is the editor's.
	alpha->AsValue()->SetValueFromString(record, "1.5", 0);
	EXPECT_EQ(overlay->GetMaterialAdjust().GetColorAlpha(), 1.5f);
	// The edit went to the embedded record, and the overlay is queued all the same, through the
	// record's link to its owner.
	EXPECT_TRUE(TakeQueued(overlay));
}

TEST_F(StaticOverlayTest, MaterialAttributeMatchesTheNumberOfMaterials)
{
	struct Case_t
	{
		int m_nMaterials;
		const char* m_pszFirst;
	};
	// Without materials there is nothing to show, with one a single field appears, and from two on
	// the list takes its place.
	const Case_t cases[] = {{0, nullptr}, {1, "Material"}, {2, "Materials"}};
	for (const Case_t& c : cases)
	{
		CMapStaticOverlay* overlay = NewOverlay("decal", nullptr);
		for (int i = 0; i < c.m_nMaterials; ++i)
			overlay->GetMesh().FindOrAddMaterial(i == 0 ? "materials/a.zmat" : "materials/b.zmat");
		CUtlVector<IBaseToolAttr*> attributes, nodeAttributes;
		const HToolAttrTableInstance instance = overlay->GetToolAttrTableInstance();
		overlay->GetAttributes(instance, &attributes);
		overlay->GetToolAttributes(instance, &nodeAttributes);
		// GetToolAttributes gives the node's attributes without the material entry, so the two
		// counts differ by one exactly when the mesh has a material.
		ASSERT_EQ(attributes.Count(), nodeAttributes.Count() + (c.m_pszFirst ? 1 : 0)) << c.m_nMaterials;
		if (c.m_pszFirst)
		{
			// The material entry comes before all the others.
			EXPECT_STREQ(attributes[0]->GetName(), c.m_pszFirst);
		}
	}
}

TEST_F(StaticOverlayTest, MaterialAttributesReadAndReplaceTheMeshMaterials)
{
	CMapStaticOverlay* overlay = NewOverlay("decal", nullptr);
	overlay->GetMesh().FindOrAddMaterial("materials/a.zmat");
	overlay->GetMesh().FindOrAddMaterial("materials/b.zmat");
	const HToolAttrTableInstance instance = overlay->GetToolAttrTableInstance();
	// This attribute object is shared and holds no overlay of its own. Each call gets the instance
	// and reads the materials from there.
	CMaterialListVirtualAttribute& list = GetOverlayMaterialListAttribute();
	EXPECT_EQ(list.GetValueKind(), TOOLATTR_VALUE_ARRAY);
	EXPECT_EQ(list.GetCount(instance), 2);

	CMaterialVirtualAttribute* second = list.GetElement(1);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->GetMaterialIndex(), 1);
	EXPECT_EQ(second->GetValueKind(), TOOLATTR_VALUE_STRING);
	EXPECT_STREQ(second->GetEditorParam(), "zmat, *filterProcedural:overlay=1");
	CUtlString name;
	second->GetValueAsString(instance, &name);
	EXPECT_STREQ(name.Get(), "materials/b.zmat");
	// The name is replaced in its place, so faces that refer to material 1 now use the new one,
	// and material 0 is left alone.
	EXPECT_TRUE(second->SetValueFromString(instance, "materials/c.zmat", 0));
	EXPECT_STREQ(overlay->GetMesh().GetMaterialName(1), "materials/c.zmat");
	EXPECT_STREQ(overlay->GetMesh().GetMaterialName(0), "materials/a.zmat");

	// Element 5 exists as an attribute, but the mesh has no material 5: nothing changes.
	CMaterialVirtualAttribute* sixth = list.GetElement(5);
	ASSERT_NE(sixth, nullptr);
	EXPECT_EQ(sixth->GetMaterialIndex(), 5);
	// Elements can be asked for in any order: asking for 3 after 5 still gives the one with index
	// 3.
	EXPECT_EQ(list.GetElement(3)->GetMaterialIndex(), 3);
	// The result is true even though the index is past the end: the instance is an overlay, and
	// the call counts as handled. The material count below shows that nothing was added.
	EXPECT_TRUE(sixth->AssignMaterialToOverlay(instance, "materials/d.zmat", 0));
	EXPECT_EQ(overlay->GetMesh().GetMaterialCount(), 2);
	EXPECT_STREQ(overlay->GetMesh().GetMaterialName(1), "materials/c.zmat");

	// An instance that is not a map node: false, and the text is left as it was.
	CMapDocMaterialAdjustStruct record;
	// An instance put together by hand for a bare adjustment record. Type name, token, object and
	// table all describe the record, so the material attributes can tell that no map node is
	// behind it.
	HToolAttrTableInstance other;
	other.m_pszTypeName = CMapDocMaterialAdjustStruct::ToolAttrTypeName();
	other.m_nTypeToken = ToolAttrTypeToken(other.m_pszTypeName);
	other.m_pObject = &record;
	other.m_pTable = record.GetClassToolAttrTable();
	EXPECT_FALSE(GetOverlayMaterialAttribute().AssignMaterialToOverlay(other, "materials/e.zmat", 0));
	CUtlString untouched("kept");
	GetOverlayMaterialAttribute().GetMaterialName(other, &untouched);
	EXPECT_STREQ(untouched.Get(), "kept");
	// For such an instance the list is simply empty.
	EXPECT_EQ(list.GetCount(other), 0);
}

TEST_F(StaticOverlayTest, CopyingTheAdjustmentRecordTakesAllValuesAndReprojectsTheReceiver)
{
	CMapStaticOverlay* from = AddOverlay("from");
	CMapStaticOverlay* to = AddOverlay("to");
	from->GetMaterialAdjustForModify().SetColorContrast(0.1f);
	from->GetMaterialAdjustForModify().SetRoughnessMetalnessOverride(true);
	from->GetMaterialAdjustForModify().SetNormalBlendOverride(false);
	TakeQueued(from);
	// Makes sure that the two records differ beforehand; if they were equal, the comparison after
	// the copy would prove nothing.
	ASSERT_NE(from->GetMaterialAdjust().Pack(), to->GetMaterialAdjust().Pack());

	const HToolAttrTableInstance source = from->GetToolAttrTableInstance();
	IBaseToolAttr* adjust = source.m_pTable->FindAttribute(source, "MaterialAdjustmentParamsStruct");
	ASSERT_NE(adjust, nullptr);
	// The attribute comes from the source's table but works on both instances, reading from the
	// first and writing to the second.
	EXPECT_TRUE(adjust->CopyValue(source, to->GetToolAttrTableInstance()));
	EXPECT_EQ(to->GetMaterialAdjust().Pack(), from->GetMaterialAdjust().Pack());
	// The values travel and the owners stay, so each record still re-projects the overlay it
	// belongs to.
	EXPECT_EQ(to->GetMaterialAdjust().GetOwner(), to);
	EXPECT_EQ(from->GetMaterialAdjust().GetOwner(), from);
	CUtlVector<CMapNode*> queued;
	m_pDoc->TakeDirtyProceduralObjects(3, &queued);
	// The receiver must be in the queue and the source must not: reading a record is no reason to
	// project its overlay again.
	EXPECT_GE(queued.Find(to), 0);
	EXPECT_LT(queued.Find(from), 0);
	for (CMapNode* n : queued)
		n->SetProceduralState(0);
}
