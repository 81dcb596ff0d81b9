// The detail-prop manager: materials naming types by layer, triangles grouped by material, one model request per
// update, objects placed, moved, removed and exported, and the reload notices.
#include "detailproptestsupport.h"

#include <toolutils2/detailprops/detailpropinstancesets.h>
#include <toolutils2/detailprops/surfacepoints.h>

#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

using namespace detailproptest;

namespace
{
const CDetailPropType* Type(const CDetailPropManager& manager, const char* name)
{
	return manager.GetTypes().FindRecordByName(name);
}

// The group of a material, or null: groups come in the slot order of a map keyed by the handles, so tests find
// them by material.
const DetailPropGeometryGroup_t* GroupOf(const CUtlVector<DetailPropGeometryGroup_t>& groups, ResourceHandle_t material)
{
	for (const DetailPropGeometryGroup_t& group : groups)
		if (group.m_hMaterial == material)
			return &group;
	return nullptr;
}
} // namespace

TEST_F(DetailPropManagerTest, MaterialLayersNameTypesInAnyLetterCaseOncePerLayer)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	ASSERT_NE(Type(manager, "grass"), nullptr);
	struct Case_t
	{
		const char* m_pszMaterial; // null: no material
		std::vector<std::pair<const char*, int32>> m_Types;
		bool m_bHasDetailProps;
	};
	const Case_t cases[] = {
		// "grass" in layer 0, "Grass" in layer 2: the same type twice.
		{"meadow.zmat", {{"grass", 0}, {"grass", 2}}, true},
		// "rocks" in layer 1; layer 3 holds an empty text, which names nothing.
		{"scree.zmat", {{"rocks", 1}}, true},
		// "Moss" in layer 0, "heather" in layer 1, "thistle" (not in the type file) in layer 2, "grass" in layer 3.
		{"mossy.zmat", {{"moss", 0}, {"heather", 1}, {"grass", 3}}, true},
		{"plain.zmat", {}, false},
		{nullptr, {}, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszMaterial ? c.m_pszMaterial : "null");
		const ResourceHandle_t material = c.m_pszMaterial ? Material(c.m_pszMaterial) : nullptr;
		CUtlVector<DetailPropTypeLayer_t> types;
		manager.GetMaterialDetailPropTypes(material, types);
		ASSERT_EQ(types.Count(), int(c.m_Types.size()));
		for (int i = 0; i < types.Count(); ++i)
		{
			EXPECT_EQ(types[i].m_pType, Type(manager, c.m_Types[i].first)) << i;
			EXPECT_EQ(types[i].m_nLayer, c.m_Types[i].second) << i;
		}
		EXPECT_EQ(MaterialHasDetailProps(material), c.m_bHasDetailProps);
	}
}

TEST_F(DetailPropManagerTest, TrianglesAreGroupedByMaterialAndKeepTheirOrder)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	const TestMesh_t mesh = FixtureMesh();
	CUtlVector<DetailPropGeometryGroup_t> groups;
	manager.GroupGeometryByMaterial(mesh.m_Materials, mesh.m_Corners, mesh.m_Attributes, groups);
	// The plain material names nothing and gets no group.
	ASSERT_EQ(groups.Count(), 2);
	const struct
	{
		const char* m_pszMaterial;
		int m_Triangles[2]; // the mesh's triangles, in group order
		int32 m_nTypes;
	} cases[] = {{"meadow.zmat", {0, 3}, 2}, {"scree.zmat", {1, 4}, 1}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszMaterial);
		const DetailPropGeometryGroup_t* group = GroupOf(groups, Material(c.m_pszMaterial));
		ASSERT_NE(group, nullptr);
		EXPECT_EQ(group->m_Types.Count(), c.m_nTypes);
		ASSERT_EQ(group->m_Positions.Count(), 6);
		ASSERT_EQ(group->m_CornerAttributes.Count(), 6);
		for (int t = 0; t < 2; ++t)
			for (int corner = 0; corner < 3; ++corner)
			{
				const int from = 3 * c.m_Triangles[t] + corner;
				EXPECT_EQ(group->m_Positions[3 * t + corner], mesh.m_Corners[from]) << t << " " << corner;
				EXPECT_EQ(std::memcmp(&group->m_CornerAttributes[3 * t + corner], &mesh.m_Attributes[from],
							  sizeof(DetailPropCornerAttributes_t)),
					0);
			}
	}

	// Lists shorter than three per triangle bound the triangles read.
	CUtlVector<Vector> shortCorners;
	shortCorners.AddMultipleToTail(7, mesh.m_Corners.Base());
	manager.GroupGeometryByMaterial(mesh.m_Materials, shortCorners, mesh.m_Attributes, groups);
	ASSERT_EQ(groups.Count(), 2);
	EXPECT_EQ(GroupOf(groups, Material("meadow.zmat"))->m_Positions.Count(), 3);
	EXPECT_EQ(GroupOf(groups, Material("scree.zmat"))->m_Positions.Count(), 3);
}

TEST_F(DetailPropManagerTest, TheFixtureMeshPlacesTheExpectedInstancesOnOneThreadAndOnThePool)
{
	const std::string expected = Fixture("detailprops/fixture_mesh_seed7.txt");
	CThreadPoolHolder inlinePool(0);
	CThreadPoolHolder workers(4);
	const matrix3x4_t transform = QuarterTurnThenMove(Vector(100, 0, 0));
	for (IThreadPool* pool : {inlinePool.m_pPool, workers.m_pPool})
	{
		SCOPED_TRACE(pool->NumThreads());
		CDetailPropManager manager(m_pWorld.get(), nullptr);
		manager.SetThreadPool(pool);
		Update(manager, Key({4}), 7, transform, FixtureMesh());
		ASSERT_EQ(manager.GetObjectCount(), 1);
		const CDetailPropObject* object = manager.FindObject(Key({4}));
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(DumpPointLists(object->m_PointLists), expected);
		EXPECT_EQ(std::memcmp(&object->m_Transform, &transform, sizeof(matrix3x4_t)), 0);
		// One handle per point list, empty where no resource holds the model (or it has no name).
		ASSERT_EQ(object->m_ModelHandles.Count(), object->m_PointLists.Count());
		for (int i = 0; i < object->m_PointLists.Count(); ++i)
			EXPECT_EQ(object->m_ModelHandles[i].Get(), m_Models.Get(object->m_PointLists[i].m_ModelName.Get())) << i;
		// The group materials are held.
		ASSERT_EQ(object->m_Materials.Count(), 2);
	}
}

TEST_F(DetailPropManagerTest, ASurfaceLeftWithoutPropsIsNamedByItsMaterialAndObject)
{
	// In a mod of thousands of meshes a warning that names neither tells the author nothing.
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	const TestMesh_t mesh = FixtureMesh();
	CUtlVector<DetailPropGeometryGroup_t> groups;
	manager.GroupGeometryByMaterial(mesh.m_Materials, mesh.m_Corners, mesh.m_Attributes, groups);
	ASSERT_EQ(groups.Count(), 2);
	CThreadPoolHolder pool(0);
	{
		// Past the object's instance limit: both surfaces place instances, neither fits under a limit of none.
		CDetailPropObject object;
		object.m_Key = Key({4, 9});
		testsupport::CLogCapture log;
		object.ComputePoints(7, nullptr, groups, pool.m_pPool, 0);
		for (const char* material : {"meadow.zmat", "scree.zmat"})
		{
			SCOPED_TRACE(material);
			const std::string name = GetResourceHandleName(Material(material));
			ASSERT_NE(name.find(material), std::string::npos) << name;
			EXPECT_TRUE(log.Has(("Detail props of material \"" + name + "\" on the object at node path 4/9 would take "
								 "it past 0 instances; that surface gets none\n")
									.c_str()))
				<< log.All();
		}
	}
	{
		// Past the placement points of one surface: the meadow's triangles made 100,000 times wider each way.
		DetailPropGeometryGroup_t* meadow = nullptr;
		for (DetailPropGeometryGroup_t& group : groups)
			if (group.m_hMaterial == Material("meadow.zmat"))
				meadow = &group;
		ASSERT_NE(meadow, nullptr);
		for (Vector& position : meadow->m_Positions)
			position *= 100000.0f;
		CUtlVector<DetailPropModelPoints_t> lists;
		testsupport::CLogCapture log;
		ComputeDetailPropsForSurface(7, nullptr, nullptr, *meadow, lists, pool.m_pPool);
		const std::string name = GetResourceHandleName(Material("meadow.zmat"));
		ASSERT_NE(name.find("meadow.zmat"), std::string::npos) << name;
		EXPECT_TRUE(log.Has(("Detail prop type \"grass\" takes a surface of material \"" + name +
							 "\" past 16777216 placement points; the surface gets no detail props\n")
								.c_str()))
			<< log.All();
	}
}

TEST_F(DetailPropManagerTest, OneRequestLoadsEachModelOfAnUpdateOnce)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	// Meadow names grass (tuft, flower); mossy names moss (the tuft twice, once in other letter case), heather (the
	// pebble twice) and grass again.
	TestMesh_t mesh = FixtureMesh();
	const DetailPropCornerAttributes_t corner = Corner(1.0f, 1.0f, 1.0f);
	mesh.AddTriangle(Material("mossy.zmat"), {Vector(0, 0, 10), Vector(10, 0, 10), Vector(0, 10, 10)},
		{corner, corner, corner});
	CUtlVector<DetailPropGeometryGroup_t> groups;
	manager.GroupGeometryByMaterial(mesh.m_Materials, mesh.m_Corners, mesh.m_Attributes, groups);
	ASSERT_EQ(groups.Count(), 3);
	CDetailPropModelRequest request;
	manager.LoadDetailPropModels(groups, request);
	std::vector<std::string> paths;
	for (const CUtlString& path : request.GetPaths())
		paths.push_back(path.Get());
	std::sort(paths.begin(), paths.end());
	// The empty model of rocks is not asked for; the missing one is.
	EXPECT_EQ(paths, (std::vector<std::string>{"models/detail/grass_flower.zmdl", "models/detail/grass_tuft.zmdl",
						 "models/detail/missing.zmdl", "models/detail/pebble.zmdl"}));
	EXPECT_EQ(m_Models.m_nScopes, 1);
	std::vector<std::string> loads = m_Models.m_Loads;
	std::sort(loads.begin(), loads.end());
	EXPECT_EQ(loads, (std::vector<std::string>{"DetailProps:LoadModels: models/detail/grass_flower.zmdl",
						 "DetailProps:LoadModels: models/detail/grass_tuft.zmdl",
						 "DetailProps:LoadModels: models/detail/missing.zmdl",
						 "DetailProps:LoadModels: models/detail/pebble.zmdl"}));
	// The request holds the models it found until it is released.
	EXPECT_EQ(m_Models.Get("models/detail/pebble.zmdl")->m_nRefs, 1);
	request.Release();
	EXPECT_EQ(m_Models.Get("models/detail/pebble.zmdl")->m_nRefs, 0);

	// Through an update: one request, and afterwards only the object's point lists hold the models.
	m_Models.m_nScopes = 0;
	Update(manager, Key({2}), 7, Translation(Vector(0, 0, 0)), mesh);
	EXPECT_EQ(m_Models.m_nScopes, 1);
	const CDetailPropObject* object = manager.FindObject(Key({2}));
	ASSERT_NE(object, nullptr);
	for (const char* model : {"models/detail/grass_tuft.zmdl", "models/detail/pebble.zmdl"})
	{
		int32 lists = 0;
		for (const CToolStrongHandle& handle : object->m_ModelHandles)
			lists += handle.Get() == m_Models.Get(model);
		EXPECT_GT(lists, 1) << model;
		EXPECT_EQ(m_Models.Get(model)->m_nRefs, lists) << model;
	}
}

TEST_F(DetailPropManagerTest, TheExportMergesObjectsInWorldSpaceAndATransformOnlyUpdatePlacesNothingAnew)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	Update(manager, Key({4}), 7, QuarterTurnThenMove(Vector(100, 0, 0)), FixtureMesh());
	Update(manager, Key({9, 4}), 7, Translation(Vector(0, 0, 50)), FixtureMesh());
	CUtlVector<DetailPropModelPoints_t> exported;
	exported.AddToTail(); // emptied first
	exported[0].m_Instances.AddToTail();
	manager.CollectDetailProps(exported);
	// Both objects' lists of one model entry in one entry; the missing model's too, the empty model's not.
	EXPECT_EQ(DumpPointLists(exported), Fixture("detailprops/fixture_mesh_export.txt"));

	const std::string placed = DumpPointLists(manager.FindObject(Key({4}))->m_PointLists);
	const int32 scopes = m_Models.m_nScopes;
	Draw();
	ASSERT_FALSE(IsDrawingDirty(manager));
	manager.UpdateObjectTransform(Key({4}), Translation(Vector(0, 0, 50)));
	EXPECT_TRUE(IsDrawingDirty(manager));
	EXPECT_EQ(m_Models.m_nScopes, scopes);
	EXPECT_EQ(DumpPointLists(manager.FindObject(Key({4}))->m_PointLists), placed);
	// Now both objects stand at the same place: each entry holds the same instances twice.
	manager.CollectDetailProps(exported);
	ASSERT_EQ(exported.Count(), 4);
	for (const DetailPropModelPoints_t& entry : exported)
	{
		SCOPED_TRACE(entry.m_ModelName.Get());
		const int32 half = entry.m_Instances.Count() / 2;
		ASSERT_GT(half, 0);
		ASSERT_EQ(entry.m_Instances.Count(), 2 * half);
		for (int32 i = 0; i < half; ++i)
			EXPECT_EQ(DumpInstance(entry.m_Instances[i]), DumpInstance(entry.m_Instances[half + i])) << i;
		EXPECT_EQ(entry.m_Instances[0].m_vOrigin.z >= 49.5f, true);
	}
}

TEST_F(DetailPropManagerTest, InstanceRotationsAreTakenIntoTheObjectsHemisphere)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	const DetailPropCornerAttributes_t corner = Corner(0.0f, 1.0f, 0.0f);
	TestMesh_t mesh;
	// Heather on 36 x 40 (ten square feet): five pebbles upright, five turned three quarters about z, which the
	// placement gives as (0, 0, -0.7071, 0.7071).
	mesh.AddTriangle(Material("mossy.zmat"), {Vector(0, 0, 0), Vector(36, 0, 0), Vector(36, 40, 0)},
		{corner, corner, corner});
	mesh.AddTriangle(Material("mossy.zmat"), {Vector(0, 0, 0), Vector(36, 40, 0), Vector(0, 40, 0)},
		{corner, corner, corner});
	// The object turned by 135 degrees about z: g = (0, 0, 0.9239, 0.3827). The turned pebbles lie in the other
	// hemisphere (g . q = -0.3827), so they enter as -q and come out as g x -q = (0, 0, -0.3827, -0.9239), a turn
	// by 45 degrees with w below 0; the upright ones come out as g.
	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	transform[0][0] = transform[1][1] = -0.70710677f;
	transform[0][1] = -0.70710677f;
	transform[1][0] = 0.70710677f;
	Update(manager, Key({3}), 11, transform, mesh);
	const CDetailPropObject* object = manager.FindObject(Key({3}));
	ASSERT_NE(object, nullptr);
	int32 upright = 0, turned = 0;
	for (const DetailPropModelPoints_t& list : object->m_PointLists)
		for (const DetailPropInstance_t& instance : list.m_Instances)
		{
			ASSERT_EQ(list.m_ModelName, "models/detail/pebble.zmdl");
			(instance.m_Rotation[2] < 0.0f ? turned : upright) += 1;
		}
	EXPECT_EQ(upright, 5);
	EXPECT_EQ(turned, 5);

	CUtlVector<DetailPropModelPoints_t> exported;
	manager.CollectDetailProps(exported);
	ASSERT_EQ(exported.Count(), 1);
	int32 exportedTurned = 0;
	for (const DetailPropInstance_t& instance : exported[0].m_Instances)
	{
		const bool wasTurned = instance.m_Rotation[3] < 0.0f;
		exportedTurned += wasTurned;
		EXPECT_NEAR(instance.m_Rotation[2], wasTurned ? -0.38268343f : 0.92387953f, 1e-6f);
		EXPECT_NEAR(instance.m_Rotation[3], wasTurned ? -0.92387953f : 0.38268343f, 1e-6f);
	}
	EXPECT_EQ(exportedTurned, 5);

	// The drawing packs the same rotations: the turned ones with bit 31 set.
	CUtlVector<DetailPropModelInstanceSet_t> sets;
	CUtlVector<DetailPropModelInstanceSetKey_t> keys;
	manager.BuildModelInstanceSets(sets, keys);
	ASSERT_EQ(sets.Count(), 1);
	const uint32 packedUpright = PackDetailPropRotation(Quaternion(0.0f, 0.0f, 0.92387953f, 0.38268343f));
	const uint32 packedTurned = PackDetailPropRotation(Quaternion(0.0f, 0.0f, -0.38268343f, -0.92387953f));
	ASSERT_NE(packedTurned & 0x80000000u, 0u);
	int32 setTurned = 0;
	for (uint32 rotation : sets[0].m_Rotations)
	{
		EXPECT_TRUE(rotation == packedUpright || rotation == packedTurned) << std::hex << rotation;
		setTurned += rotation == packedTurned;
	}
	EXPECT_EQ(setTurned, 5);
}

TEST_F(DetailPropManagerTest, UnknownKeysAndMeshesWithoutTypesChangeNothing)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	TestMesh_t plain;
	const DetailPropCornerAttributes_t corner = Corner(1.0f, 1.0f, 1.0f);
	plain.AddTriangle(Material("plain.zmat"), {Vector(0, 0, 0), Vector(100, 0, 0), Vector(0, 100, 0)},
		{corner, corner, corner});
	plain.AddTriangle(nullptr, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(0, 100, 0)}, {corner, corner, corner});

	struct Step_t
	{
		const char* m_pszName;
		void (*m_pfnRun)(DetailPropManagerTest&, CDetailPropManager&, const TestMesh_t&);
		int32 m_nObjects;
		bool m_bMarksDrawing;
	};
	const Step_t steps[] = {
		{"a mesh without types for a new key", [](DetailPropManagerTest& t, CDetailPropManager& m, const TestMesh_t& p) {
			 t.Update(m, Key({1}), 7, Translation(Vector(0, 0, 0)), p);
		 },
			0, false},
		{"a key that is not there is not moved",
			[](DetailPropManagerTest&, CDetailPropManager& m, const TestMesh_t&) {
				m.UpdateObjectTransform(Key({1}), Translation(Vector(1, 0, 0)));
			},
			0, false},
		{"nor removed", [](DetailPropManagerTest&, CDetailPropManager& m, const TestMesh_t&) { m.RemoveObject(Key({1})); },
			0, false},
		{"the fixture mesh places", [](DetailPropManagerTest& t, CDetailPropManager& m, const TestMesh_t&) {
			 t.Update(m, Key({1}), 7, Translation(Vector(0, 0, 0)), t.FixtureMesh());
		 },
			1, true},
		{"another key is still not there",
			[](DetailPropManagerTest&, CDetailPropManager& m, const TestMesh_t&) {
				m.UpdateObjectTransform(Key({1, 1}), Translation(Vector(1, 0, 0)));
				m.RemoveObject(Key({1, 1}));
			},
			1, false},
		{"a mesh without types removes the object",
			[](DetailPropManagerTest& t, CDetailPropManager& m, const TestMesh_t& p) {
				t.Update(m, Key({1}), 7, Translation(Vector(0, 0, 0)), p);
			},
			0, true},
		{"removing everything marks the drawing", [](DetailPropManagerTest&, CDetailPropManager& m, const TestMesh_t&) {
			 m.RemoveAllObjects();
		 },
			0, true},
	};
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(step.m_pszName);
		Draw();
		ASSERT_FALSE(IsDrawingDirty(manager));
		step.m_pfnRun(*this, manager, plain);
		EXPECT_EQ(manager.GetObjectCount(), step.m_nObjects);
		EXPECT_EQ(IsDrawingDirty(manager), step.m_bMarksDrawing);
	}
}

TEST_F(DetailPropManagerTest, ReloadNoticesPlaceAnewOrHideTheDrawingUntilTheUpdaterCameRound)
{
	CCountingOwner owner;
	auto manager = std::make_unique<CDetailPropManager>(m_pWorld.get(), &owner);
	ASSERT_EQ(m_Models.m_Listeners.size(), 1u);
	Update(*manager, Key({4}), 7, Translation(Vector(0, 0, 0)), FixtureMesh());
	const std::string screeName = m_Mod.Name("scree.zmat");
	const std::string plainName = m_Mod.Name("plain.zmat");
	std::string screeUpper = screeName;
	for (char& c : screeUpper)
		c = char(std::toupper(static_cast<unsigned char>(c)));

	enum Action_t
	{
		Notify,
		Advance, // slot 4
		Finish,  // slot 5
		Enable,
		Disable,
	};
	struct Step_t
	{
		const char* m_pszName;
		Action_t m_Action;
		int32 m_nKind;
		const char* m_pszResource;
		int32 m_nState;
		bool m_bVisible;
		int32 m_nInvalidations;
	};
	const Step_t steps[] = {
		{"a notice of another kind", Notify, 1, "models/detail/pebble.zmdl", 0, true, 0},
		{"a model nobody uses", Notify, 2, "models/detail/other.zmdl", 0, true, 0},
		{"slot 5 while idle", Finish, 0, nullptr, 0, true, 0},
		{"slot 4 while idle", Advance, 0, nullptr, 0, true, 0},
		{"a model in use, in other letter case", Notify, 2, "Models/Detail/Pebble.zmdl", 1, false, 0},
		{"slot 5 before slot 4", Finish, 0, nullptr, 1, false, 0},
		{"the model again while hidden", Notify, 2, "models/detail/pebble.zmdl", 1, false, 0},
		{"slot 4", Advance, 0, nullptr, 2, false, 0},
		{"slot 4 again", Advance, 0, nullptr, 2, false, 0},
		{"slot 5 shows the drawing", Finish, 0, nullptr, 0, true, 0},
		{"hidden by the option", Disable, 0, nullptr, 0, false, 0},
		{"a model in use while hidden by the option", Notify, 2, "models/detail/grass_tuft.zmdl", 0, false, 0},
		{"shown again", Enable, 0, nullptr, 0, true, 0},
		{"a material in use", Notify, 2, screeName.c_str(), 0, true, 1},
		{"a material in use, in other letter case", Notify, 2, screeUpper.c_str(), 0, true, 2},
		{"a material of no group", Notify, 2, plainName.c_str(), 0, true, 2},
		{"the type file", Notify, 2, kDetailPropTypesFileName, 0, true, 3},
		{"another data file", Notify, 2, "scripts/other.zdata", 0, true, 3},
		{"the type file, but not reloaded", Notify, 3, kDetailPropTypesFileName, 0, true, 3},
	};
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(step.m_pszName);
		switch (step.m_Action)
		{
		case Notify: m_Models.Notify(step.m_nKind, step.m_pszResource); break;
		case Advance: manager->AdvanceReloadState(); break;
		case Finish: manager->FinishReloadState(); break;
		case Enable: manager->SetEnabled(true); break;
		case Disable: manager->SetEnabled(false); break;
		}
		EXPECT_EQ(manager->GetReloadState(), step.m_nState);
		EXPECT_EQ(manager->IsDrawingVisible(), step.m_bVisible);
		// Time updates run exactly while a model reload waits for slot 5.
		EXPECT_EQ(manager->HasTimeUpdates(), step.m_nState != 0);
		EXPECT_EQ(owner.m_nInvalidations, step.m_nInvalidations);
	}

	// Through the world: a model reload hides the drawing, the updater's pass over the hidden renderable is slot 4
	// and the world's next time update slot 5, which shows it again.
	Draw();
	m_Models.Notify(2, "models/detail/grass_flower.zmdl");
	EXPECT_EQ(manager->GetReloadState(), 1);
	m_pWorld->UpdateTimedRenderables(1.0);
	EXPECT_EQ(manager->GetReloadState(), 1);
	Draw();
	EXPECT_EQ(manager->GetReloadState(), 2);
	EXPECT_FALSE(manager->IsDrawingVisible());
	m_pWorld->UpdateTimedRenderables(2.0);
	EXPECT_EQ(manager->GetReloadState(), 0);
	EXPECT_TRUE(manager->IsDrawingVisible());
	EXPECT_FALSE(manager->HasTimeUpdates());
	EXPECT_TRUE(IsDrawingDirty(*manager));
	EXPECT_EQ(m_pWorld->GetFlagList(CToolRenderableWorld::FLAG_LIST_TIME_UPDATES).Count(), 0);

	// Several notices at once: the owner is asked once.
	const ToolResourceChange_t batch[] = {{2, screeName.c_str()}, {2, kDetailPropTypesFileName}};
	m_Models.NotifyResourcesChanged(batch, 2);
	EXPECT_EQ(owner.m_nInvalidations, 4);

	manager.reset();
	EXPECT_TRUE(m_Models.m_Listeners.empty());
	// Without an owner nothing listens.
	CDetailPropManager unowned(m_pWorld.get(), nullptr);
	EXPECT_TRUE(m_Models.m_Listeners.empty());
}

TEST_F(DetailPropManagerTest, WithoutALoadedTypeFileMaterialsNameNothing)
{
	DetailPropTypesManifestEntry().m_hHandle = nullptr;
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	EXPECT_EQ(manager.GetTypes().GetRecordCount(), 0);
	Update(manager, Key({4}), 7, Translation(Vector(0, 0, 0)), FixtureMesh());
	EXPECT_EQ(manager.GetObjectCount(), 0);
	// The same file loaded: the manager takes it and holds a reference on it.
	DetailPropTypesManifestEntry().m_hHandle = m_hTypeFile;
	const int32 references = m_hTypeFile->m_nRefCount.load();
	{
		CDetailPropManager loaded(m_pWorld.get(), nullptr);
		EXPECT_EQ(loaded.GetTypes().GetRecordCount(), 4);
		EXPECT_EQ(m_hTypeFile->m_nRefCount.load(), references + 1);
	}
	EXPECT_EQ(m_hTypeFile->m_nRefCount.load(), references);
}

namespace
{
// One triangle of the given area in the xy plane, every corner fully in layer 0.
DetailPropGeometryGroup_t CappedObjectSurface(const CDetailPropType& type, float area)
{
	DetailPropGeometryGroup_t group;
	group.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "dense"});
	const float side = 120.0f;
	const Vector corners[3] = {Vector(0, 0, 0), Vector(side, 0, 0), Vector(0, 2.0f * area / side, 0)};
	for (const Vector& corner : corners)
	{
		group.m_Positions.AddToTail(corner);
		group.m_CornerAttributes.AddToTail(Corner(1.0f, 0.0f, 0.0f));
	}
	return group;
}
} // namespace

TEST(DetailPropObjectCap, AGroupThatWouldTakeTheObjectPastItsInstanceLimitKeepsItsListsButNoInstances)
{
	// Every point of these surfaces is accepted: 10, 20 and 5 instances.
	CDetailPropType type;
	type.m_Models.AddToTail();
	CUtlVector<DetailPropGeometryGroup_t> groups;
	groups.AddToTail(CappedObjectSurface(type, 1440.0f));
	groups.AddToTail(CappedObjectSurface(type, 2880.0f));
	groups.AddToTail(CappedObjectSurface(type, 720.0f));
	const struct
	{
		int64 m_nLimit;
		int m_Kept[3];
	} cases[] = {
		{kMaxDetailPropObjectInstances, {10, 20, 5}},
		{35, {10, 20, 5}},
		// The second group would pass the limit; the third still fits after it.
		{16, {10, 0, 5}},
		{9, {0, 0, 5}},
		{0, {0, 0, 0}},
	};
	CThreadPoolHolder pool(0);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_nLimit);
		CDetailPropObject object;
		object.ComputePoints(7, nullptr, groups, pool.m_pPool, c.m_nLimit);
		ASSERT_EQ(object.m_PointLists.Count(), 3);
		ASSERT_EQ(object.m_ModelHandles.Count(), 3);
		ASSERT_EQ(object.m_Materials.Count(), 3);
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(object.m_PointLists[i].m_Instances.Count(), c.m_Kept[i]) << i;
	}
}
