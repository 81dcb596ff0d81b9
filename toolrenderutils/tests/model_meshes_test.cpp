// Render meshes of a model: entries, masks and levels of detail, names, bounds and draw calls; body groups and the
// mesh-group mask their choices select; material groups and remapping.
#include <toolrenderutils/modellib/model.h>

#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace
{
using modeltest::CTestMaterials;
using modeltest::RenderMeshRef_t;

// Appends a mesh and its two masks to parallel arrays, which must keep the same length for a mesh
// index to be valid in all three. The mesh may be null: the entry then still takes up an index and
// carries masks. The model gets a reference of its own, so the caller keeps the one it had.
void AddTestMesh(CModel& model, CRenderMesh* mesh, uint8 lodMask, uint64 groupMask = ~0ull)
{
	if (mesh)
		mesh->AddRef();
	model.m_RenderMeshes.AddToTail(mesh);
	model.m_RenderMeshLodMasks.AddToTail(lodMask);
	model.m_RenderMeshGroupMasks.AddToTail(groupMask);
}

TEST(ModelMeshes, HighestLevelOfDetail)
{
	struct Case_t
	{
		std::vector<uint8> m_Masks;
		int32 m_nHighest; // the preview's level
		int32 m_nHighestBit; // the entity helpers' level (255 masks ignored)
	};
	// The level is the highest bit set in the masks, so {0x10, 0x3} gives 4. Masks of 255 alone
	// give -1 from both methods. As soon as another mask is present they differ: for {255, 1}
	// GetHighestLodIndex counts the 255 and gives 7, while GetHighestLOD skips it and gives 0. No
	// bits or no meshes give -1.
	const Case_t cases[] = {
		{{1, 2}, 1, 1},
		{{255, 255}, -1, -1},
		{{255, 1}, 7, 0},
		{{0}, -1, -1},
		{{}, -1, -1},
		{{0x10, 0x3}, 4, 4},
	};
	for (const Case_t& c : cases)
	{
		CModel model;
		// Null meshes are enough, because both levels are taken from the masks alone.
		for (const uint8 mask : c.m_Masks)
			AddTestMesh(model, nullptr, mask);
		EXPECT_EQ(model.GetHighestLodIndex(), c.m_nHighest) << c.m_Masks.size();
		EXPECT_EQ(model.GetHighestLOD(), c.m_nHighestBit) << c.m_Masks.size();
	}
}

TEST(ModelMeshes, EntriesMasksNamesAndBounds)
{
	CModel model;
	Vector mins, maxs;
	model.GetBounds(mins, maxs);
	EXPECT_EQ(mins, Vector(0, 0, 0));
	EXPECT_EQ(maxs, Vector(0, 0, 0)) << "no meshes";

	// A null entry makes the mesh list non-empty but adds no box. The bounds then stay at their
	// inverted start values, mins above maxs, instead of the zeros an empty model reports, so a
	// caller has to expect both forms.
	AddTestMesh(model, nullptr, 1);
	model.GetBounds(mins, maxs);
	EXPECT_EQ(mins, Vector(FLT_MAX, FLT_MAX, FLT_MAX)) << "only missing meshes";
	EXPECT_EQ(maxs, Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));

	RenderMeshRef_t a("body"), b(nullptr);
	a->m_vMins = Vector(-1, 0, 2);
	a->m_vMaxs = Vector(1, 1, 3);
	b->m_Name = CUtlString();
	b->m_vMins = Vector(0, -4, 5);
	b->m_vMaxs = Vector(0, 0, 9);
	// The null entry already has index 0, so "body" is mesh 1 and the unnamed mesh is 2 in all the
	// reads below.
	AddTestMesh(model, a.Get(), 2, 0x6);
	AddTestMesh(model, b.Get(), 3, 0x1);
	// The null entry is passed over and the other two boxes are merged per axis: mins (min(-1, 0),
	// min(0, -4), min(2, 5)) = (-1, -4, 2) and maxs (1, 1, 9).
	model.GetBounds(mins, maxs);
	EXPECT_EQ(mins, Vector(-1, -4, 2));
	EXPECT_EQ(maxs, Vector(1, 1, 9));

	EXPECT_EQ(model.GetEntry(1), a.Get());
	EXPECT_EQ(model.GetEntry(3), nullptr);
	EXPECT_EQ(model.GetEntry(-1), nullptr);
	EXPECT_TRUE(model.IsValidRenderMesh(2));
	EXPECT_FALSE(model.IsValidRenderMesh(3));
	EXPECT_EQ(model.GetRenderMeshGroupMask(1), 0x6u);
	EXPECT_EQ(model.GetRenderMeshGroupMask(3), ~0ull) << "out of range passes every mask test";
	EXPECT_EQ(model.GetRenderMeshGroupMask(-1), ~0ull);
	EXPECT_EQ(model.GetRenderMeshLodMask(2), 3);

	const struct
	{
		int32 m_nIndex;
		const char* m_pText;
	} names[] = {{1, "x:body"}, {2, "x:"}, {0, "x:<null>"}, {5, "x:<null>"}};
	for (const auto& n : names)
	{
		CBufferString text;
		// The name is appended, so the prefix must survive. An unnamed mesh adds nothing, while a
		// null entry (0) and an index out of range (5) both add "<null>".
		text.Set("x:");
		model.GetRenderMeshName(n.m_nIndex, text);
		EXPECT_STREQ(text.Get(), n.m_pText) << n.m_nIndex;
	}
	// The model holds its own references.
	EXPECT_EQ(a->GetRefCount(), 2);
}

TEST(ModelMeshes, DrawCallsOverTheGroupsOfEachMesh)
{
	CTestMaterials materials;
	RenderMeshRef_t mesh("body");
	ModelDrawCallGroup_t* group = CModelBuilder::AddDrawCallGroup(mesh.Get());
	for (const char* name : {"materials/a.zmat", "materials/b.zmat"})
	{
		ModelDrawCall_t* draw = CModelBuilder::AddDrawCall(group);
		CModelBuilder::SetMaterial(draw, materials.Get(name));
		group = &mesh->m_DrawCallGroups[0];
	}
	// Draw calls are numbered through the whole mesh: a is 0, b is 1, this one is 2 and the one
	// without material is 3. The 7 vertices identify it when it is read back by number.
	modeltest::AddTestDrawCall(*mesh, 7, materials.Get("materials/c.zmat"));
	modeltest::AddTestDrawCall(*mesh, 1, nullptr);
	CModel model;
	AddTestMesh(model, mesh.Get(), 255);
	// Must hold before going on, because the checks below dereference draw call 2.
	ASSERT_EQ(mesh->GetDrawCallCount(), 4);
	EXPECT_STREQ(model.GetDrawCallMaterial(0, 1), "materials/b.zmat");
	EXPECT_STREQ(model.GetDrawCallMaterial(0, 2), "materials/c.zmat");
	EXPECT_STREQ(model.GetDrawCallMaterial(0, 3), "") << "a draw call without material";
	// Null means there is no such draw call or mesh, as opposed to the empty string for a draw
	// call that exists without a material.
	EXPECT_EQ(model.GetDrawCallMaterial(0, 4), nullptr);
	EXPECT_EQ(model.GetDrawCallMaterial(1, 0), nullptr);
	EXPECT_EQ(model.GetDrawCall(0, 2)->m_nVertexCount, 7);
	EXPECT_EQ(model.FindDrawCall(model.GetDrawCall(0, 2)), 2);
	// Not part of any mesh of the model, so the search has to end with -1.
	ModelDrawCall_t stranger;
	EXPECT_EQ(model.FindDrawCall(&stranger), -1);
}

// Meshes with materials a, b, c; groups "default" (a, b, c) and "red" (a -> ra, c -> rc).
class ModelMaterialGroups : public ::testing::Test
{
protected:
	// a.zmat is used by both meshes, so the material lists can show that duplicates are dropped.
	// The red group names only what it replaces; b.zmat stands for itself there.
	void SetUp() override
	{
		modeltest::TestModelDesc_t desc;
		desc.m_Name = "models/crate.zmdl";
		desc.m_Meshes.push_back({"body", {{3, "a.zmat"}, {3, "b.zmat"}}, {}, {}});
		desc.m_Meshes.push_back({"lid", {{3, "c.zmat"}, {3, "a.zmat"}}, {}, {}});
		modeltest::AddReplacingMaterialGroup(desc, "red", {{"a.zmat", "ra.zmat"}, {"c.zmat", "rc.zmat"}});
		m_pModel = modeltest::MakeTestModel(desc, m_Materials);
	}
	std::vector<std::string> Names(const CUtlVector<ResourceHandle_t>& handles)
	{
		std::vector<std::string> names;
		for (const ResourceHandle_t handle : handles)
			names.push_back(CTestMaterials::NameOf(handle));
		return names;
	}

	// Declared before the model so that it is destroyed after it: members go in reverse order, and
	// the model still releases its material references while being destroyed.
	CTestMaterials m_Materials;
	std::unique_ptr<CModel> m_pModel;
};

TEST_F(ModelMaterialGroups, NamesTokensAndMaterials)
{
	const CModel& model = *m_pModel;
	EXPECT_EQ(model.GetMaterialGroupCount(), 2);
	EXPECT_STREQ(model.GetMaterialGroupName(1), "red");
	EXPECT_STREQ(model.GetMaterialGroupName(2), "");
	EXPECT_EQ(model.FindMaterialGroupByToken(CUtlStringToken("RED")), 1);
	EXPECT_EQ(model.FindMaterialGroupByToken(CUtlStringToken("blue")), -1);

	CUtlVector<CUtlString> names;
	// Three entries go in and two come out, which shows that the list is replaced and not
	// extended.
	names.AddToTail(CUtlString("x"));
	names.AddToTail(CUtlString("y"));
	names.AddToTail(CUtlString("z"));
	model.GetMaterialGroupNames(names);
	ASSERT_EQ(names.Count(), 2);
	EXPECT_STREQ(names[0].Get(), "default");
	// Without material groups the call leaves the list as it was, so a caller reusing a list may
	// still see the names of an earlier model.
	CModel empty;
	empty.GetMaterialGroupNames(names);
	EXPECT_EQ(names.Count(), 2) << "untouched without groups";

	CUtlVector<ResourceHandle_t> materials;
	// This null entry must disappear: a valid group replaces the list, while the invalid group 5
	// below leaves the three materials standing.
	materials.AddToTail(nullptr);
	model.GetMaterialGroupMaterials(1, materials);
	EXPECT_EQ(Names(materials), (std::vector<std::string>{"ra.zmat", "b.zmat", "rc.zmat"}));
	model.GetMaterialGroupMaterials(5, materials);
	EXPECT_EQ(materials.Count(), 3) << "nothing for an invalid group";
}

TEST_F(ModelMaterialGroups, RemapByGroupThroughTheMaterialKeys)
{
	const CModel& model = *m_pModel;
	const struct
	{
		int32 m_nGroup;
		const char* m_pMaterial;
		const char* m_pExpected;
	} cases[] = {
		{1, "a.zmat", "ra.zmat"},
		{1, "b.zmat", "b.zmat"},
		{0, "c.zmat", "c.zmat"},
		{1, "other.zmat", nullptr},
		{2, "a.zmat", nullptr},
		{-1, "a.zmat", nullptr},
	};
	for (const auto& c : cases)
	{
		// Starts with a real material, so the null expected for a bad group or an unknown material
		// must be written by the call.
		ResourceHandle_t out = m_Materials.Get("junk");
		// The material is matched against the default group and answered from the same place in
		// the wanted group: a.zmat is first in group 0, so group 1 gives its first, ra.zmat. A
		// material the model doesn't list gives null, even where the group is valid.
		model.RemapMaterialByGroup(out, c.m_nGroup, m_Materials.Get(c.m_pMaterial));
		if (c.m_pExpected)
			EXPECT_STREQ(CTestMaterials::NameOf(out), c.m_pExpected) << c.m_nGroup << " " << c.m_pMaterial;
		else
			EXPECT_EQ(out, nullptr) << c.m_nGroup << " " << c.m_pMaterial;
	}
	ResourceHandle_t byKey = nullptr;
	// The overload that takes a key instead of a handle must reach the same entry.
	model.RemapMaterialByGroup(byKey, 1, CTestMaterials::KeyOf("c.zmat"));
	EXPECT_STREQ(CTestMaterials::NameOf(byKey), "rc.zmat");

	// The entity helpers' name form.
	EXPECT_STREQ(model.GetMaterialGroupMaterial(model.FindMaterialGroupRow(1), "a.zmat"), "ra.zmat");
	EXPECT_EQ(model.GetMaterialGroupMaterial(1, "other.zmat"), nullptr);
	EXPECT_EQ(model.FindMaterialGroupRow(2), -1);
}

TEST_F(ModelMaterialGroups, MaterialListsOfTheMeshesAndGroups)
{
	const CModel& model = *m_pModel;
	CUtlVector<ResourceHandle_t> materials;
	// The draw calls use a, b, c, a in mesh order; each material is listed once, at its first use.
	model.GetMeshMaterials(materials);
	EXPECT_EQ(Names(materials), (std::vector<std::string>{"a.zmat", "b.zmat", "c.zmat"}));
	materials.RemoveAll();
	// The mesh materials come first, followed by those found only in a group, so the replacements
	// ra and rc end up at the end.
	model.GetAllMaterials(materials);
	EXPECT_EQ(Names(materials), (std::vector<std::string>{"a.zmat", "b.zmat", "c.zmat", "ra.zmat", "rc.zmat"}));
	// The group name is matched without regard to case. An empty or unknown name yields the
	// materials of the meshes unchanged, not an empty list.
	for (const char* group : {"RED", "", "blue"})
	{
		materials.RemoveAll();
		model.GetMeshMaterialsForGroup(group, materials);
		const bool red = !strcmp(group, "RED");
		EXPECT_EQ(Names(materials), red ? (std::vector<std::string>{"ra.zmat", "b.zmat", "rc.zmat"})
										: (std::vector<std::string>{"a.zmat", "b.zmat", "c.zmat"}))
			<< group;
	}
	CUtlVector<CUtlString> names;
	model.GetMaterials(&names);
	ASSERT_EQ(names.Count(), 3);
	EXPECT_STREQ(names[2].Get(), "c.zmat");
}

TEST_F(ModelMaterialGroups, TheModelHoldsAndReleasesItsMaterialReferences)
{
	// The count is 1 although the test has this handle as well, so a handle from Get is not itself
	// a counted reference.
	const ResourceHandle_t red = m_Materials.Get("ra.zmat");
	EXPECT_EQ(red->m_nRefCount.load(), 1) << "group 1";
	const ResourceHandle_t a = m_Materials.Get("a.zmat");
	EXPECT_EQ(a->m_nRefCount.load(), 3) << "two draw calls and group 0";
	// Destroying the model must give back the references of both its draw calls and its groups,
	// which brings the two counts to 0.
	m_pModel.reset();
	EXPECT_EQ(red->m_nRefCount.load(), 0);
	EXPECT_EQ(a->m_nRefCount.load(), 0);
	EXPECT_EQ(m_Materials.GetLastReleaseCount("a.zmat"), 1);
}

TEST(ModelBodyGroups, MeshGroupMaskFromChoices)
{
	CModel model;
	// Overlaps the bits of "lid" on purpose, so the result shows whether a group's bits are
	// cleared before its choice is added.
	model.m_nDefaultMeshGroupMask = 0xFF;
	ModelBodyGroup_t group;
	group.m_Name = "lid";
	group.m_NameToken = CUtlStringToken("lid");
	group.m_ChoiceMasks.AddToTail(0x1);
	group.m_ChoiceMasks.AddToTail(0x2);
	// The union of the group's choices, 0x1 | 0x2; these are the bits cleared from the default
	// mask before one choice is put in.
	group.m_nGroupMask = 0x3;
	group.m_nFlag = 4;
	model.m_BodyGroups.AddToTail(group);
	ModelBodyGroup_t wheels;
	wheels.m_Name = "wheels";
	wheels.m_NameToken = CUtlStringToken("wheels");
	wheels.m_ChoiceMasks.AddToTail(0x100);
	wheels.m_ChoiceMasks.AddToTail(0x200);
	wheels.m_nGroupMask = 0x300;
	model.m_BodyGroups.AddToTail(wheels);
	const struct
	{
		int32 m_nLid;
		uint64 m_nExpected;
	} cases[] = {{1, 0x1FE}, {5, 0x1FD}, {-1, 0x1FC}, {0, 0x1FD}};
	for (const auto& c : cases)
	{
		CUtlVector<BodyGroupChoice_t> choices;
		// The upper-case name must match "lid", and being first it decides over the second entry.
		choices.AddToTail({MakeGlobalSymbol("LID"), c.m_nLid});
		choices.AddToTail({MakeGlobalSymbol("lid"), 0}); // only the first entry of a group counts
		EXPECT_EQ(CModel::ComputeMeshGroupMask(choices, &model), c.m_nExpected) << c.m_nLid;
	}
	CUtlVector<BodyGroupChoice_t> none;
	EXPECT_EQ(CModel::ComputeMeshGroupMask(none, &model), 0x1FDu) << "every group at choice 0";
	EXPECT_EQ(CModel::ComputeMeshGroupMask(none, nullptr), ~0ull);

	EXPECT_EQ(model.FindBodyGroupByName("Wheels"), 1);
	EXPECT_EQ(model.FindBodyGroupByName("doors"), -1);
	EXPECT_STREQ(model.GetBodyGroupName(0), "lid");
	EXPECT_EQ(model.GetBodyGroupChoiceCount(1), 2);
	// Body group reads out of range give 0, for counts, masks and flags alike. A mask of 0 selects
	// nothing, in contrast to GetRenderMeshGroupMask, which answers with all bits.
	EXPECT_EQ(model.GetBodyGroupChoiceCount(2), 0);
	EXPECT_EQ(model.GetBodyGroupMask(1), 0x300u);
	EXPECT_EQ(model.GetBodyGroupMask(-1), 0u);
	EXPECT_EQ(model.GetBodyGroupChoiceMask(1, 1), 0x200u);
	EXPECT_EQ(model.GetBodyGroupChoiceMask(1, 2), 0u);
	EXPECT_EQ(model.GetBodyGroupChoiceMask(3, 0), 0u);
	EXPECT_EQ(model.GetBodyGroupFlag(0), 4);
	EXPECT_EQ(model.GetBodyGroupFlag(2), 0);
}

TEST(ModelFurtherData, KeyValuesPhysicsAndModelStates)
{
	CModel model;
	EXPECT_EQ(model.FindKeyValue("prop_data"), nullptr);
	model.m_pKeyValues = new KeyValues3();
	model.m_pKeyValues->SetToEmptyTable();
	model.m_pKeyValues->SetMemberInt("health", 5);
	// Stops the test on a miss, since the next check dereferences the same member. The upper-case
	// name also shows that keys are found without regard to case.
	ASSERT_NE(model.FindKeyValue("HEALTH"), nullptr);
	EXPECT_EQ(model.FindKeyValue("health")->GetInt(0), 5);
	EXPECT_EQ(model.FindKeyValue("mass"), nullptr);

	// Keeps a net count of references and never looks at the data, so a made-up pointer can be
	// passed through it.
	struct CountingPhysics final : IModelPhysicsReferences
	{
		void AddRef(const PhysicsModelData_t*) override { ++m_nRefs; }
		void Release(const PhysicsModelData_t*) override { --m_nRefs; }
		int m_nRefs = 0;
	} physics;
	// The handler is set for all models, not for this one alone, so the test must take it out
	// again before the local object goes out of scope.
	SetModelPhysicsReferences(&physics);
	const PhysicsModelData_t* held = nullptr;
	EXPECT_FALSE(model.HasPhysics());
	// With no physics data the output stays null and no reference is taken, so there is nothing to
	// release.
	model.GetPhysics(held);
	EXPECT_EQ(held, nullptr);
	EXPECT_EQ(physics.m_nRefs, 0);
	// Any non-null address serves here, as the test only compares the pointer and counts
	// references to it.
	model.m_pPhysicsData = reinterpret_cast<const PhysicsModelData_t*>(&physics);
	EXPECT_TRUE(model.HasPhysics());
	model.GetPhysics(held);
	EXPECT_EQ(held, model.m_pPhysicsData);
	EXPECT_EQ(physics.m_nRefs, 1);
	// Drops the reference GetPhysics took and clears the caller's pointer, so each successful
	// GetPhysics is paired with one release.
	ReleaseModelPhysicsData(held);
	EXPECT_EQ(held, nullptr);
	EXPECT_EQ(physics.m_nRefs, 0);
	SetModelPhysicsReferences(nullptr);
	// Takes the made-up pointer out before the model is destroyed, when the counting handler is no
	// longer installed.
	model.m_pPhysicsData = nullptr;

	model.m_ModelStates.AddToTail(CUtlString("open"));
	model.m_ModelStates.AddToTail(CUtlString("closed"));
	// State names are matched without regard to case; an unknown or null name gives -1.
	EXPECT_EQ(model.FindModelStateIndex("CLOSED"), 1);
	EXPECT_EQ(model.FindModelStateIndex("broken"), -1);
	EXPECT_EQ(model.FindModelStateIndex(nullptr), -1);
}
} // namespace
