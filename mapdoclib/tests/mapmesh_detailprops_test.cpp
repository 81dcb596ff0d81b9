// Mesh nodes and the document's detail props: a mesh whose material names detail-prop types is tracked and gets
// props on that material's faces, placed from its corners' paint values; material changes register and forget it,
// geometry and seed changes place its props anew, removal forgets it, and the world build receives them.
#include "dravikpolymeshtestsupport.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/mapnodedataprovider.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapbuildrecord.h>
#include <mapdoclib/nodes/mapworld.h>

#include <appframework/moduleexports.h>
#include <keyvalues3/resourcename.h>
#include <resourcesystem/toolmaterialresources.h>
#include <schemasystem/schemasystem.h>
#include <testsupport/materialmod.h>
#include <toolutils2/detailprops/detailproptypezdata.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Two types: grass at density 1 and pebbles at density 0.5, one model each.
const char kTypeFile[] = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						 "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
						 "{\n"
						 "\tgrass = { m_Models = [ { m_ModelName = resource_name:\"models/grass.zmdl\" } ] }\n"
						 "\tpebbles = { m_flDensity = 0.5 m_Models = [ { m_ModelName = resource_name:\"models/pebble.zmdl\" } ] }\n"
						 "}\n";

// A 50 x 50 face (2500 square units) places trunc(2500 / 144 x density) points: 17 grass, 8 pebbles. Its corners
// paint layers 0 and 1 fully, so every point of both types is accepted.
constexpr int kGrassOnSquare = 17;
// The density is multiplied in before truncating: 2500 / 144 is 17.36, times 0.5 is 8.68, which
// gives 8.
constexpr int kPebblesOnSquare = 8;
// Stretched to 100 x 50 (5000 square units): 34 grass, 17 pebbles.
constexpr int kGrassOnStretched = 34;
// Truncation is on the whole group's area: 5000 / 144 x 0.5 is 17.36, so 17. Two squares truncated
// one by one would give 8 + 8 = 16, so this count also tells one group of two faces from two
// groups.
constexpr int kPebblesOnStretched = 17;

// A null layer leaves its attribute out altogether instead of writing an empty type name.
std::string LayerAttributes(const char* layer0, const char* layer1)
{
	// The vertex input is written for each material, with or without layers, so the materials of
	// these tests differ only in the types they name.
	std::string body = "\tVertexInputs \"VertexPaintBlendParams\"\n\tAttributes\n\t{\n";
	if (layer0)
		body += std::string("\t\t\"detailprops.layer0.type_ab26ptle\" \"") + layer0 + "\"\n";
	if (layer1)
		body += std::string("\t\t\"detailprops.layer1.type_adnw0jyi\" \"") + layer1 + "\"\n";
	return body + "\t}\n";
}

// Fixture with a material mod, a loaded detail-prop type file and a document whose prop manager
// knows that file. A change to a node only marks its mesh dirty; props are placed in Frame, so the
// tests look at the dirty flag before it and at the placed objects after it. The manager pointer
// belongs to the current document and has to be fetched again whenever a test replaces m_pDoc.
class MapMeshDetailPropsTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		// A function-local static, so the bindings are installed once per process although SetUp
		// runs for each test; a failed install is reported by every later test too.
		static const bool s_bInstalled = InstallSchemaBindings("SchemaSystem_001", SchemaSystem());
		ASSERT_TRUE(s_bInstalled);
		ASSERT_TRUE(m_Mod.IsReady());
		m_Meadow = m_Mod.WriteMaterial("meadow.zmat", LayerAttributes("grass", "pebbles"));
		m_Plain = m_Mod.WriteMaterial("plain.zmat", LayerAttributes(nullptr, nullptr));
		m_Unknown = m_Mod.WriteMaterial("unknown.zmat", LayerAttributes("heather", nullptr));
		// The order from here on matters: the file is written before it is loaded, and the loaded
		// handle is in the manifest entry before NewDocument makes the manager that reads it.
		m_Mod.WriteContentFile(kDetailPropTypesFileName, kTypeFile);
		CResourceNameTyped name;
		name.SetName(kDetailPropTypesFileName);
		// The handle holds a reference, which TearDown gives back.
		m_hTypeFile = GetToolMaterialResources()->FindOrBlockingLoad(name, "test");
		ASSERT_NE(m_hTypeFile, nullptr);
		// The document's detail-prop manager takes the type file when it is made.
		DetailPropTypesManifestEntry().m_hHandle = m_hTypeFile;
		// The option is shared by the whole process, and one test switches it off, so the old
		// value is kept for TearDown.
		m_bShowGrass = GetEditorOptions().m_bShowGrass;
		GetEditorOptions().m_bShowGrass = true;
		NewDocument();
		m_pObjects = m_pDoc->GetDetailPropObjects();
		ASSERT_NE(m_pObjects, nullptr);
	}
	void TearDown() override
	{
		GetEditorOptions().m_bShowGrass = m_bShowGrass;
		// The base fixture goes down while the type file is still referenced. The manifest entry
		// is cleared before the reference is released, so that it does not keep a handle nobody
		// holds.
		MapDocTest::TearDown();
		DetailPropTypesManifestEntry().m_hHandle = nullptr;
		ReleaseResourceReference(GetResourceHandleUtils(), m_hTypeFile);
	}

	// Two separate 50 x 50 faces in z = 0: the first over x 0..50 with the first material, the second over
	// x 100..150 with the second. Every corner paints layers 0 and 1 fully.
	CMapMesh* AddMesh(const std::string& first, const std::string& second, CMapNode* parent = nullptr)
	{
		// The cast is unchecked: it relies on the class name passed to MakeNode.
		auto* node = static_cast<CMapMesh*>(MakeNode("CMapMesh", "ground"));
		CDravikPolyMesh& mesh = node->GetMesh();
		const DravikMeshTest::Built_t built = DravikMeshTest::Build(mesh,
			{Vector(0, 0, 0), Vector(50, 0, 0), Vector(50, 50, 0), Vector(0, 50, 0), Vector(100, 0, 0),
				Vector(150, 0, 0), Vector(150, 50, 0), Vector(100, 50, 0)},
			{{0, 1, 2, 3}, {4, 5, 6, 7}});
		// Vertices 0 and 3 are (0, 0, 0) and (0, 50, 0), the left edge of the first face, which
		// the geometry test moves. A further call overwrites them, so they belong to the mesh
		// added last.
		m_Left = built.m_Vertices[0];
		m_LeftTop = built.m_Vertices[3];
		mesh.AssignMaterialToFaces(&built.m_Faces[0], 1, first.c_str());
		mesh.AssignMaterialToFaces(&built.m_Faces[1], 1, second.c_str());
		// EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
		// returns a value. Without the stream values the painting is skipped and the node is still
		// returned.
		const PolygonMeshStreamId_t blend = mesh.FindExtraAttributeStream(1);
		EXPECT_NE(blend, POLYGONMESH_INVALID_STREAM);
		if (Vector4D* values = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(blend))
		{
			// The stream holds a value per face corner, not per vertex; x is the paint of layer 0
			// and y that of layer 1.
			for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
				values[i] = Vector4D(1.0f, 1.0f, 0.0f, 0.0f);
		}
		// The node joins the document last, with materials and paint complete, so whether it is
		// tracked can be checked directly after this call.
		m_pDoc->AddObject(node, parent);
		return node;
	}

	// An object is keyed by the path of node ids through which the mesh is seen. A path of the
	// mesh's id alone means the mesh seen directly, not through an instance.
	const CDetailPropObject* Object(CMapNode* node)
	{
		DetailPropObjectKey_t key;
		key.AddToTail(node->GetNodeID());
		return m_pObjects->GetDetailPropManager().FindObject(key);
	}
	// The props of the model on the node seen directly; -1 when the node has no object.
	int Count(CMapNode* node, const char* model)
	{
		// -1 keeps "no object" apart from an object that has no props of this model, which gives
		// 0.
		const CDetailPropObject* object = Object(node);
		if (!object)
			return -1;
		int count = 0;
		// Lists are summed, so the result holds even if a model is spread over several of them.
		for (const DetailPropModelPoints_t& list : object->m_PointLists)
		{
			if (list.m_ModelName == model)
				count += list.m_Instances.Count();
		}
		return count;
	}
	// The object of the mesh as one instance shows it; with a further instance, as that one shows it inside the
	// first one's contents.
	const CDetailPropObject* Appearance(CMapNode* instance, CMapNode* mesh, CMapNode* inner = nullptr)
	{
		// The ids run from the outermost node inwards, for example high, inner, ground. The same
		// ids in another order would be a different key and find nothing.
		DetailPropObjectKey_t key;
		key.AddToTail(instance->GetNodeID());
		if (inner)
			key.AddToTail(inner->GetNodeID());
		key.AddToTail(mesh->GetNodeID());
		return m_pObjects->GetDetailPropManager().FindObject(key);
	}
	// Every prop the world build receives, counted by its height.
	std::map<float, int> PropsByHeight()
	{
		// Reads the props from the build record of the world node, not from the manager's objects,
		// so it checks a second path to the same placement.
		CMapNodeDataProviderSet providers;
		MapBuildRecord_t record;
		providers.Get(m_pDoc->GetWorld())->CollectWorldBuildData(nullptr, &record);
		std::map<float, int> heights;
		for (const DetailPropModelPoints_t& entry : record.m_DetailProps)
		{
			// Both models are counted together: one appearance of the mesh gives 17 + 8 = 25 at
			// its height. The float keys compare exactly, which works because the tests use
			// whole-number heights.
			for (const DetailPropInstance_t& prop : entry.m_Instances)
				++heights[prop.m_vOrigin.z];
		}
		return heights;
	}
	// Runs one document update 0.1 later than the last. The time is not reset when a test makes a
	// new document, so it keeps rising within a test.
	void Frame()
	{
		m_flTime += 0.1f;
		m_pDoc->FrameUpdate(m_flTime, false, false);
	}

	testsupport::CMaterialTestMod m_Mod;
	std::string m_Meadow, m_Plain, m_Unknown;
	// Holds the reference taken in SetUp until TearDown.
	ResourceHandle_t m_hTypeFile = nullptr;
	// Not owned; it is invalid once the document it came from is replaced.
	CDetailPropObjectManager* m_pObjects = nullptr;
	VertexHandle_t m_Left, m_LeftTop;
	bool m_bShowGrass = true;
	float m_flTime = 0.0f;
};
} // namespace

TEST_F(MapMeshDetailPropsTest, AMeshWithADetailPropMaterialGetsPropsOnThatMaterialsFacesOnly)
{
	CMapMesh* mesh = AddMesh(m_Meadow, m_Plain);
	// Adding the mesh registers it and marks it dirty at once, but no object exists until the
	// first frame.
	EXPECT_TRUE(m_pObjects->IsRegistered(mesh));
	EXPECT_TRUE(m_pObjects->IsDirty(mesh));
	EXPECT_EQ(Object(mesh), nullptr);

	Frame();
	EXPECT_FALSE(m_pObjects->IsDirty(mesh));
	EXPECT_EQ(Count(mesh, "models/grass.zmdl"), kGrassOnSquare);
	EXPECT_EQ(Count(mesh, "models/pebble.zmdl"), kPebblesOnSquare);
	// Only the first face has the material; the props lie on it, in the mesh's space.
	ASSERT_NE(Object(mesh), nullptr);
	// The second face starts at x = 100, so a prop placed on it would break the upper bound of 50.
	for (const DetailPropModelPoints_t& list : Object(mesh)->m_PointLists)
	{
		for (const DetailPropInstance_t& instance : list.m_Instances)
		{
			EXPECT_GE(instance.m_vOrigin.x, 0.0f);
			EXPECT_LE(instance.m_vOrigin.x, 50.0f);
			EXPECT_GE(instance.m_vOrigin.y, 0.0f);
			EXPECT_LE(instance.m_vOrigin.y, 50.0f);
			EXPECT_EQ(instance.m_vOrigin.z, 0.0f);
		}
	}
}

// Being tracked and having props are separate: a mesh is tracked as soon as its material names a
// type, and gets an object only if the type file holds that type.
TEST_F(MapMeshDetailPropsTest, AMeshWhoseMaterialsNameNoKnownTypePlacesNothing)
{
	struct Case_t
	{
		const char* m_pszWhat;
		const std::string* m_pFirst;
		bool m_bTracked;
	};
	// The cases point at the fixture's strings, which SetUp has filled with the names of the
	// written materials.
	const Case_t cases[] = {
		{"no layer names a type", &m_Plain, false},
		// A named type the type file does not hold still marks the material; the placement finds no group.
		{"the named type is unknown", &m_Unknown, true},
	};
	for (const Case_t& c : cases)
	{
		CMapMesh* mesh = AddMesh(*c.m_pFirst, m_Plain);
		EXPECT_EQ(m_pObjects->IsRegistered(mesh), c.m_bTracked) << c.m_pszWhat;
		Frame();
		EXPECT_EQ(Object(mesh), nullptr) << c.m_pszWhat;
	}
	// The meshes of both cases are still in the document here, so this covers them together.
	EXPECT_EQ(m_pObjects->GetDetailPropManager().GetObjectCount(), 0);
}

TEST_F(MapMeshDetailPropsTest, MaterialChangesRegisterAndForgetTheMesh)
{
	CMapMesh* mesh = AddMesh(m_Plain, m_Plain);
	EXPECT_FALSE(m_pObjects->IsRegistered(mesh));

	PolygonMeshHandleList_t faces;
	mesh->GetMesh().GetTopology().GetAllFaces(faces);
	// Goes through the node, not through its inner mesh as AddMesh does, since the mesh is already
	// in the document and its tracking has to follow. The registration changes within the call,
	// without a frame.
	mesh->AssignMaterialToFaces(faces, m_Meadow.c_str());
	EXPECT_TRUE(m_pObjects->IsRegistered(mesh));
	Frame();
	// Both faces are meadow now: one group of 5000 square units.
	EXPECT_EQ(Count(mesh, "models/grass.zmdl"), kGrassOnStretched);
	// 17 and not 16 shows that the two faces are truncated as one area.
	EXPECT_EQ(Count(mesh, "models/pebble.zmdl"), kPebblesOnStretched);

	mesh->AssignMaterialToFaces(faces, m_Plain.c_str());
	// Forgetting is immediate as well: the object is gone before the next frame.
	EXPECT_FALSE(m_pObjects->IsRegistered(mesh));
	EXPECT_EQ(Object(mesh), nullptr);
}

TEST_F(MapMeshDetailPropsTest, GeometryAndSeedChangesPlaceThePropsAnew)
{
	CMapMesh* mesh = AddMesh(m_Meadow, m_Plain);
	Frame();
	ASSERT_EQ(Count(mesh, "models/grass.zmdl"), kGrassOnSquare);
	ASSERT_FALSE(Object(mesh)->m_PointLists[0].m_Instances.IsEmpty());
	// A copy, because the next frame places the points anew.
	const Vector first = Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin;

	// The count follows from area and density, so another seed keeps the 17 grass props and only
	// moves them.
	mesh->SetRandomSeed(mesh->GetRandomSeed() + 1);
	EXPECT_TRUE(m_pObjects->IsDirty(mesh));
	Frame();
	ASSERT_EQ(Count(mesh, "models/grass.zmdl"), kGrassOnSquare);
	EXPECT_NE(Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin, first);

	// The meadow face's left edge moves from x = 0 to x = -50.
	PolygonMeshHandleList_t left;
	// Handles and positions are matched by index: m_Left goes to (-50, 0) and m_LeftTop to (-50,
	// 50). The face then spans x -50..50, which doubles its area to 5000.
	left.AddToTail(m_Left);
	left.AddToTail(m_LeftTop);
	CUtlVector<Vector> positions;
	positions.AddToTail(Vector(-50, 0, 0));
	positions.AddToTail(Vector(-50, 50, 0));
	mesh->SetVertexPositions(left, positions);
	Frame();
	EXPECT_FALSE(m_pObjects->IsDirty(mesh));
	EXPECT_EQ(Count(mesh, "models/grass.zmdl"), kGrassOnStretched);
	EXPECT_EQ(Count(mesh, "models/pebble.zmdl"), kPebblesOnStretched);
}

TEST_F(MapMeshDetailPropsTest, RemovingTheMeshFromTheDocumentForgetsIt)
{
	CMapMesh* mesh = AddMesh(m_Meadow, m_Plain);
	// A second mesh with the same material, to show that removal drops one mesh's object and
	// leaves the other's alone.
	CMapMesh* other = AddMesh(m_Meadow, m_Plain);
	Frame();
	ASSERT_EQ(m_pObjects->GetDetailPropManager().GetObjectCount(), 2);

	m_pDoc->RemoveObjectDefault(mesh);
	// No frame runs in between: registration and object go with the removal itself.
	EXPECT_FALSE(m_pObjects->IsRegistered(mesh));
	EXPECT_TRUE(m_pObjects->IsRegistered(other));
	EXPECT_EQ(m_pObjects->GetDetailPropManager().GetObjectCount(), 1);
	EXPECT_EQ(Count(other, "models/grass.zmdl"), kGrassOnSquare);
}

TEST_F(MapMeshDetailPropsTest, TheWorldBuildGetsEveryPropInWorldSpaceWhateverShowGrassSays)
{
	// Off: the document places nothing for its views, yet the build still gets the props.
	GetEditorOptions().m_bShowGrass = false;
	// The option is switched off before this document is made, so the document never had it on.
	// The manager pointer is fetched again below for the same reason as in any test with a new
	// document.
	NewDocument("off.zmap");
	m_pObjects = m_pDoc->GetDetailPropObjects();
	CMapMesh* mesh = AddMesh(m_Meadow, m_Plain);
	mesh->SetOriginValue(Vector(0.0f, 0.0f, 64.0f));
	Frame();
	// The frame has run and the mesh has a known type, yet there is no object, so the props found
	// below cannot come from one.
	EXPECT_EQ(Object(mesh), nullptr);

	CMapNodeDataProviderSet providers;
	IDravikMapNode* world = providers.Get(m_pDoc->GetWorld());
	ASSERT_NE(world, nullptr);
	MapBuildRecord_t record;
	world->CollectWorldBuildData(nullptr, &record);
	// One entry per model: grass and pebbles.
	ASSERT_EQ(record.m_DetailProps.Count(), 2);
	int grass = 0, pebbles = 0;
	for (const DetailPropModelPoints_t& entry : record.m_DetailProps)
	{
		if (entry.m_ModelName == "models/grass.zmdl")
			grass += entry.m_Instances.Count();
		else if (entry.m_ModelName == "models/pebble.zmdl")
			pebbles += entry.m_Instances.Count();
		// The face lies at z = 0 in the mesh's space, so 64 is the node's origin applied to each
		// prop.
		for (const DetailPropInstance_t& instance : entry.m_Instances)
			EXPECT_EQ(instance.m_vOrigin.z, 64.0f);
	}
	EXPECT_EQ(grass, kGrassOnSquare);
	EXPECT_EQ(pebbles, kPebblesOnSquare);
	EXPECT_FALSE(m_pObjects->IsDirty(mesh));

	// Other nodes add nothing to the record.
	MapBuildRecord_t meshRecord;
	// The world's provider gathers the props of the meshes below it. A mesh's own provider adding
	// them too would put them in a build twice.
	providers.Get(mesh)->CollectWorldBuildData(nullptr, &meshRecord);
	EXPECT_EQ(meshRecord.m_DetailProps.Count(), 0);
}

TEST_F(MapMeshDetailPropsTest, WhileTheMeshIsUnderAnEditOverrideItsPropsOnlyFollowItsTransform)
{
	CMapMesh* mesh = AddMesh(m_Meadow, m_Plain);
	Frame();
	ASSERT_NE(Object(mesh), nullptr);
	ASSERT_FALSE(Object(mesh)->m_PointLists[0].m_Instances.IsEmpty());
	const Vector placed = Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin;

	// With the flag up, the move and the new seed arrive together, so the checks can tell which is
	// taken over at once and which waits.
	mesh->SetEditOverrideFlag(1);
	mesh->SetOrigin(Vector(200.0f, 0.0f, 0.0f));
	mesh->SetRandomSeed(mesh->GetRandomSeed() + 1);
	Frame();
	// The mesh stays dirty across the frame: the new placement is put off, not dropped.
	EXPECT_TRUE(m_pObjects->IsDirty(mesh));
	ASSERT_NE(Object(mesh), nullptr);
	// Points are stored in the mesh's space, so the move shows in the object's transform alone and
	// the points stay as they were.
	EXPECT_EQ(Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin, placed);
	EXPECT_FLOAT_EQ(Object(mesh)->m_Transform[0][3], 200.0f);

	mesh->SetEditOverrideFlag(0);
	Frame();
	EXPECT_FALSE(m_pObjects->IsDirty(mesh));
	// The first frame after the flag is cleared does the postponed placement, now with the new
	// seed.
	EXPECT_NE(Object(mesh)->m_PointLists[0].m_Instances[0].m_vOrigin, placed);
}

TEST_F(MapMeshDetailPropsTest, AMeshShownByInstancesHasPropsForEachAppearance)
{
	CMapNode* target = AddNode("target");
	AddMesh(m_Meadow, m_Plain, target);
	AddInstance("low", target);
	CTestLocalInstance* high = AddInstance("high", target);
	high->SetOrigin(Vector(0.0f, 0.0f, 128.0f));
	Frame();
	// Two objects, one for each instance; the target's own contents do not add a third.
	EXPECT_EQ(m_pObjects->GetDetailPropManager().GetObjectCount(), 2);

	CMapNodeDataProviderSet providers;
	MapBuildRecord_t record;
	providers.Get(m_pDoc->GetWorld())->CollectWorldBuildData(nullptr, &record);
	int atZero = 0, atHigh = 0;
	for (const DetailPropModelPoints_t& entry : record.m_DetailProps)
	{
		// Whatever is not at 128 counts as zero height, so a prop at a wrong height would push
		// atZero above 25 and leave atHigh below it.
		for (const DetailPropInstance_t& prop : entry.m_Instances)
			++(prop.m_vOrigin.z == 128.0f ? atHigh : atZero);
	}
	EXPECT_EQ(atZero, kGrassOnSquare + kPebblesOnSquare);
	EXPECT_EQ(atHigh, kGrassOnSquare + kPebblesOnSquare);
}

TEST_F(MapMeshDetailPropsTest, AMeshLoadedFromAMapFileIsTrackedAgain)
{
	AddMesh(m_Meadow, m_Plain);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	// The saved document is released before another is made and loads the same file, so nothing
	// found below can come from the old one.
	m_pDoc.reset();

	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(m_pDoc.get(), MapPath("doc.zmap").c_str()));
	// The manager is the new document's; the mesh must have been registered by loading, as no call
	// here adds it.
	m_pObjects = m_pDoc->GetDetailPropObjects();
	CMapNode* mesh = m_pDoc->GetWorld()->FindNodeByName("ground");
	ASSERT_NE(mesh, nullptr);
	EXPECT_TRUE(m_pObjects->IsRegistered(mesh));
	Frame();
	// The full counts need the materials and the corner paint to have come back from the file as
	// well.
	EXPECT_EQ(Count(mesh, "models/grass.zmdl"), kGrassOnSquare);
	EXPECT_EQ(Count(mesh, "models/pebble.zmdl"), kPebblesOnSquare);
}

TEST_F(MapMeshDetailPropsTest, MovingAnInstancePlacesThePropsOfItsAppearanceAgain)
{
	constexpr int kProps = kGrassOnSquare + kPebblesOnSquare;
	struct Case_t
	{
		const char* m_pszWhat;
		Vector m_Origin;
		QAngle m_Angles;
		// Where the first prop of the meadow face's first point list lands, as the moved instance shows it.
		float m_flMinX, m_flMaxX, m_flZ;
	};
	const Case_t cases[] = {
		{"raised", Vector(0.0f, 0.0f, 256.0f), QAngle(0.0f, 0.0f, 0.0f), 0.0f, 50.0f, 256.0f},
		// A quarter turn about z takes the face from x 0..50 to x -50..0.
		{"turned", Vector(0.0f, 0.0f, 128.0f), QAngle(0.0f, 90.0f, 0.0f), -50.0f, 0.0f, 128.0f},
	};
	for (const Case_t& c : cases)
	{
		// A fresh document for each case, so one case's instances cannot add to the heights
		// counted in the next.
		NewDocument((std::string(c.m_pszWhat) + ".zmap").c_str());
		m_pObjects = m_pDoc->GetDetailPropObjects();
		CMapNode* target = AddNode("target");
		CMapMesh* mesh = AddMesh(m_Meadow, m_Plain, target);
		CTestLocalInstance* low = AddInstance("low", target);
		CTestLocalInstance* high = AddInstance("high", target);
		high->SetOrigin(Vector(0.0f, 0.0f, 128.0f));
		Frame();
		// The starting state: 25 props at each height. Without it, the check after the move could
		// pass on props that were never at 128.
		ASSERT_EQ(PropsByHeight(), (std::map<float, int>{{0.0f, kProps}, {128.0f, kProps}})) << c.m_pszWhat;
		ASSERT_NE(Appearance(low, mesh), nullptr) << c.m_pszWhat;
		const Vector lowFirst = Appearance(low, mesh)->m_PointLists[0].m_Instances[0].m_vOrigin;

		high->SetOrigin(c.m_Origin);
		high->SetAngles(c.m_Angles);
		// Moving the instance marks the mesh it shows, since dirtiness is kept per mesh and not
		// per appearance.
		EXPECT_TRUE(m_pObjects->IsDirty(mesh)) << c.m_pszWhat;
		Frame();
		EXPECT_FALSE(m_pObjects->IsDirty(mesh)) << c.m_pszWhat;
		EXPECT_EQ(PropsByHeight(), (std::map<float, int>{{0.0f, kProps}, {c.m_flZ, kProps}})) << c.m_pszWhat;
		const CDetailPropObject* moved = Appearance(high, mesh);
		ASSERT_NE(moved, nullptr) << c.m_pszWhat;
		// Target and mesh are left at their origins, so the appearance's transform has to equal
		// the instance's own matrix.
		matrix3x4_t expected;
		high->GetLocalMatrix(expected);
		for (int r = 0; r < 3; ++r)
		{
			for (int k = 0; k < 4; ++k)
				EXPECT_NEAR(moved->m_Transform[r][k], expected[r][k], 1e-4f) << c.m_pszWhat << " " << r << k;
		}
		// The stored point is in the mesh's space and has to be taken through the transform first.
		// In the turned case (x, y) becomes (-y, x), so y 0..50 lands on x -50..0.
		const Vector world = Matrix3x4TransformPoint(moved->m_Transform,
			moved->m_PointLists[0].m_Instances[0].m_vOrigin);
		// The small margin allows for rounding in the rotation.
		EXPECT_GE(world.x, c.m_flMinX - 1e-3f) << c.m_pszWhat;
		EXPECT_LE(world.x, c.m_flMaxX + 1e-3f) << c.m_pszWhat;
		// The other appearance keeps its props where they were.
		ASSERT_NE(Appearance(low, mesh), nullptr) << c.m_pszWhat;
		EXPECT_EQ(Appearance(low, mesh)->m_PointLists[0].m_Instances[0].m_vOrigin, lowFirst) << c.m_pszWhat;
	}
}

TEST_F(MapMeshDetailPropsTest, WhileAnInstanceIsUnderAnEditOverrideThePropsOfItsAppearanceOnlyFollowIt)
{
	CMapNode* target = AddNode("target");
	CMapMesh* mesh = AddMesh(m_Meadow, m_Plain, target);
	AddInstance("low", target);
	CTestLocalInstance* high = AddInstance("high", target);
	high->SetOrigin(Vector(0.0f, 0.0f, 128.0f));
	Frame();
	ASSERT_NE(Appearance(high, mesh), nullptr);
	ASSERT_FALSE(Appearance(high, mesh)->m_PointLists[0].m_Instances.IsEmpty());
	// Taken before the override, to compare with the points while the instance is being moved.
	const Vector placed = Appearance(high, mesh)->m_PointLists[0].m_Instances[0].m_vOrigin;

	high->SetEditOverrideFlag(1);
	high->BeginTransform(1, 0);
	// Only the instance moves; the mesh itself has no override, yet its placement has to wait.
	high->SetOrigin(Vector(0.0f, 0.0f, 192.0f));
	Frame();
	EXPECT_TRUE(m_pObjects->IsDirty(mesh));
	ASSERT_NE(Appearance(high, mesh), nullptr);
	// The height in the transform follows at once, while the points checked next stay unchanged.
	EXPECT_FLOAT_EQ(Appearance(high, mesh)->m_Transform[2][3], 192.0f);
	EXPECT_EQ(Appearance(high, mesh)->m_PointLists[0].m_Instances[0].m_vOrigin, placed);

	// The flag is cleared and the transform ended before the frame, which can then place the props
	// and clear the dirty mark.
	high->SetEditOverrideFlag(0);
	high->EndTransform();
	Frame();
	EXPECT_FALSE(m_pObjects->IsDirty(mesh));
	ASSERT_NE(Appearance(high, mesh), nullptr);
	EXPECT_FLOAT_EQ(Appearance(high, mesh)->m_Transform[2][3], 192.0f);
	constexpr int kProps = kGrassOnSquare + kPebblesOnSquare;
	// The whole map is compared, so props left behind at 128 would fail it too.
	EXPECT_EQ(PropsByHeight(), (std::map<float, int>{{0.0f, kProps}, {192.0f, kProps}}));
}

TEST_F(MapMeshDetailPropsTest, HidingAnInstanceRemovesThePropsOfItsAppearanceAndShowingItBringsThemBack)
{
	constexpr int kProps = kGrassOnSquare + kPebblesOnSquare;
	// The mesh directly in a shown node, and inside a further instance that the shown node holds.
	for (const bool nested : {false, true})
	{
		NewDocument(nested ? "nested.zmap" : "direct.zmap");
		m_pObjects = m_pDoc->GetDetailPropObjects();
		CMapNode* target = AddNode("target");
		CMapMesh* mesh = AddMesh(m_Meadow, m_Plain, target);
		// The node that low and high show: the target itself, or in the nested case an outer node
		// holding an instance of the target.
		CMapNode* shown = target;
		CMapNode* inner = nullptr;
		if (nested)
		{
			shown = AddNode("outer target");
			// The mesh is now two instances deep, so its key has three ids. In the direct case
			// inner stays null and the key has two.
			inner = AddInstance("inner", target, shown);
		}
		CTestLocalInstance* low = AddInstance("low", shown);
		CTestLocalInstance* high = AddInstance("high", shown);
		high->SetOrigin(Vector(0.0f, 0.0f, 128.0f));
		Frame();
		ASSERT_NE(Appearance(low, mesh, inner), nullptr) << nested;
		ASSERT_NE(Appearance(high, mesh, inner), nullptr) << nested;

		high->SetVisible(false);
		// Hiding marks the mesh dirty; the appearance's object is dropped in the following frame.
		EXPECT_TRUE(m_pObjects->IsDirty(mesh)) << nested;
		Frame();
		EXPECT_EQ(Appearance(high, mesh, inner), nullptr) << nested;
		EXPECT_NE(Appearance(low, mesh, inner), nullptr) << nested;
		// The build record leaves out the hidden appearance as well, and the 25 props of low
		// remain.
		EXPECT_EQ(PropsByHeight(), (std::map<float, int>{{0.0f, kProps}})) << nested;

		high->SetVisible(true);
		EXPECT_TRUE(m_pObjects->IsDirty(mesh)) << nested;
		Frame();
		EXPECT_NE(Appearance(high, mesh, inner), nullptr) << nested;
		EXPECT_EQ(PropsByHeight(), (std::map<float, int>{{0.0f, kProps}, {128.0f, kProps}})) << nested;
	}
}
