// Element meshes as triangle meshes: the vertex layout of the fields, a vertex per triangle corner, positions and
// directions through the transform, meshes merged by material and lightmap scale, mesh settings and the KeyValues
// block, and the element meshes that are refused.
#include "dmemeshbuilder.h"
#include "polymeshelementstest.h"

#include <polymeshelements/dmemeshtomesh.h>

#include <datamodel/dmarrayattributeop.h>
#include <logtestsupport/logcapture.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/mesh.h>
#include <plinth0/keyvalues.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace PolyMeshElementsTest;

namespace
{
// Fixture for the conversion tests. Convert puts its results into m_Meshes, which owns them until
// TearDown deletes them. A test that converts in a loop either deletes the meshes and empties the
// list after each round or reads the last entry. Tests that call ConvertDmeMeshToMeshes directly
// get their meshes in options.m_Meshes instead and have to free them themselves.
class DmeMeshToMesh : public ElementTest
{
protected:
	void TearDown() override
	{
		// The deleted pointers stay in the list. That is harmless here because the test framework
		// builds a new fixture object for each test.
		for (CMesh* pMesh : m_Meshes)
			delete pMesh;
		ElementTest::TearDown();
	}
	// Converts with the identity unless a transform is given. The result is returned, not
	// asserted, so the same helper serves the meshes that should be refused.
	bool Convert(CDmeMesh* pDmeMesh, const matrix3x4_t* pTransform = nullptr)
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		return ConvertDmeMeshToMeshList(m_Meshes, pDmeMesh, pTransform ? *pTransform : identity);
	}
	// Looks a field up by bare name and semantic index: the element field "texcoord$1" is found as
	// "texcoord" with index 1. The pointer goes into the mesh's own attribute array, so it must
	// not outlive the mesh; null means the mesh has no such field.
	const MeshAttribute_t* Attribute(const CMesh& mesh, const char* pszName, int nSemanticIndex = 0)
	{
		for (int i = 0; i < mesh.m_nAttributeCount; ++i)
		{
			if (mesh.m_pAttributes[i].m_AttributeName == pszName && mesh.m_pAttributes[i].m_nSemanticIndex == nSemanticIndex)
				return &mesh.m_pAttributes[i];
		}
		return nullptr;
	}
	// Reads two or three components of a field, with z as 0 for a 2-vector. It always reads p[1],
	// so one-component fields such as "speed" and "alpha" are read straight from Vertex() instead.
	Vector ReadVector(const CMesh& mesh, int nVertex, const char* pszName, int nSemanticIndex = 0)
	{
		const MeshAttribute_t* pAttribute = Attribute(mesh, pszName, nSemanticIndex);
		EXPECT_NE(pAttribute, nullptr) << pszName;
		// EXPECT_NE records the failure but does not stop the test, so this return avoids the null
		// pointer and hands back a value that no test expects.
		if (!pAttribute)
			return Vector(-999, -999, -999);
		// m_nOffset counts floats, not bytes, and is added to the float pointer of the vertex.
		const float* p = mesh.Vertex(nVertex) + pAttribute->m_nOffset;
		return Vector(p[0], p[1], pAttribute->m_nComponentCount > 2 ? p[2] : 0.0f);
	}

	CUtlVector<CMesh*> m_Meshes;
};

// A unit quad of two corners per position, with a texture coordinate per vertex index.
CDmeMeshBuilder QuadMesh()
{
	// The builder is returned before Finish so that each test can add its own fields and faces.
	// The first list holds the values, the second the value entry for each vertex index; the four
	// texture coordinates all differ, so a mixed-up corner shows.
	CDmeMeshBuilder b;
	b.Positions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3});
	b.Field<Vector2D>("texcoord$0", AT_VECTOR2_ARRAY, {{0, 0.25f}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 3});
	return b;
}
} // namespace

TEST_F(DmeMeshToMesh, QuadGivesSixVerticesInFieldOrder)
{
	CDmeMeshBuilder b = QuadMesh();
	// Each -1 ends a face, so this is one face of four corners.
	b.Faces({0, 1, 2, 3, -1}, "materials/Tile.tga");
	ASSERT_TRUE(Convert(b.Finish()));
	ASSERT_EQ(m_Meshes.Count(), 1);
	const CMesh& mesh = *m_Meshes[0];
	EXPECT_STREQ(mesh.m_Name.Get(), "mesh");
	// The extension is replaced and the upper-case T is kept.
	EXPECT_STREQ(mesh.m_Material.Get(), "materials/Tile.zmat");
	EXPECT_EQ(mesh.m_pOriginElement, b.m_pMesh);
	// A quad becomes two triangles with a vertex for each corner: 2 * 3 = 6. Nothing is shared
	// without welding, which is why index i is simply i.
	ASSERT_EQ(mesh.m_nVertexCount, 6);
	ASSERT_EQ(mesh.m_nIndexCount, 6);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(mesh.m_pIndices[i], i);
	// Three floats of position and two of texcoord make 5, which also puts texcoord at offset 3.
	EXPECT_EQ(mesh.m_nFloatsPerVertex, 5);
	ASSERT_EQ(mesh.m_nAttributeCount, 2);
	EXPECT_STREQ(mesh.m_pAttributes[0].m_AttributeName.Get(), "position");
	EXPECT_EQ(mesh.m_pAttributes[0].m_nComponentCount, 3);
	EXPECT_EQ(mesh.m_pAttributes[0].m_nDataType, AT_VECTOR3_ARRAY);
	EXPECT_STREQ(mesh.m_pAttributes[1].m_AttributeName.Get(), "texcoord");
	EXPECT_EQ(mesh.m_pAttributes[1].m_nOffset, 3);
	EXPECT_EQ(mesh.m_pAttributes[1].m_bFullPrecision, 0);
	// Every vertex is the corner's own values; the two triangles cover the quad's four corners.
	std::vector<bool> seen(4, false);
	for (int v = 0; v < 6; ++v)
	{
		const Vector p = ReadVector(mesh, v, "position");
		// The order in which the quad is split is left open: the corner is recognised by its
		// position and the other values are checked against it. Whatever matches none of the first
		// three counts as corner 3 and must then carry that corner's texture coordinate.
		const int nCorner = p == Vector(0, 0, 0) ? 0 : p == Vector(1, 0, 0) ? 1 : p == Vector(1, 1, 0) ? 2 : 3;
		seen[size_t(nCorner)] = true;
		const Vector2D expected[4] = {{0, 0.25f}, {1, 0}, {1, 1}, {0, 1}};
		EXPECT_EQ(mesh.Vertex(v)[3], expected[nCorner].x);
		EXPECT_EQ(mesh.Vertex(v)[4], expected[nCorner].y);
	}
	EXPECT_EQ(seen, std::vector<bool>(4, true));
	EXPECT_EQ(mesh.m_flLightmapScale, 1.0f);
}

TEST_F(DmeMeshToMesh, MeshesMergeByMaterialAndLightmapScale)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszSecondMaterial;
		int m_nSecondBias; // -100: no attribute
		std::vector<float> m_Scales;
		std::vector<int> m_VertexCounts;
	};
	// Meshes merge on the resulting name and scale, not on the raw attributes. A bias of 0 gives
	// scale 1, the same as no attribute, and "materials/a" equals "materials/a.zmat" once the
	// extension is set, so the third case still gives one mesh. A bias of 1 gives scale 2 and
	// keeps the faces apart.
	const Case_t cases[] = {
		{"same material, no scale-bias", "materials/a", -100, {1.0f}, {6}},
		{"same material, scale-bias 1", "materials/a", 1, {1.0f, 2.0f}, {3, 3}},
		{"same material, scale-bias 0", "materials/a.zmat", 0, {1.0f}, {6}},
		{"other material", "materials/b", -100, {1.0f, 1.0f}, {3, 3}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDmeMeshBuilder b = QuadMesh();
		// Two face sets split the quad along its diagonal 0-2. Only the second one, face set 1,
		// gets the bias.
		b.Faces({0, 1, 2}, "materials/a").Faces({0, 2, 3}, c.m_pszSecondMaterial);
		if (c.m_nSecondBias != -100)
			b.m_pMesh->GetFaceSet(1)->SetValue("lightmapScaleBias", c.m_nSecondBias);
		ASSERT_TRUE(Convert(b.Finish()));
		ASSERT_EQ(m_Meshes.Count(), int(c.m_Scales.size()));
		for (int i = 0; i < m_Meshes.Count(); ++i)
		{
			EXPECT_EQ(m_Meshes[i]->m_flLightmapScale, c.m_Scales[size_t(i)]);
			EXPECT_EQ(m_Meshes[i]->m_nVertexCount, c.m_VertexCounts[size_t(i)]);
			EXPECT_EQ(m_Meshes[i]->m_nIndexCount, c.m_VertexCounts[size_t(i)]);
		}
		// The merged mesh's second triangle indexes its own vertices.
		if (m_Meshes.Count() == 1)
		{
			// The first triangle owns vertices 0 to 2 and the second 3 to 5. If indices were not
			// moved up when merging, the last one would be 2. Vertex 5 is the quad's corner 3, at
			// (0, 1, 0).
			EXPECT_EQ(m_Meshes[0]->m_pIndices[5], 5);
			EXPECT_EQ(ReadVector(*m_Meshes[0], 5, "position"), Vector(0, 1, 0));
		}
		for (CMesh* pMesh : m_Meshes)
			delete pMesh;
		// The list must be emptied as well as its meshes deleted: the next case counts from zero,
		// and TearDown would otherwise delete the same meshes again.
		m_Meshes.RemoveAll();
	}
}

TEST_F(DmeMeshToMesh, PositionsAndDirectionsThroughTheTransform)
{
	CDmeMeshBuilder b;
	b.Positions({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2});
	// A single value shared by all three vertex indices, so the expected result does not depend on
	// which corner a vertex came from.
	b.Field<Vector>("normal$0", AT_VECTOR3_ARRAY, {{0, 0, 2}}, {0, 0, 0});
	b.Field<Vector>("restposition$0", AT_VECTOR3_ARRAY, {{3, 0, 0}}, {0, 0, 0});
	b.Field<Vector4D>("tangent$0", AT_VECTOR4_ARRAY, {{0, 5, 0, -1}}, {0, 0, 0});
	b.Field<float>("speed$0", AT_FLOAT_ARRAY, {7.0f}, {0, 0, 0});
	b.Faces({0, 1, 2}, "materials/a");
	CDmeMesh* pDmeMesh = b.Finish();

	// A quarter turn about z, a move by (10, 0, 0) and positions scaled by 2.
	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	// The matrix maps (x, y, z) to (10 - y, x, z).
	transform.m_flMatVal[0][0] = 0;
	transform.m_flMatVal[0][1] = -1;
	transform.m_flMatVal[1][0] = 1;
	transform.m_flMatVal[1][1] = 0;
	transform.m_flMatVal[0][3] = 10;
	DmeMeshConversionOptions_t options;
	// The scale applies after the transform and so also doubles the move: (1, 0, 0) goes to (10,
	// 1, 0) and then (20, 2, 0). Scaling first would give (10, 2, 0).
	ASSERT_TRUE(ConvertDmeMeshToMeshes(options, pDmeMesh, nullptr, b.m_pState, transform, 2.0f, nullptr));
	ASSERT_EQ(options.m_Meshes.Count(), 1);
	// The test owns the meshes in options; the unique_ptr frees this one even when a later
	// assertion leaves the test early.
	std::unique_ptr<CMesh> pMesh(options.m_Meshes[0]);
	EXPECT_EQ(options.m_Sources[0], nullptr);
	for (int v = 0; v < 3; ++v)
	{
		const Vector p = ReadVector(*pMesh, v, "position");
		EXPECT_TRUE(p == Vector(20, 2, 0) || p == Vector(18, 0, 0) || p == Vector(20, 0, 2)) << p.x << " " << p.y << " " << p.z;
		// The normal (0, 0, 2) comes out as a unit vector; a second "position" field is a direction.
		const Vector n = ReadVector(*pMesh, v, "normal");
		EXPECT_NEAR(n.z, 1.0f, 1e-6f);
		// Directions are rotated and brought to unit length, without move or scale: (3, 0, 0)
		// turns to (0, 3, 0) and ends as (0, 1, 0).
		const Vector r = ReadVector(*pMesh, v, "restposition");
		EXPECT_NEAR(r.x, 0.0f, 1e-6f);
		EXPECT_NEAR(r.y, 1.0f, 1e-6f);
		// Read directly because ReadVector drops the fourth component. The tangent's xyz goes from
		// (0, 5, 0) to (-1, 0, 0), while its w of -1 must pass through unchanged.
		const float* t = pMesh->Vertex(v) + Attribute(*pMesh, "tangent")->m_nOffset;
		EXPECT_NEAR(t[0], -1.0f, 1e-6f);
		EXPECT_NEAR(t[1], 0.0f, 1e-6f);
		EXPECT_EQ(t[3], -1.0f);
		EXPECT_EQ(pMesh->Vertex(v)[Attribute(*pMesh, "speed")->m_nOffset], 7.0f);
	}
}

TEST_F(DmeMeshToMesh, TextureCoordinatePrecisionAndFlippedV)
{
	struct Case_t
	{
		const char* m_pszName;
		float m_flU;
		int m_nForce; // -1: no attribute
		bool m_bFlip;
		bool m_bHighPrecision;
	};
	// Large coordinates ask for full precision by magnitude, so -16.5 counts like 17. The
	// attribute can only switch it on: set to false, it does not hold back a u of 17.
	const Case_t cases[] = {
		{"small values", 0.5f, -1, false, false},
		{"u of 17", 17.0f, -1, false, true},
		{"u of -16.5", -16.5f, -1, false, true},
		{"forced", 0.5f, 1, false, true},
		{"forced off", 17.0f, 0, false, true},
		{"flipped", 0.5f, -1, true, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDmeMeshBuilder b;
		b.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
		b.Field<Vector2D>("texcoord$0", AT_VECTOR2_ARRAY, {{c.m_flU, 0.25f}}, {0, 0, 0});
		b.Field<Vector2D>("texcoord$1", AT_VECTOR2_ARRAY, {{0.5f, 0.25f}}, {0, 0, 0});
		b.Field<Vector2D>("uv$0", AT_VECTOR2_ARRAY, {{0.5f, 0.25f}}, {0, 0, 0});
		b.Faces({0, 1, 2}, "materials/a");
		if (c.m_nForce >= 0)
			b.m_pMesh->SetValue("forceHighPrecisionTexcoords", c.m_nForce == 1);
		b.m_pState->SetValue("flipVCoordinates", c.m_bFlip);
		ASSERT_TRUE(Convert(b.Finish()));
		// The meshes of earlier cases are still in the list, so the one just made is the last.
		const CMesh& mesh = *m_Meshes[m_Meshes.Count() - 1];
		EXPECT_EQ(Attribute(mesh, "texcoord", 0)->m_bFullPrecision, c.m_bHighPrecision ? 1 : 0);
		// Precision is decided for each field: a large u in texcoord 0 leaves texcoord 1 as it
		// was, and only forcing reaches both. The field "uv" stays at low precision even when
		// forced.
		EXPECT_EQ(Attribute(mesh, "texcoord", 1)->m_bFullPrecision, c.m_nForce == 1 ? 1 : 0);
		EXPECT_EQ(Attribute(mesh, "uv")->m_bFullPrecision, 0);
		// Every 2-vector flips, not only texture coordinates.
		EXPECT_EQ(ReadVector(mesh, 0, "texcoord", 1).y, c.m_bFlip ? 0.75f : 0.25f);
		// A flip replaces v by 1 - v, so 0.25 becomes 0.75.
		EXPECT_EQ(ReadVector(mesh, 0, "uv").y, c.m_bFlip ? 0.75f : 0.25f);
	}
}

TEST_F(DmeMeshToMesh, MeshSettingsAndKeyValues)
{
	CDmeMeshBuilder b = QuadMesh();
	b.Faces({0, 1, 2, 3}, "materials/a");
	CDmeMesh* pDmeMesh = b.Finish();
	pDmeMesh->SetValue("NoCollapse", true);
	pDmeMesh->SetValue("MeshID", 12);
	pDmeMesh->SetValue("UseTintColor", true);
	pDmeMesh->SetValue("TintColor", Vector4D(0.5f, 0.25f, 1, 1));
	pDmeMesh->SetValue("CollisionType", 3);

	CDmElement* pKeys = NewElement("DmElement", "keys");
	pKeys->SetValue("lod", 2);
	CDmElement* pSub = NewElement("DmElement", "sub");
	pSub->SetValue("kind", "rock");
	pSub->SetValue("weight", 0.5f);
	pKeys->CreateAttribute("$keyValueChildren", AT_ELEMENT_ARRAY);
	// The array refers to the child by handle, and the attribute has to be created before it can
	// be found here.
	CDmArrayRef<DmElementHandle_t>(pKeys->FindAttribute("$keyValueChildren")).AddToTail(pSub->GetHandle());
	// This bool, the string array and the element array below cannot become keys; each must
	// produce its own message and be left out of the block.
	pKeys->SetValue("flags", true);
	pKeys->CreateAttribute("tags", AT_STRING_ARRAY);
	pKeys->CreateAttribute("others", AT_ELEMENT_ARRAY);
	pDmeMesh->SetValue("meshUtilsKeyValues", pKeys->GetHandle());

	testsupport::CLogCapture log;
	ASSERT_TRUE(Convert(pDmeMesh));
	ASSERT_EQ(m_Meshes.Count(), 1);
	const CMesh& mesh = *m_Meshes[0];
	EXPECT_EQ(mesh.m_bNoCollapse, 1);
	EXPECT_EQ(mesh.m_bPackToSharedVB, 0);
	EXPECT_EQ(mesh.m_nMeshId, 12u);
	EXPECT_EQ(mesh.m_bUseTintColor, 1);
	EXPECT_EQ(mesh.m_vTintColor, Vector4D(0.5f, 0.25f, 1, 1));
	EXPECT_EQ(mesh.m_nCollisionType, 3);

	// The children first, then the element's own keys in attribute order; other types are reported.
	ASSERT_NE(mesh.GetKeyValues(), nullptr);
	EXPECT_STREQ(mesh.GetKeyValues()->GetName(), "meshUtilsKeyValues");
	std::vector<std::string> keys;
	for (KeyValues* pKey = mesh.GetKeyValues()->GetFirstSubKey(); pKey; pKey = pKey->GetNextKey())
		keys.push_back(pKey->GetName());
	std::vector<std::string> expected = {"sub"};
	// The expected order is taken from the element itself, so the test does not depend on where
	// the data model puts built-in attributes such as "name", which is a string and becomes a key
	// too.
	for (const CDmAttribute* pAttribute = pKeys->FirstAttribute(); pAttribute; pAttribute = pAttribute->NextAttribute())
	{
		const int nType = pAttribute->GetType();
		if (nType == AT_INT || nType == AT_FLOAT || nType == AT_STRING)
			expected.push_back(pAttribute->GetName());
	}
	EXPECT_EQ(keys, expected);
	EXPECT_NE(std::find(keys.begin(), keys.end(), "name"), keys.end());
	KeyValues* pRoot = mesh.GetKeyValues();
	EXPECT_EQ(pRoot->GetInt("lod"), 2);
	EXPECT_STREQ(pRoot->GetString("name"), "keys");
	EXPECT_STREQ(pRoot->FindKey("sub")->GetString("kind"), "rock");
	EXPECT_EQ(pRoot->FindKey("sub")->GetFloat("weight"), 0.5f);
	EXPECT_STREQ(pRoot->FindKey("sub")->GetString("name"), "sub");
	EXPECT_TRUE(log.Has("DmeAttributesToKeyValues: Unexpected type 4 of attribute flags\n"));
	EXPECT_TRUE(log.Has("DmeAttributesToKeyValues: Unexpected type 37 of attribute tags\n"));
	EXPECT_TRUE(log.Has("DmeAttributesToKeyValues: Unexpected array element others\n"));
	EXPECT_FALSE(log.Has("$keyValueChildren"));
}

TEST_F(DmeMeshToMesh, TintColorOfAnotherTypeReadsAsZero)
{
	CDmeMeshBuilder b = QuadMesh();
	b.Faces({0, 1, 2}, "materials/a");
	CDmeMesh* pDmeMesh = b.Finish();
	pDmeMesh->SetValue("TintColor", Vector(1, 1, 1));
	testsupport::CLogCapture log;
	ASSERT_TRUE(Convert(pDmeMesh));
	// A three-component colour is not widened to four; the whole value reads as zero and the
	// mismatch is logged, yet the conversion succeeds.
	EXPECT_EQ(m_Meshes[0]->m_vTintColor, Vector4D(0, 0, 0, 0));
	EXPECT_TRUE(log.Has(" * Requested DmAttribute of value of type \"vector4\" From DmAttribute \"TintColor\""));
	EXPECT_EQ(m_Meshes[0]->m_nCollisionType, 255); // -1 when absent
}

TEST_F(DmeMeshToMesh, FacesWithTooFewIndicesWarnOncePerRun)
{
	// The only test of the program that converts such faces: the warning has not been printed before it.
	for (int nRun = 0; nRun < 2; ++nRun)
	{
		SCOPED_TRACE(nRun);
		CDmeMeshBuilder b = QuadMesh();
		// Two faces of two corners each. Both are dropped, and the call still returns true with an
		// empty mesh list.
		b.Faces({0, 1, -1, 2, 3, -1}, "materials/a");
		// A new capture for each run, so the second comparison with an empty text proves that the
		// warning was not repeated.
		testsupport::CLogCapture log;
		DmeMeshConversionOptions_t options;
		DmeMeshSource_t source{"models/rock.zmdl"};
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		ASSERT_TRUE(ConvertDmeMeshToMeshes(options, b.Finish(), &source, b.m_pState, identity, 1.0f, nullptr));
		EXPECT_EQ(options.m_Meshes.Count(), 0);
		EXPECT_EQ(log.All(), nRun == 0 ? "Mesh models/rock.zmdl has poylgonal faces defined which have bad vertex counts, these will be "
										 "ignored\n"
									   : "");
	}
}

TEST_F(DmeMeshToMesh, SkinnedBlendFields)
{
	// Two joints per position: each vertex reads its position's pair of weights and indices.
	struct Case_t
	{
		const char* m_pszName;
		int m_nWeights;
		bool m_bConverted;
	};
	// Three positions with two joints each need exactly 3 * 2 = 6 weights; one more or one fewer
	// refuses the mesh.
	const Case_t cases[] = {{"matching", 6, true}, {"one weight short", 5, false}, {"one weight too many", 7, false}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDmeMeshBuilder b;
		b.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
		std::vector<float> weights;
		for (int i = 0; i < c.m_nWeights; ++i)
			weights.push_back(0.1f * float(i));
		// The blend fields have no index arrays of their own, so they are made by hand.
		CDmeVertexData* pState = b.m_pState;
		CDmArrayRef<float>(pState, "blendweights$0", true).CopyArray(weights.data(), int(weights.size()));
		const int indices[6] = {0, 1, 1, 0, 0, 1};
		CDmArrayRef<int>(pState, "blendindices$0", true).CopyArray(indices, 6);
		// The field names are also entered in the state's vertexFormat list, since these arrays do
		// not go through the builder's Field call.
		CDmArrayRef<CUtlSymbolLarge> format(pState->FindAttribute("vertexFormat"));
		format.AddToTail(DmInternString("blendweights$0"));
		format.AddToTail(DmInternString("blendindices$0"));
		pState->SetValue("jointCount", 2);
		b.Faces({0, 1, 2}, "materials/a");
		b.m_pMesh->SetName("body");

		testsupport::CLogCapture log;
		EXPECT_EQ(Convert(b.Finish()), c.m_bConverted);
		if (!c.m_bConverted)
		{
			EXPECT_EQ(m_Meshes.Count(), 0);
			EXPECT_TRUE(log.Contains("Mesh body skipped: Please make sure you deleted history on the mesh before exporting.\nThe mesh "
								"apparently has 3 vertices, but " +
				std::to_string(c.m_nWeights) + " blendWeights in field blendweights$0, while having 2 weights per vertex\n"))
				<< log.All();
			// A refused mesh added nothing to m_Meshes, so there is nothing to free before the
			// next case.
			continue;
		}
		ASSERT_EQ(m_Meshes.Count(), 1);
		const CMesh& mesh = *m_Meshes[0];
		const MeshAttribute_t* pWeights = Attribute(mesh, "blendweights");
		ASSERT_NE(pWeights, nullptr);
		EXPECT_EQ(pWeights->m_nComponentCount, 2);
		for (int v = 0; v < 3; ++v)
		{
			const Vector p = ReadVector(mesh, v, "position");
			const int nPosition = p == Vector(0, 0, 0) ? 0 : p == Vector(1, 0, 0) ? 1 : 2;
			// Position n owns entries 2n and 2n + 1. For position 2 the second weight is entry 5,
			// which is 0.5, and the second index is entry 5, which is 1.
			EXPECT_EQ(mesh.Vertex(v)[pWeights->m_nOffset + 1], weights[size_t(2 * nPosition + 1)]);
			int nIndex = -1;
			// Joint indices are stored as int bits in a float slot. Reading the slot as a float
			// would give a different number, so the bytes are copied.
			std::memcpy(&nIndex, mesh.Vertex(v) + Attribute(mesh, "blendindices")->m_nOffset + 1, sizeof(int));
			EXPECT_EQ(nIndex, indices[2 * nPosition + 1]);
		}
		for (CMesh* pMesh : m_Meshes)
			delete pMesh;
		m_Meshes.RemoveAll();
	}
}

TEST_F(DmeMeshToMesh, EntriesPastTheValuesReadAsNoValue)
{
	CDmeMeshBuilder b;
	b.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
	// With two values only entry 1 is valid; 2 is the first one past the end and 40000 is far past
	// it. The alpha field adds a negative entry. Such entries read as zero and do not refuse the
	// mesh.
	b.Field<Vector>("normal$0", AT_VECTOR3_ARRAY, {{0, 0, 1}, {0, 1, 0}}, {1, 2, 40000});
	b.Field<float>("alpha$0", AT_FLOAT_ARRAY, {0.5f}, {0, 1, -3});
	b.Faces({0, 1, 2}, "materials/a");
	ASSERT_TRUE(Convert(b.Finish()));
	const CMesh& mesh = *m_Meshes[0];
	for (int v = 0; v < 3; ++v)
	{
		const Vector p = ReadVector(mesh, v, "position");
		const int nCorner = p == Vector(0, 0, 0) ? 0 : p == Vector(1, 0, 0) ? 1 : 2;
		const Vector normals[3] = {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
		EXPECT_EQ(ReadVector(mesh, v, "normal"), normals[nCorner]) << "corner " << nCorner;
		EXPECT_EQ(mesh.Vertex(v)[Attribute(mesh, "alpha")->m_nOffset], nCorner == 0 ? 0.5f : 0.0f) << "corner " << nCorner;
	}
}

TEST_F(DmeMeshToMesh, RefusedElementMeshes)
{
	// The name goes to the state, and a mesh whose only state is called "pose" is refused although
	// its faces are valid.
	CDmeMeshBuilder other("pose");
	other.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
	other.Faces({0, 1, 2}, "materials/a");
	EXPECT_FALSE(Convert(other.Finish()));
	EXPECT_FALSE(Convert(nullptr));
	EXPECT_EQ(m_Meshes.Count(), 0);

	// Faces without material give an empty name; materials can be ignored.
	CDmeMeshBuilder b = QuadMesh();
	b.Faces({0, 1, 2}, nullptr).Faces({0, 2, 3}, "materials/b");
	DmeMeshConversionOptions_t options;
	// With materials ignored, the set without a material and the one with "materials/b" fall into
	// one mesh of 3 + 3 vertices with an empty material name.
	options.m_bIgnoreMaterials = true;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	ASSERT_TRUE(ConvertDmeMeshToMeshes(options, b.Finish(), nullptr, b.m_pState, identity, 1.0f, nullptr));
	ASSERT_EQ(options.m_Meshes.Count(), 1);
	EXPECT_STREQ(options.m_Meshes[0]->m_Material.Get(), "");
	EXPECT_EQ(options.m_Meshes[0]->m_nVertexCount, 6);
	delete options.m_Meshes[0];
}

TEST_F(DmeMeshToMesh, WeldingPositionMapAndNoCollapseOptions)
{
	// A quad whose two triangles share the corners at positions 0 and 2; cloth data asks for the position map.
	CDmeMeshBuilder b = QuadMesh();
	b.Field<float>("cloth_enable$0", AT_FLOAT_ARRAY, {1.0f}, {0, 0, 0, 0});
	b.Faces({0, 1, 2, 3}, "materials/a");
	CDmeMesh* pDmeMesh = b.Finish();
	// No NoCollapse attribute is set on this mesh. With m_bKeepNoCollapse off and a delta state
	// present, m_bNoCollapse is still expected to be 1.
	pDmeMesh->AddDeltaState(g_pDataModel->GetElement<CDmeVertexDeltaData>(g_pDataModel->CreateElement("DmeVertexDeltaData", "smile")));

	DmeMeshConversionOptions_t options;
	options.m_bWeldByPosition = true;
	options.m_bPositionMap = true;
	options.m_bKeepNoCollapse = false;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	ASSERT_TRUE(ConvertDmeMeshToMeshes(options, pDmeMesh, nullptr, b.m_pState, identity, 1.0f, nullptr));
	ASSERT_EQ(options.m_Meshes.Count(), 1);
	std::unique_ptr<CMesh> pMesh(options.m_Meshes[0]);
	// Welding brings the six triangle corners down to the four positions, while the index count
	// stays at 6.
	EXPECT_EQ(pMesh->m_nVertexCount, 4);
	EXPECT_EQ(pMesh->m_nIndexCount, 6);
	EXPECT_EQ(pMesh->m_bNoCollapse, 1);
	const MeshAttribute_t* pMap = Attribute(*pMesh, "dme_position_map");
	ASSERT_NE(pMap, nullptr);
	EXPECT_EQ(pMap->m_nComponentCount, 1);
	EXPECT_EQ(pMap->m_nOffset, pMesh->m_nFloatsPerVertex - 1);
	for (int i = 0; i < 6; ++i)
	{
		const int v = pMesh->m_pIndices[i];
		int nPosition = -1;
		std::memcpy(&nPosition, pMesh->Vertex(v) + pMap->m_nOffset, sizeof(int));
		const Vector corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
		// The range is asserted first because nPosition indexes the corners array below.
		ASSERT_GE(nPosition, 0);
		ASSERT_LT(nPosition, 4);
		EXPECT_EQ(ReadVector(*pMesh, v, "position"), corners[nPosition]);
	}
}

TEST_F(DmeMeshToMesh, WeldingPositionEntriesFarPastThePositionValues)
{
	// A damaged file's position entries name values the state does not have, the largest int among them: welding
	// still shares one vertex per position number (their positions read as no value) and sizes nothing by the number.
	CDmeMeshBuilder b;
	// Vertex indices 2 and 5 share one position number and 0 and 4 another, while 3 has its own.
	b.Positions({{0, 0, 0}, {1, 0, 0}}, {0, 1, INT32_MAX, INT32_MAX - 1, 0, INT32_MAX});
	b.Faces({0, 1, 2, -1, 4, 5, 3}, "materials/a");
	DmeMeshConversionOptions_t options;
	options.m_bWeldByPosition = true;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	ASSERT_TRUE(ConvertDmeMeshToMeshes(options, b.Finish(), nullptr, b.m_pState, identity, 1.0f, nullptr));
	ASSERT_EQ(options.m_Meshes.Count(), 1);
	std::unique_ptr<CMesh> pMesh(options.m_Meshes[0]);
	ASSERT_EQ(pMesh->m_nIndexCount, 6);
	EXPECT_EQ(pMesh->m_nVertexCount, 4);
	// Vertices are numbered by first use. The first face makes 0, 1 and 2; the second reuses 0 for
	// vertex index 4 and 2 for vertex index 5, then adds 3.
	const int expected[6] = {0, 1, 2, 0, 2, 3};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(pMesh->m_pIndices[i], expected[i]) << "corner " << i;
	EXPECT_EQ(ReadVector(*pMesh, 1, "position"), Vector(1, 0, 0));
	// Vertices 0, 2 and 3 all lie at the origin yet stay separate, because welding compares
	// position numbers and not coordinates.
	EXPECT_EQ(ReadVector(*pMesh, 2, "position"), Vector(0, 0, 0));
	EXPECT_EQ(ReadVector(*pMesh, 3, "position"), Vector(0, 0, 0));
}
