// Material refresh of the editor mesh against the real resource system over a scratch mod: build flags from the
// materials' tool attributes, resource values, the fallback for missing materials, set-1 and vertex-paint streams
// following the materials' vertex inputs, unused materials dropped (faces kept on their own entry), the listener
// told only of real changes, and the whole-mesh override material.
#include "dravikpolymeshtestsupport.h"

#include <keyvalues3/resourcename.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace DravikMeshTest;

namespace
{
class DravikMaterialRefresh : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(m_Mod.IsReady()); }

	// Material names as the mesh's list, then each face's index into it.
	static void SetMaterials(CDravikPolyMesh& mesh, const Built_t& built, const std::vector<std::string>& names,
		const std::vector<int>& faceIndices)
	{
		for (const std::string& name : names)
			mesh.m_Materials[mesh.m_Materials.AddToTail()].m_Name.Set(name.c_str());
		int* pIndices = mesh.m_FaceData.GetStreamValues<int>(mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
		ASSERT_NE(pIndices, nullptr);
		for (size_t f = 0; f < faceIndices.size(); ++f)
			pIndices[mesh.GetFaceDataIndex(built.m_Faces[f])] = faceIndices[f];
	}
	static std::vector<std::string> MaterialNames(const CDravikPolyMesh& mesh)
	{
		std::vector<std::string> names;
		for (int i = 0; i < mesh.GetMaterialCount(); ++i)
			names.emplace_back(mesh.GetMaterialName(i));
		return names;
	}
	static std::vector<std::string> EffectiveNames(const CDravikPolyMesh& mesh)
	{
		std::vector<std::string> names;
		for (const CUtlString& name : mesh.GetEffectiveMaterialNames())
			names.emplace_back(name.Get());
		return names;
	}
	static std::vector<int> FaceMaterials(const CDravikPolyMesh& mesh, const Built_t& built)
	{
		std::vector<int> indices;
		for (const FaceHandle_t& hFace : built.m_Faces)
			indices.push_back(mesh.GetFaceMaterialIndex(hFace));
		return indices;
	}
	static bool HasStandardStream(const CPolygonMeshComponentData& data, int nStandardAttribute)
	{
		return data.IsStreamUsed(data.GetStreamTable().GetStandardStream(nStandardAttribute));
	}
	static uint64 NameHash(const std::string& name) { return ResourceNameHash(name.c_str(), int(name.size())); }

	testsupport::CMaterialTestMod m_Mod;
};

TEST_F(DravikMaterialRefresh, BuildFlagsFromToolAttributes)
{
	struct Case_t
	{
		const char* m_pAttributes;
		int m_nFlags;
	};
	const Case_t cases[] = {
		{"", 0},
		{"\"mapbuilder.nodraw\" \"1\"", 0x20 | 0x800}, // no-draw alone counts as detail
		{"\"mapbuilder.nodraw\" \"1\" \"mapbuilder.sky\" \"1\"", 0x20 | 0x1000},
		{"\"mapbuilder.nodraw\" \"1\" \"mapbuilder.acceptvis\" \"1\"", 0x20},
		{"\"mapbuilder.nodraw\" \"1\" \"mapbuilder.visblocker\" \"1\"", 0x20 | 0x10},
		{"\"mapbuilder.nodraw\" \"1\" \"mapbuilder.sky\" \"0\"", 0x20 | 0x800},
		{"\"alphatest\" \"1\"", 0x1},
		{"\"translucent\" \"2\" \"mapbuilder.blocklight\" \"1\"", 0x1 | 0x40},
		{"\"tools.toolsmaterial\" \"1\" \"tools.reference_notrace\" \"1\" \"tools.light_volume_boundary\" \"1\"", 0x700},
		{"\"mapbuilder.detail\" \"1\" \"mapbuilder.nodraw\" \"0\"", 0x800},
	};
	CDravikPolyMesh mesh;
	const int n = int(std::size(cases));
	const Built_t built = QuadStrip(mesh, n + 1);
	std::vector<std::string> names;
	std::vector<int> faces;
	for (int i = 0; i < n; ++i)
	{
		names.push_back(m_Mod.WriteMaterial("flags" + std::to_string(i) + ".zmat",
			std::string("Attributes\n{\n") + cases[i].m_pAttributes + "\n}\n"));
		faces.push_back(i);
	}
	names.push_back(m_Mod.Name("missing.zmat"));
	faces.push_back(n);
	SetMaterials(mesh, built, names, faces);

	mesh.RefreshMaterials(true);
	ASSERT_EQ(mesh.GetMaterialBuildFlags().Count(), n + 1);
	for (int i = 0; i < n; ++i)
	{
		EXPECT_EQ(mesh.GetMaterialBuildFlags()[i], cases[i].m_nFlags) << cases[i].m_pAttributes;
		EXPECT_EQ(mesh.GetMaterialValues()[i], NameHash(names[size_t(i)])) << i;
		EXPECT_EQ(mesh.ClassifyMaterial(mesh.GetMaterial(i)), cases[i].m_nFlags);
	}
	// A material that cannot be found is replaced by the fallback, which has no tool attributes.
	EXPECT_FALSE(mesh.GetMaterial(n).IsEmpty());
	EXPECT_EQ(mesh.GetMaterial(n).Get(), FindFallbackMaterial());
	EXPECT_EQ(mesh.GetMaterialBuildFlags()[n], 0);
	EXPECT_EQ(mesh.GetMaterialValues()[n], GetMaterialResourceValue(FindFallbackMaterial()));
	EXPECT_EQ(mesh.ClassifyMaterial(CMaterialHandle()), 0);
}

TEST_F(DravikMaterialRefresh, AccessorsAndAttributeQueries)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	const std::string plain = m_Mod.WriteMaterial("plain.zmat", "");
	const std::string nodraw = m_Mod.WriteMaterial("nodraw.zmat", "Attributes\n{\n\"mapbuilder.nodraw\" \"1\"\n}\n");
	SetMaterials(mesh, built, {plain, nodraw}, {0, 1});

	const CUtlStringToken nodrawToken("mapbuilder.nodraw");
	// Nothing loaded: no handle, no flags, no value; no material answers, so no value matches, not even 0.
	mesh.RefreshMaterials(false);
	EXPECT_TRUE(mesh.GetMaterial(0).IsEmpty());
	EXPECT_TRUE(mesh.GetMaterial(1).IsEmpty());
	EXPECT_EQ(mesh.GetMaterialBuildFlags()[1], 0);
	EXPECT_EQ(mesh.GetMaterialValues()[1], 0u);
	EXPECT_FALSE(mesh.HasMaterialWithAttributeValue(nodrawToken, 0));
	EXPECT_FALSE(mesh.HasMaterialWithAttributeValue(nodrawToken, 1));

	mesh.RefreshMaterials(true);
	EXPECT_TRUE(mesh.HasMaterialWithAttributeValue(nodrawToken, 0)) << "a loaded material lacking it counts as 0";
	EXPECT_TRUE(mesh.HasMaterialWithAttributeValue(nodrawToken, 1));
	EXPECT_FALSE(mesh.HasMaterialWithAttributeValue(nodrawToken, 2));
	EXPECT_EQ(CDravikPolyMesh::GetMaterialIntAttribute(mesh.GetMaterial(1), nodrawToken, 7), 1);
	EXPECT_EQ(CDravikPolyMesh::GetMaterialIntAttribute(mesh.GetMaterial(0), nodrawToken, 7), 7);

	EXPECT_TRUE(mesh.GetMaterial(-1).IsEmpty());
	EXPECT_TRUE(mesh.GetMaterial(2).IsEmpty());
	EXPECT_EQ(mesh.FindMaterialHandle(mesh.GetMaterial(1)), 1);
	EXPECT_EQ(mesh.FindMaterialHandle(CMaterialHandle()), -1);
	EXPECT_STREQ(mesh.GetWholeMeshOverrideMaterial(), "");
}

TEST_F(DravikMaterialRefresh, StreamsFollowTheMaterialsVertexInputs)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	const std::string plain = m_Mod.WriteMaterial("plain.zmat", "");
	const std::string secondSet = m_Mod.WriteMaterial("lightmapped.zmat", "VertexInputs \"uv1\"\n");
	const std::string painted = m_Mod.WriteMaterial("painted.zmat", "VertexInputs \"VertexPaintTintColor VertexPaintBlendParams\"\n");
	SetMaterials(mesh, built, {plain, secondSet}, {0, 1});

	// With loading off nothing is added...
	mesh.RefreshMaterials(false);
	EXPECT_FALSE(HasStandardStream(mesh.m_FaceVertexData, PMSA_TEXCOORD1));

	mesh.RefreshMaterials(true);
	EXPECT_TRUE(HasStandardStream(mesh.m_FaceVertexData, PMSA_TEXCOORD1));
	EXPECT_TRUE(HasStandardStream(mesh.m_FaceData, PMSA_TEXTUREAXISU1));
	EXPECT_TRUE(HasStandardStream(mesh.m_FaceData, PMSA_TEXTUREAXISV1));
	EXPECT_TRUE(HasStandardStream(mesh.m_FaceData, PMSA_TEXTURESCALE1));
	EXPECT_EQ(mesh.FindExtraAttributeStream(0), POLYGONMESH_INVALID_STREAM);

	// ...and nothing removed.
	mesh.m_Materials[1].m_Name.Set(painted.c_str());
	mesh.RefreshMaterials(false);
	EXPECT_TRUE(HasStandardStream(mesh.m_FaceVertexData, PMSA_TEXCOORD1));
	EXPECT_EQ(mesh.FindExtraAttributeStream(0), POLYGONMESH_INVALID_STREAM);

	mesh.RefreshMaterials(true);
	EXPECT_FALSE(HasStandardStream(mesh.m_FaceVertexData, PMSA_TEXCOORD1));
	EXPECT_FALSE(HasStandardStream(mesh.m_FaceData, PMSA_TEXTUREAXISU1));
	EXPECT_FALSE(HasStandardStream(mesh.m_FaceData, PMSA_TEXTURESCALE1));
	EXPECT_NE(mesh.FindExtraAttributeStream(0), POLYGONMESH_INVALID_STREAM);
	EXPECT_NE(mesh.FindExtraAttributeStream(1), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh.FindExtraAttributeStream(2), POLYGONMESH_INVALID_STREAM);

	mesh.m_Materials[1].m_Name.Set(plain.c_str());
	mesh.RefreshMaterials(true);
	EXPECT_EQ(mesh.FindExtraAttributeStream(0), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh.FindExtraAttributeStream(1), POLYGONMESH_INVALID_STREAM);
}

TEST_F(DravikMaterialRefresh, UnusedMaterialsAreDroppedAndFacesKeepTheirEntry)
{
	struct Case_t
	{
		const char* m_pLabel;
		std::vector<std::string> m_Names;
		std::vector<int> m_Faces;
		std::vector<std::string> m_Expected;
		std::vector<int> m_ExpectedFaces;
	};
	const Case_t cases[] = {
		{"only C used", {"a.zmat", "b.zmat", "c.zmat"}, {2, 2}, {"c.zmat"}, {0, 0}},
		{"first and last used", {"a.zmat", "b.zmat", "c.zmat"}, {0, 2}, {"a.zmat", "c.zmat"}, {0, 1}},
		// The last entry moves into the freed place; the face on it follows it.
		{"middle dropped", {"a.zmat", "b.zmat", "c.zmat", "d.zmat"}, {3, 0}, {"a.zmat", "d.zmat"}, {1, 0}},
		// Six of eight unused at once: entries moved into a freed place are removed from there later.
		{"many unused at once", {"a.zmat", "b.zmat", "c.zmat", "d.zmat", "e.zmat", "f.zmat", "g.zmat", "h.zmat"}, {1, 6},
			{"g.zmat", "b.zmat"}, {1, 0}},
		// Names that differ only in case are different entries: the unused "A" goes, the face stays on "a".
		{"case kept apart", {"a.zmat", "A.zmat"}, {0, 0}, {"a.zmat"}, {0, 0}},
		{"unused lower case", {"A.zmat", "a.zmat"}, {1, 1}, {"a.zmat"}, {0, 0}},
		// An index outside the list becomes 0.
		{"index out of range", {"a.zmat", "b.zmat"}, {5, -3}, {"a.zmat"}, {0, 0}},
		{"all used", {"a.zmat", "b.zmat"}, {1, 0}, {"a.zmat", "b.zmat"}, {1, 0}},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t built = QuadStrip(mesh, 2);
		SetMaterials(mesh, built, c.m_Names, c.m_Faces);
		mesh.RemoveUnusedMaterials();
		EXPECT_EQ(MaterialNames(mesh), c.m_Expected) << c.m_pLabel;
		EXPECT_EQ(FaceMaterials(mesh, built), c.m_ExpectedFaces) << c.m_pLabel;
	}

	// A mesh whose materials no face uses ends with none.
	CDravikPolyMesh mesh;
	Build(mesh, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {});
	mesh.m_Materials[mesh.m_Materials.AddToTail()].m_Name.Set("a.zmat");
	mesh.m_Materials[mesh.m_Materials.AddToTail()].m_Name.Set("b.zmat");
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	mesh.RefreshMaterials(false);
	mesh.RefreshMaterials(false);
	EXPECT_EQ(mesh.GetMaterialCount(), 0);
	EXPECT_EQ(mesh.GetEffectiveMaterialNames().Count(), 0);
	EXPECT_EQ(mesh.GetMaterialBuildFlags().Count(), 0);
	EXPECT_EQ(listener.m_nMaterialChanges, 0) << "the names list was empty before and stays empty";
}

TEST_F(DravikMaterialRefresh, ListenerHearsOnlyOfNewNames)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	const std::string a = m_Mod.WriteMaterial("a.zmat", "");
	const std::string b = m_Mod.WriteMaterial("b.zmat", "");
	SetMaterials(mesh, built, {a, b, m_Mod.Name("unused.zmat")}, {0, 1});
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);

	mesh.RefreshMaterials(true);
	EXPECT_EQ(listener.m_nMaterialChanges, 1);
	EXPECT_EQ(EffectiveNames(mesh), (std::vector<std::string>{a, b}));
	const ResourceHandle_t hA = mesh.GetMaterial(0).Get();
	ASSERT_NE(hA, nullptr);
	const int32 nRefs = hA->m_nRefCount.load();

	// The same materials again: nothing changes, nobody is told, no reference piles up.
	mesh.RefreshMaterials(true);
	EXPECT_EQ(listener.m_nMaterialChanges, 1);
	EXPECT_EQ(mesh.GetMaterial(0).Get(), hA);
	EXPECT_EQ(hA->m_nRefCount.load(), nRefs);

	// A reordering of the same names is no change.
	mesh.m_Materials[0].m_Name.Set(b.c_str());
	mesh.m_Materials[1].m_Name.Set(a.c_str());
	mesh.RefreshMaterials(true);
	EXPECT_EQ(listener.m_nMaterialChanges, 1);

	mesh.m_Materials[0].m_Name.Set(m_Mod.Name("c.zmat").c_str());
	mesh.RefreshMaterials(true);
	EXPECT_EQ(listener.m_nMaterialChanges, 2);
	ASSERT_EQ(mesh.GetMaterial(1).Get(), hA);

	// The mesh holds its references until it goes.
	{
		CDravikPolyMesh copy;
		copy.CopyFrom(mesh);
		EXPECT_EQ(hA->m_nRefCount.load(), nRefs + 1);
	}
	EXPECT_EQ(hA->m_nRefCount.load(), nRefs);
}

TEST_F(DravikMaterialRefresh, EffectiveNamesFollowEveryChangeOfTheNames)
{
	// Refreshes without loading, the names changed between them: each refresh's names are the materials' own, to the
	// letter, and only a name none of the last refresh's had is news.
	struct Step_t
	{
		std::vector<std::string> m_Names;
		int m_nTold; // changes heard so far
	};
	const Step_t steps[] = {
		{{"a.zmat", "b.zmat"}, 1},
		{{"a.zmat", "b.zmat"}, 1},
		{{"A.zmat", "b.zmat"}, 2}, // another case is another name
		{{"b.zmat", "A.zmat"}, 2},
		{{"", "A.zmat"}, 3},
		{{"", "A.zmat"}, 3},
		{{"", ""}, 3}, // both names were there before
		{{"b.zmat", ""}, 4},
	};
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	SetMaterials(mesh, built, steps[0].m_Names, {0, 1});
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	for (size_t s = 0; s < std::size(steps); ++s)
	{
		SCOPED_TRACE(testing::Message() << "step " << s);
		for (int i = 0; i < 2; ++i)
			mesh.m_Materials[i].m_Name.Set(steps[s].m_Names[size_t(i)].c_str());
		mesh.RefreshMaterials(false);
		EXPECT_EQ(EffectiveNames(mesh), steps[s].m_Names);
		for (const CUtlString& name : mesh.GetEffectiveMaterialNames())
			EXPECT_FALSE(name.IsNull());
		EXPECT_EQ(listener.m_nMaterialChanges, steps[s].m_nTold);
	}
}

TEST_F(DravikMaterialRefresh, ChangeTestOnReorderedAndRepeatedNames)
{
	// One refresh with the old names, one with the new, every entry on a face of its own so none is dropped. Only a new
	// name at a place whose old name differs and that none of the old names equals is news; an unset name reads as "".
	struct Case_t
	{
		const char* m_pLabel;
		std::vector<const char*> m_Old;
		std::vector<const char*> m_New;
		bool m_bTold;
	};
	const Case_t cases[] = {
		{"same names", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}, false},
		{"reversed", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, false},
		{"last ones moved up", {"a", "b", "c", "d", "e"}, {"a", "e", "c", "d", "b"}, false},
		{"new name last", {"a", "b", "c", "d"}, {"b", "c", "d", "x"}, true},
		{"new name first", {"a", "b", "c", "d"}, {"x", "a", "b", "c"}, true},
		{"repeats of old names", {"a", "b", "b", "c"}, {"c", "c", "a", "a"}, false},
		{"repeat gone, new name in its place", {"a", "a", "b"}, {"a", "x", "b"}, true},
		{"case differs", {"a", "b"}, {"b", "A"}, true},
		{"prefix of an old name", {"ab", "b"}, {"b", "a"}, true},
		{"null and empty alike", {nullptr, "a"}, {"a", ""}, false},
		{"empty where a name was", {"a", "b"}, {"b", ""}, true},
		{"a name where null was", {nullptr, "b"}, {"b", "a"}, true},
		{"count differs", {"a", "b"}, {"a", "b", "a"}, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pLabel);
		CDravikPolyMesh mesh;
		const int nQuads = int(std::max(c.m_Old.size(), c.m_New.size()));
		const Built_t built = QuadStrip(mesh, nQuads);
		std::vector<int> faces(size_t(nQuads), 0);
		for (int f = 0; f < int(c.m_Old.size()); ++f)
			faces[size_t(f)] = f;
		SetMaterials(mesh, built, std::vector<std::string>(c.m_Old.size()), faces);
		for (size_t i = 0; i < c.m_Old.size(); ++i)
			mesh.m_Materials[int(i)].m_Name.Set(c.m_Old[i]);
		mesh.RefreshMaterials(false);
		CRecordingListener listener;
		mesh.SetChangeListener(&listener);

		mesh.m_Materials.SetCount(int(c.m_New.size()));
		for (size_t i = 0; i < c.m_New.size(); ++i)
			mesh.m_Materials[int(i)].m_Name.Set(c.m_New[i]);
		int* pIndices = mesh.m_FaceData.GetStreamValues<int>(mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
		ASSERT_NE(pIndices, nullptr);
		for (int f = 0; f < nQuads; ++f)
			pIndices[mesh.GetFaceDataIndex(built.m_Faces[size_t(f)])] = f < int(c.m_New.size()) ? f : 0;
		mesh.RefreshMaterials(false);
		EXPECT_EQ(listener.m_nMaterialChanges, c.m_bTold ? 1 : 0);
		std::vector<std::string> expected;
		for (const char* pszName : c.m_New)
			expected.emplace_back(pszName ? pszName : "");
		EXPECT_EQ(EffectiveNames(mesh), expected);
	}
}

TEST_F(DravikMaterialRefresh, WholeMeshOverrideMaterial)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	const std::string a = m_Mod.WriteMaterial("a.zmat", "");
	const std::string b = m_Mod.WriteMaterial("b.zmat", "");
	const std::string sky = m_Mod.WriteMaterial("x.zmat", "Attributes\n{\n\"mapbuilder.sky\" \"1\"\n}\n");
	SetMaterials(mesh, built, {a, b}, {0, 1});
	mesh.RefreshMaterials(true);
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);

	SetWholeMeshOverrideMaterial(mesh, sky.c_str());
	EXPECT_STREQ(mesh.GetWholeMeshOverrideMaterial(), sky.c_str());
	EXPECT_EQ(EffectiveNames(mesh), (std::vector<std::string>{sky, sky}));
	EXPECT_EQ(MaterialNames(mesh), (std::vector<std::string>{a, b})) << "the mesh's own names stay";
	EXPECT_EQ(mesh.GetMaterialBuildFlags()[0], 0x1000);
	EXPECT_EQ(mesh.GetMaterial(0).Get(), mesh.GetMaterial(1).Get());
	EXPECT_EQ(listener.m_nMaterialChanges, 1);
	// The refresh's own stream edits come first; the override's edit marks every face.
	ASSERT_FALSE(listener.m_Finished.empty());
	const CRecordingListener::Finished_t& edit = listener.m_Finished.back();
	EXPECT_EQ(edit.m_Name, "SetWholeMeshOverrideMaterial");
	ASSERT_EQ(edit.m_Faces.size(), 2u);
	for (uint32 nMask : edit.m_Masks)
		EXPECT_NE(nMask & DRAVIK_FACE_CHANGE_MATERIAL, 0u);
	const size_t nEdits = listener.m_Finished.size();

	// The same name in another case changes nothing.
	std::string upper = sky;
	for (char& ch : upper)
		ch = char(toupper(ch));
	SetWholeMeshOverrideMaterial(mesh, upper.c_str());
	EXPECT_STREQ(mesh.GetWholeMeshOverrideMaterial(), sky.c_str());
	EXPECT_EQ(listener.m_Finished.size(), nEdits);

	SetWholeMeshOverrideMaterial(mesh, nullptr);
	EXPECT_STREQ(mesh.GetWholeMeshOverrideMaterial(), "");
	EXPECT_EQ(EffectiveNames(mesh), (std::vector<std::string>{a, b}));
	EXPECT_EQ(listener.m_Finished.back().m_Name, "SetWholeMeshOverrideMaterial");
	EXPECT_GT(listener.m_Finished.size(), nEdits);

	// A name that is no material file: every index takes it and the fallback material stands in.
	SetWholeMeshOverrideMaterial(mesh, "x");
	EXPECT_EQ(EffectiveNames(mesh), (std::vector<std::string>{"x", "x"}));
	EXPECT_EQ(mesh.GetMaterial(0).Get(), FindFallbackMaterial());
	EXPECT_EQ(mesh.GetMaterial(1).Get(), FindFallbackMaterial());
	const size_t nAfterX = listener.m_Finished.size();
	SetWholeMeshOverrideMaterial(mesh, "X");
	EXPECT_STREQ(mesh.GetWholeMeshOverrideMaterial(), "x");
	EXPECT_EQ(listener.m_Finished.size(), nAfterX);
}
// Without a resource system nothing loads, and the streams the materials would ask for are neither added nor
// removed even when the mesh asks for loading.
TEST(DravikMaterialRefreshWithoutResources, LoadingFallsBackToKeepingStreams)
{
	ASSERT_EQ(GetToolMaterialResources(), nullptr);
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	mesh.m_Materials[mesh.m_Materials.AddToTail()].m_Name.Set("materials/a.zmat");
	mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD1);
	mesh.AddExtraAttributeStream(nullptr, 0, false);
	ASSERT_NE(mesh.FindExtraAttributeStream(0), POLYGONMESH_INVALID_STREAM);

	mesh.RefreshMaterials(true);
	EXPECT_TRUE(mesh.GetMaterial(0).IsEmpty());
	EXPECT_EQ(mesh.GetMaterialBuildFlags()[0], 0);
	EXPECT_EQ(mesh.GetMaterialValues()[0], 0u);
	EXPECT_TRUE(mesh.m_FaceVertexData.IsStreamUsed(mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD1)));
	EXPECT_NE(mesh.FindExtraAttributeStream(0), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh.GetFaceMaterialIndex(built.m_Faces[0]), 0);
}
} // namespace
