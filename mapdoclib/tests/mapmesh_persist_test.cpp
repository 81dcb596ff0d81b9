// Mesh nodes in map files: the mesh is written as one "meshData" element per node that lives only while the file is
// written, read back equal from keyvalues2 and binary files, and an older file's "dmemesh" element is converted once.
#include "dravikpolymeshtestsupport.h"
#include "maptestfixture.h"
#include "mapworldfiletestsupport.h"

#include <datamodel/dmattribute.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <meshutils/polygonmeshstreams.h>
#include <polymeshelements/dmepolygonmesh.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/utlbuffer.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Matches are counted without overlap, because the search resumes behind the last hit: "aa" is
// found twice in "aaaa". The searched text must not be empty, or the position would never advance
// and the loop would not end.
int CountOccurrences(const std::string& text, const std::string& what)
{
	int count = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
		++count;
	return count;
}

// The positions come in the order GetAllVertices lists the vertices, so comparing two results also
// compares vertex order.
std::vector<Vector> Positions(const CPolygonMesh& mesh)
{
	std::vector<Vector> out;
	PolygonMeshHandleList_t vertices;
	mesh.GetTopology().GetAllVertices(vertices);
	for (const VertexHandle_t& v : vertices)
		out.push_back(DravikMeshTest::Position(mesh, v));
	return out;
}

// One entry per face in the mesh's own walk order. A face whose material name is null gives an
// empty string, since a std::string cannot be built from a null pointer.
std::vector<std::string> FaceMaterials(const CDravikPolyMesh& mesh)
{
	std::vector<std::string> out;
	for (FaceHandle_t f = mesh.GetFirstFace(); f != POLYGONMESH_INVALID_HANDLE; f = mesh.GetNextFace(f))
		out.push_back(mesh.GetFaceMaterialName(f) ? mesh.GetFaceMaterialName(f) : "");
	return out;
}

// It walks the faces as FaceMaterials does, so on an unchanged mesh entry i of both lists belongs
// to the same face.
std::vector<int> FaceLevels(const CDravikPolyMesh& mesh)
{
	std::vector<int> out;
	for (FaceHandle_t f = mesh.GetFirstFace(); f != POLYGONMESH_INVALID_HANDLE; f = mesh.GetNextFace(f))
		out.push_back(mesh.GetFaceSubdivisionLevel(f));
	return out;
}

// The text with every element id line removed (new elements get fresh ids on every save).
std::string WithoutIds(const std::string& text)
{
	// getline strips the line end and the loop puts one back, so a text without a final newline
	// gains one. That does no harm as long as both sides of a comparison pass through here.
	std::stringstream in(text);
	std::string line, out;
	while (std::getline(in, line))
	{
		if (line.find("\"id\" \"elementid\"") == std::string::npos)
			out += line + "\n";
	}
	return out;
}

// The file is opened in binary mode, so its line ends arrive unchanged. A file that cannot be
// opened gives an empty string, which the caller has to check for.
std::string ReadFixture(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR) + "/data/" + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}
} // namespace

class MapMeshPersistTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}
	CMapMesh* AddMesh(const char* name)
	{
		auto* mesh = static_cast<CMapMesh*>(Add(m_pWorld, name, "CMapMesh"));
		return mesh;
	}

	// A box with two materials, one face subdivided at level 2, and properties off their defaults.
	CMapMesh* AddStoredBox(const char* name, const Vector& origin)
	{
		// The box is centred on the node's own origin and the node is then moved, so a test can
		// tell vertex positions from the node's origin.
		CMapMesh* node = AddMesh(name);
		CDravikPolyMesh& mesh = node->GetMesh();
		const DravikMeshTest::Built_t built = DravikMeshTest::Box(mesh, Vector(-1, -2, -3), Vector(1, 2, 3));
		// Faces 0 to 3 get the first material and faces 4 and 5 the second, which covers all six
		// and leaves none without a name.
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 4, "materials/dev/a.zmat");
		mesh.AssignMaterialToFaces(built.m_Faces.data() + 4, 2, "materials/dev/b.zmat");
		{
			// The braces end this edit before the node's properties are set below.
			CPolygonMeshScopedEdit edit(&mesh, "Subdivide");
			mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 2);
		}
		node->SetOrigin(origin);
		node->SetSmoothingAngle(60.0f);
		// The colour's alpha is 255 while the render amount is 128, so a reader that took one for
		// the other would show up in the checks after loading.
		node->SetRenderColor(Color(10, 20, 30, 255));
		node->SetRenderAmount(128);
		node->SetPhysicsGroup("debris");
		node->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
		node->SetFadeMinDist(100.0f);
		return node;
	}

	static std::string Save(CMapWorld* world, const char* encoding)
	{
		return MapWorldFileTest::SaveWorld(world, encoding);
	}
	static CMapWorld* Load(const std::string& bytes, bool text)
	{
		return MapWorldFileTest::LoadWorld(bytes, text, "meshes.zmap");
	}
};

TEST_F(MapMeshPersistTest, MeshDataExistsOnlyWhileTheFileIsWritten)
{
	CMapMesh* a = AddStoredBox("a", Vector(0, 0, 0));
	CMapMesh* b = AddStoredBox("b", Vector(10, 0, 0));
	const std::string saved = Save(m_pWorld, "keyvalues2");
	// One element for each of the two boxes. The pattern holds attribute name and type together,
	// so other uses of either word are not counted.
	EXPECT_EQ(CountOccurrences(saved, "\"meshData\" \"CDmePolygonMesh\""), 2);
	// The tint is stored under its serialisation name; the node's name is no embedded property.
	EXPECT_NE(saved.find("\"tintColor\" \"color\" \"10 20 30 255\""), std::string::npos);
	EXPECT_EQ(saved.find("\"rendercolor\""), std::string::npos);
	// The search starts at the first "EmbeddedProperty", because the node's name is rightly
	// written elsewhere in the file as the name of its element.
	EXPECT_EQ(saved.find("\"name\" \"string\" \"a\"", saved.find("EmbeddedProperty")), std::string::npos);
	for (CMapMesh* node : {a, b})
	{
		// The handle is cleared after the save, but the mesh itself keeps its six faces: the
		// written element is a separate copy of the data.
		EXPECT_EQ(node->GetMeshDataHandle(), DMELEMENT_HANDLE_INVALID);
		EXPECT_EQ(node->GetMesh().GetFaceCount(), 6);
	}
	// Saving again writes the same file (element ids aside): nothing of the first save stayed behind.
	EXPECT_EQ(WithoutIds(Save(m_pWorld, "keyvalues2")), WithoutIds(saved));
}

TEST_F(MapMeshPersistTest, EveryWriteGetsAFreshMeshDataElement)
{
	CMapMesh* node = AddStoredBox("a", Vector(0, 0, 0));
	// PreSaveToFile is called directly, without PostSaveToFile after it, to stand for a write that
	// broke off halfway.
	node->PreSaveToFile();
	const DmElementHandle_t first = node->GetMeshDataHandle();
	const auto* written = g_pDataModel->GetElement<CDmePolygonMesh>(first);
	ASSERT_NE(written, nullptr);
	ASSERT_NE(written->m_SubdivisionData.GetElement(), nullptr);
	// The count is kept as a number because the element behind the pointer no longer exists after
	// the second PreSaveToFile.
	const int subdivisionStreams = written->m_SubdivisionData->m_Streams.Count();
	ASSERT_GT(subdivisionStreams, 0) << "the box has a subdivided face";
	// A write that did not finish leaves its element; the next one starts over instead of adding to it.
	node->PreSaveToFile();
	const DmElementHandle_t second = node->GetMeshDataHandle();
	// The old handle must stop resolving, otherwise each broken-off write would leave one more
	// tree in the data model.
	EXPECT_EQ(g_pDataModel->GetElement(first), nullptr);
	const auto* rewritten = g_pDataModel->GetElement<CDmePolygonMesh>(second);
	ASSERT_NE(rewritten, nullptr);
	// Had the second write added its streams to the first one's element, this count would have
	// grown.
	EXPECT_EQ(rewritten->m_SubdivisionData->m_Streams.Count(), subdivisionStreams);
	node->PostSaveToFile();
	EXPECT_EQ(node->GetMeshDataHandle(), DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(g_pDataModel->GetElement(second), nullptr);
}

TEST_F(MapMeshPersistTest, SavedMeshesLoadBackEqualFromTextAndBinary)
{
	CMapMesh* original = AddStoredBox("box", Vector(5, 6, 7));
	// These values are taken from the mesh before any save, so both encodings are measured against
	// the same state.
	const std::vector<Vector> positions = Positions(original->GetMesh());
	const std::vector<std::string> materials = FaceMaterials(original->GetMesh());
	const std::vector<int> levels = FaceLevels(original->GetMesh());
	const int samples = original->GetMesh().GetSubdivisionSampleTotal();
	// Without this guard a box that lost its subdivision would pass the sample comparison as zero
	// against zero.
	ASSERT_GT(samples, 0);

	for (const char* encoding : {"keyvalues2", "binary"})
	{
		SCOPED_TRACE(encoding);
		const bool text = strcmp(encoding, "binary") != 0;
		const std::string saved = Save(m_pWorld, encoding);
		CMapWorld* loaded = Load(saved, text);
		ASSERT_NE(loaded, nullptr);
		// The cast gives null both when no node has the name and when the node is of another
		// class, so one check covers both.
		auto* node = dynamic_cast<CMapMesh*>(loaded->FindNodeByName("box"));
		ASSERT_NE(node, nullptr);
		const CDravikPolyMesh& mesh = node->GetMesh();
		EXPECT_EQ(mesh.GetVertexCount(), 8);
		EXPECT_EQ(mesh.GetFaceCount(), 6);
		EXPECT_EQ(Positions(mesh), positions);
		EXPECT_EQ(FaceMaterials(mesh), materials);
		EXPECT_EQ(FaceLevels(mesh), levels);
		EXPECT_EQ(mesh.GetSubdivisionSampleTotal(), samples);
		EXPECT_EQ(node->GetMeshDataHandle(), DMELEMENT_HANDLE_INVALID);

		EXPECT_FLOAT_EQ(node->GetSmoothingAngle(), 60.0f);
		EXPECT_EQ(node->m_TintColor, Color(10, 20, 30, 255));
		EXPECT_EQ(node->GetMeshRenderColor(), Color(10, 20, 30, 255));
		EXPECT_EQ(node->GetRenderAmount(), 128);
		EXPECT_EQ(node->GetMeshRenderAlpha(), 128);
		EXPECT_STREQ(node->GetPhysicsGroup(), "debris");
		EXPECT_EQ(node->GetPhysicsTypeSetting(), DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
		EXPECT_FLOAT_EQ(node->GetFadeMinDist(), 100.0f);
		EXPECT_EQ(node->GetOrigin(), Vector(5, 6, 7));
		// Loading asks for the texture axes to be fitted on the next edit.
		EXPECT_TRUE(mesh.IsTextureAxisFitPending());
		// The loaded world goes before the next pass, while the original stays in the fixture's
		// world and is saved again in the other encoding.
		loaded->DestroyElementTree();
	}
}

TEST_F(MapMeshPersistTest, AMeshWithoutEdgeFlagsLoadsWithSmoothingAngleZero)
{
	CMapMesh* node = AddStoredBox("box", Vector(0, 0, 0));
	std::string saved = Save(m_pWorld, "keyvalues2");
	// Rename the flags streams so the file holds no edge flags (by standard name or by semantic name).
	int renamed = 0;
	for (const char* key : {"\"standardAttributeName\" \"string\" \"flags\"", "\"semanticName\" \"string\" \"flags\""})
	{
		// Each key ends in the value and its closing quote, so stepping back six characters from
		// the key's end lands on the first letter of the value. For the 31 characters of the
		// second key that is offset 25. The search may restart at the same position, because the
		// replaced text no longer matches there.
		for (size_t at = saved.find(key); at != std::string::npos; at = saved.find(key, at))
		{
			saved.replace(at + strlen(key) - strlen("flags\""), strlen("flags"), "unused");
			++renamed;
		}
	}
	ASSERT_GE(renamed, 2) << "the edge data carries its flags";
	CMapWorld* loaded = Load(saved, true);
	ASSERT_NE(loaded, nullptr);
	auto* reloaded = dynamic_cast<CMapMesh*>(loaded->FindNodeByName("box"));
	ASSERT_NE(reloaded, nullptr);
	// The saved box had an angle of 60, so zero shows that the angle is not restored when the edge
	// flags are absent.
	EXPECT_FLOAT_EQ(reloaded->GetSmoothingAngle(), 0.0f);
	// Only the saved text was altered, so the node it came from keeps its angle.
	EXPECT_FLOAT_EQ(node->GetSmoothingAngle(), 60.0f);
}

TEST_F(MapMeshPersistTest, ALegacyDmeMeshIsConvertedOnceAndSavedAsMeshData)
{
	const std::string legacy = ReadFixture("mapmesh_legacy.zmap.kv2");
	ASSERT_FALSE(legacy.empty());
	CMapWorld* loaded = Load(legacy, true);
	ASSERT_NE(loaded, nullptr);
	auto* node = dynamic_cast<CMapMesh*>(loaded->FindNodeByName("legacy"));
	ASSERT_NE(node, nullptr);
	// The qualified call asks the element's own attribute lookup, whatever a derived class
	// declares under that name.
	EXPECT_FALSE(node->CDmElement::HasAttribute("dmemesh"));
	const CDravikPolyMesh& mesh = node->GetMesh();
	EXPECT_EQ(mesh.GetVertexCount(), 4);
	EXPECT_EQ(mesh.GetFaceCount(), 1);
	ASSERT_EQ(mesh.GetMaterialCount(), 1);
	EXPECT_STREQ(mesh.GetMaterialName(0), "materials/dev/legacy.zmat");
	EXPECT_FLOAT_EQ(node->GetSmoothingAngle(), 30.0f);

	const std::string saved = Save(loaded, "keyvalues2");
	EXPECT_EQ(CountOccurrences(saved, "\"meshData\" \"CDmePolygonMesh\""), 1);
	// The search is case-sensitive, so the attribute name and the element type need a check each.
	EXPECT_EQ(saved.find("dmemesh"), std::string::npos);
	EXPECT_EQ(saved.find("DmeMesh"), std::string::npos);

	// The saved file loads as the same mesh, with nothing converted a second time.
	CMapWorld* again = Load(saved, true);
	ASSERT_NE(again, nullptr);
	auto* second = dynamic_cast<CMapMesh*>(again->FindNodeByName("legacy"));
	ASSERT_NE(second, nullptr);
	// The first loaded world must still be alive here, since mesh refers into it.
	EXPECT_EQ(Positions(second->GetMesh()), Positions(mesh));
	EXPECT_EQ(second->GetMesh().GetFaceCount(), 1);
}

TEST_F(MapMeshPersistTest, ADmeMeshAttributeOfAnotherTypeIsReportedAndCountsAsAbsent)
{
	const std::string text = R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
"CMapWorld"
{
	"name" "string" "world"
	"children" "element_array"
	[
		"CMapMesh"
		{
			"name" "string" "odd"
			"dmemesh" "int" "3"
		}
	]
}
)";
	// The capture has to exist before the load, because the message is logged while the file is
	// being read.
	testsupport::CLogCapture log;
	CMapWorld* loaded = Load(text, true);
	ASSERT_NE(loaded, nullptr);
	auto* node = dynamic_cast<CMapMesh*>(loaded->FindNodeByName("odd"));
	ASSERT_NE(node, nullptr);
	// The node still loads, only with an empty mesh: the wrong type costs the attribute and not
	// the node.
	EXPECT_EQ(node->GetMesh().GetFaceCount(), 0);
	bool reported = false;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
	{
		// One matching line is enough, and other messages logged during the load do not fail the
		// test.
		reported = reported || line.m_Text.find("Requested DmAttribute of value of type \"element\" From DmAttribute "
												"\"dmemesh\" which is type \"int\"") != std::string::npos;
	}
	EXPECT_TRUE(reported);
}
