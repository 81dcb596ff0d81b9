// The map road of brush geometry without the converter: a box brush of two materials with one side displaced at
// power 3 becomes a mesh node (construction, bad-face clean-up, pivot centring), is saved as keyvalues2 and binary,
// and reads back equal; the saved text matches a checked file with element ids masked.
#include "dravikpolymeshtestsupport.h"
#include "maptestfixture.h"
#include "meshes/mapmesh_brushes.h"

#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using namespace DravikMeshTest;

constexpr const char* kRoadFixture = "mapmesh_road_box.kv2";

float Height(float x, float y)
{
	return 2.0f + std::sin(x * 0.25f) + 0.5f * std::cos(y * 0.125f);
}

TexturePlanePolygon_t Side(const Vector (&corners)[4], const char* material)
{
	TexturePlanePolygon_t polygon;
	for (const Vector& p : corners)
	{
		TexturePlaneVertex_t& v = polygon.m_Vertices[polygon.m_Vertices.AddToTail()];
		v.m_vPosition = p;
		v.m_vTexcoord = Vector2D(p.x / 32.0f + p.z / 64.0f, p.y / 32.0f);
	}
	polygon.m_Material = material;
	return polygon;
}

// The 16-unit box brush at (32, 16, 0): its top displaced at power 3 by Height, the top's grid laid out the way the
// mesh lays out corner patches (row towards the previous corner, column towards the next), starting at corner 0.
CUtlVector<TexturePlanePolygon_t> BoxBrush()
{
	const Vector o(32, 16, 0);
	const float s = 16.0f;
	auto P = [&](int i) { return Vector(o.x + (i & 1 ? s : 0), o.y + (i & 2 ? s : 0), o.z + (i & 4 ? s : 0)); };
	const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	CUtlVector<TexturePlanePolygon_t> sides;
	for (int f = 0; f < 6; ++f)
	{
		const Vector corners[4] = {P(loops[f][0]), P(loops[f][1]), P(loops[f][2]), P(loops[f][3])};
		sides.AddToTail(Side(corners, f == 1 ? "materials/ground/grass.zmat" : "materials/brick/wall.zmat"));
	}

	TexturePlanePolygon_t& top = sides[1];
	top.m_nDisplacementPower = 3;
	top.m_vDisplacementStart = top.m_Vertices[0].m_vPosition;
	const int K = 4;
	const Vector centre = (P(4) + P(5) + P(6) + P(7)) * 0.25f;
	for (int c = 0; c < 4; ++c)
	{
		const Vector corner = top.m_Vertices[c].m_vPosition;
		const Vector next = top.m_Vertices[(c + 1) % 4].m_vPosition;
		const Vector prev = top.m_Vertices[(c + 3) % 4].m_vPosition;
		const Vector towardsPrev = (corner + prev) * 0.5f;
		const Vector towardsNext = (corner + next) * 0.5f;
		DisplacementCorner_t& patch = top.m_DisplacementCorners[top.m_DisplacementCorners.AddToTail()];
		for (int i = 0; i <= K; ++i)
		{
			const float v = float(i) / float(K);
			const Vector a = corner + (towardsPrev - corner) * v;
			const Vector b = towardsNext + (centre - towardsNext) * v;
			for (int j = 0; j <= K; ++j)
			{
				const float u = float(j) / float(K);
				Vector p = a + (b - a) * u;
				p.z += Height(p.x, p.y);
				TexturePlaneVertex_t& sample = patch[patch.AddToTail()];
				sample.m_vPosition = p;
				sample.m_vTexcoord = Vector2D(p.x / 32.0f, p.y / 32.0f);
			}
		}
	}
	return sides;
}

// Text with every element id masked, and the node ids drawn at random on creation (reference id, random seed).
std::string MaskIds(const std::string& text)
{
	const char* const keys[] = {"\"id\" \"elementid\" \"", "\"referenceID\" \"uint64\" \"", "\"randomSeed\" \"int\" \""};
	std::stringstream in(text);
	std::string line, out;
	while (std::getline(in, line))
	{
		for (const char* key : keys)
		{
			const size_t at = line.find(key);
			if (at != std::string::npos)
				line = line.substr(0, at) + key + "<id>\"";
		}
		out += line + "\n";
	}
	return out;
}

// The mesh node's block of a saved world (a loaded world adds keys of its own to the world element).
std::string MeshNodeText(const std::string& text)
{
	const size_t from = text.find("\"CMapMesh\"");
	const size_t to = text.find("\"relayPlugData\"", from);
	return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
}

int Count(const std::string& text, const char* what)
{
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		++n;
	return n;
}

class MapMeshRoadTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
	}

	static std::string Save(CMapWorld* world, const char* encoding)
	{
		world->PreSaveToFile();
		const bool text = std::strcmp(encoding, "binary") != 0;
		CUtlBuffer buf(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", world->GetHandle()));
		world->PostSaveToFile();
		return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellMaxPut()));
	}

	static CMapWorld* Load(const std::string& bytes, bool text)
	{
		CUtlBuffer in(bytes.data(), int(bytes.size()), (text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		EXPECT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, "road.zmap", CR_FORCE_COPY, &hRoot, 0));
		CMapWorld* loaded = g_pDataModel->GetElement<CMapWorld>(hRoot);
		if (loaded)
		{
			loaded->PostLoadFromFile();
			loaded->InitializeAfterLoad(nullptr);
		}
		return loaded;
	}

	// The converter's calls for one brush.
	CMapMesh* BuildBrush()
	{
		CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, "brush", __FILE__, __LINE__);
		EXPECT_NE(mesh, nullptr);
		if (!mesh)
			return nullptr;
		mesh->GetMesh().SetLoadMaterials(false);
		mesh->ConstructFromTexturePlanePolygons(BoxBrush(), MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
		mesh->RemoveBadFaces();
		mesh->CenterPivotOnMesh();
		EXPECT_TRUE(m_pWorld->AddChild(mesh));
		return mesh;
	}
};

TEST_F(MapMeshRoadTest, BrushMeshSavesAndReadsBackEqual)
{
	CMapMesh* mesh = BuildBrush();
	ASSERT_NE(mesh, nullptr);
	const CDravikPolyMesh& built = mesh->GetMesh();
	// Six sides over eight corners, except that the displaced top keeps its own four.
	EXPECT_EQ(built.GetFaceCount(), 6);
	EXPECT_EQ(built.GetVertexCount(), 12);
	EXPECT_EQ(built.GetMaterialCount(), 2);
	const int nSamples = built.GetSubdivisionSampleTotal();
	EXPECT_GT(nSamples, 0);
	EXPECT_NEAR(mesh->GetOrigin().x, 40.0f, 1e-4f);
	EXPECT_NEAR(mesh->GetOrigin().y, 24.0f, 1e-4f);

	const std::string text = Save(m_pWorld, "keyvalues2");
	EXPECT_EQ(Count(text, "\"meshData\" \"CDmePolygonMesh\""), 1);
	EXPECT_EQ(mesh->GetMeshDataHandle(), DMELEMENT_HANDLE_INVALID);
	const std::string binary = Save(m_pWorld, "binary");

	for (bool bText : {true, false})
	{
		SCOPED_TRACE(bText ? "keyvalues2" : "binary");
		CMapWorld* loaded = Load(bText ? text : binary, bText);
		ASSERT_NE(loaded, nullptr);
		auto* node = dynamic_cast<CMapMesh*>(loaded->FindNodeByName("brush"));
		ASSERT_NE(node, nullptr);
		EXPECT_EQ(node->GetMesh().GetFaceCount(), 6);
		EXPECT_EQ(node->GetMesh().GetSubdivisionSampleTotal(), nSamples);
		// Everything the file holds of the mesh node (topology, streams, samples, attributes) comes back: the
		// loaded node writes the same text.
		const std::string again = MeshNodeText(MaskIds(Save(loaded, "keyvalues2")));
		EXPECT_FALSE(again.empty());
		EXPECT_EQ(again, MeshNodeText(MaskIds(text)));
		loaded->DestroyElementTree();
	}

	// The checked file: one mesh node at the box's centre (40, 24, 9.39), twelve vertices (the displaced top keeps its
	// own four), the top on material 1 at level 3 with 4 x 25 displacement samples, zero at each corner vertex.
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR) + "/data/" + kRoadFixture, std::ios::binary);
	std::stringstream expected;
	expected << in.rdbuf();
	// The header line's format version depends on the format updaters installed in the process; the body is compared.
	auto body = [](const std::string& t) { return t.substr(std::min(t.size(), t.find('\n') + 1)); };
	EXPECT_EQ(body(MaskIds(text)), body(expected.str()));
}
} // namespace
