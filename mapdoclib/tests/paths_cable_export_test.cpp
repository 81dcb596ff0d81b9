// What a cable hands to the compile: its class's keys after the path's, byte for byte, and builder meshes of the tube
// and of the collision tube that read back from binary DMX.
#include "cabletestsupport.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Compares what a cable writes for the compile with expectations computed from the same cable. Key
// checks fill one KeyValues through the path's writer plus the expected extra keys and another
// through the cable's own writer, then compare the saved texts. Mesh checks build the tube or
// collision mesh directly, convert the cable to records, unserialize the record's data and compare
// counts and sample values. Elements read back live in the global data model, so the fixture
// remembers their roots and destroys them at the end of the test.
struct CableKeysDeleter_t
{
	// KeyValues are freed through deleteThis, so unique_ptr must not fall back on plain delete.
	void operator()(KeyValues* keys) const { keys->deleteThis(); }
};
using CableKeys_t = std::unique_ptr<KeyValues, CableKeysDeleter_t>;

std::string CableKeysText(KeyValues* keys)
{
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	keys->RecursiveSaveToFile(buffer, 0);
	// TellPut is the number of bytes written, so the text is taken by length and needs no
	// terminator.
	return std::string(static_cast<const char*>(buffer.Base()), size_t(buffer.TellPut()));
}

class CableExportTest : public CableDocTest
{
protected:
	// The cable's keys against the path's keys of the same node with the cable's own keys set on them: the cable
	// writes exactly those keys after everything the path writes (a key the path wrote too keeps its place).
	void ExpectCableKeys(CMapCable* cable, const std::vector<std::pair<const char*, const char*>>& cableKeys)
	{
		CableKeys_t expected(new KeyValues("entity"));
		// The qualified call bypasses virtual dispatch and gives the path's keys alone, although
		// the node is a cable.
		ASSERT_TRUE(cable->CMapPath::WriteKeyValues(expected.get()));
		// The list has to follow the cable's writing order: new keys are appended, and the two
		// texts are compared whole.
		for (const auto& [name, value] : cableKeys)
			expected->SetString(name, value);
		CableKeys_t keys(new KeyValues("entity"));
		ASSERT_TRUE(cable->WriteKeyValues(keys.get()));
		EXPECT_EQ(CableKeysText(keys.get()), CableKeysText(expected.get()));
	}

	// The root of a record's mesh data; null when it does not read back.
	CDmeMesh* ReadCableRecord(const BuilderMeshRecord_t& record)
	{
		CUtlBuffer buffer;
		buffer.CopyBuffer(record.m_MeshData);
		DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buffer, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &root))
			return nullptr;
		// The root is remembered before its type is checked, so the tree is destroyed in TearDown
		// even when the root is no CDmeMesh and the caller gets null.
		m_ReadBack.push_back(root);
		return g_pDataModel->GetElement<CDmeMesh>(root);
	}
	void TearDown() override
	{
		for (DmElementHandle_t root : m_ReadBack)
		{
			// The handle is resolved again, because an element destroyed in the meantime gives
			// null and must not be destroyed twice.
			if (CDmElement* element = g_pDataModel->GetElement(root))
				element->DestroyElementTree();
		}
		CableDocTest::TearDown();
	}
	std::vector<DmElementHandle_t> m_ReadBack;
};

int CableFieldCount(CDmeVertexData* state, const char* name)
{
	const int field = state->FindFieldIndex(name);
	// -1 marks a stream the vertex data does not have, as opposed to 0 for one that exists without
	// values.
	if (field < 0)
		return -1;
	return state->GetValueAttribute(field)->GetArrayCount();
}
} // namespace

TEST_F(CableExportTest, EachClassWritesItsKeysAfterThePathKeys)
{
	CMapCable* staticCable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(staticCable, nullptr);
	// A static cable adds nothing to the path's keys, so the colour set here must leave no trace
	// in the comparison.
	staticCable->SetRenderColor(Color(10, 20, 30, 255));
	ExpectCableKeys(staticCable, {});

	CMapCable* dynamic = MakeCable("cable_dynamic", {Vector(0, 0, 0), Vector(64, 0, 0)});
	// Alpha 7 is there to be dropped: the key carries red, green and blue only, and a fourth
	// number would show.
	dynamic->SetRenderColor(Color(10, 20, 255, 7));
	ExpectCableKeys(dynamic, {{"rendercolor", "10 20 255"}});

	CMapCable* deformable = MakeCable("cable_deformable", {Vector(0, 0, 0), Vector(64, 0, 0)});
	deformable->SetRadius(2.5f);
	ExpectCableKeys(deformable, {{"deformable_cable_radius", "2.500000"}});
}

TEST_F(CableExportTest, AWaterTubeWritesItsSamplesInPathSpace)
{
	// A vertical water tube, moved away from the origin afterwards: its samples are written in path space with six
	// decimals.
	CMapCable* water = MakeCable("water_tube", {Vector(0, 0, 0), Vector(0, 0, 16)});
	ASSERT_NE(water, nullptr);
	water->SetOrigin(Vector(100, 50, 0));
	water->SetNumSides(20);
	water->SetRadius(4.0f);
	CUtlVector<Vector> samples;
	water->SamplePath(PATH_SAMPLE_SPACING, water->GetTessellationSpacing(), &samples, nullptr, nullptr, nullptr,
		nullptr, nullptr);
	ASSERT_EQ(samples.Count(), 4) << "a segment as long as the spacing takes the sampler's minimum of four";
	// Four samples over 16 units leave three steps of 16 / 3, hence 5.333333 and 10.666667. The 20
	// drawn sides become 10 collision sides, and each position is followed directly by its radius,
	// an order the text comparison depends on.
	ExpectCableKeys(water, {
							   {"closed_loop", "0"},
							   {"num_path_points", "4"},
							   {"num_collision_sides", "10"},
							   {"path_pos_0", "0.000000 0.000000 0.000000"},
							   {"path_rad_0", "4.000000"},
							   {"path_pos_1", "0.000000 0.000000 5.333333"},
							   {"path_rad_1", "4.000000"},
							   {"path_pos_2", "0.000000 0.000000 10.666667"},
							   {"path_rad_2", "4.000000"},
							   {"path_pos_3", "0.000000 0.000000 16.000000"},
							   {"path_rad_3", "4.000000"},
						   });

	water->SetClosedLoop(true);
	CableKeys_t keys(new KeyValues("entity"));
	ASSERT_TRUE(water->WriteKeyValues(keys.get()));
	EXPECT_STREQ(keys->GetString("closed_loop"), "1");
}

TEST_F(CableExportTest, TheTubeReadsBackFromBinaryDmxWithEveryStream)
{
	// Both classes run because the cable flag of the record and the vertex colours differ between
	// a water tube and the rest.
	for (const char* className : {"cable_dynamic", "water_tube"})
	{
		SCOPED_TRACE(className);
		CMapCable* cable = MakeCable(className, {Vector(0, 0, 0), Vector(64, 0, 0)});
		ASSERT_NE(cable, nullptr);
		cable->SetNumSides(6);
		cable->SetMaterialName("materials/cables/steel.zmat");
		cable->SetRenderColor(Color(10, 20, 30, 255));
		cable->SetVisOccluder(true);
		// Moved by the path's origin: positions go to the parent's space.
		cable->SetOrigin(Vector(0, 0, 100));
		CUtlVector<int32> indices;
		CUtlVector<CableVertex_t> vertices;
		// The tube is built here with the settings the conversion will use, so its index and
		// vertex counts serve as the expected ones.
		cable->BuildSolidVertices(&indices, &vertices);
		ASSERT_GT(indices.Count(), 0);

		CUtlVector<BuilderMeshRecord_t> records;
		ASSERT_TRUE(cable->ConvertMeshForBuilder(0, 0, &records));
		ASSERT_EQ(records.Count(), 1);
		const BuilderMeshRecord_t& record = records[0];
		EXPECT_EQ(record.m_RenderColor, Color(10, 20, 30, 255));
		EXPECT_EQ(record.m_nPhysicsType, 4);
		EXPECT_EQ(record.m_flPhysicsSimplificationError, 2.0f);
		EXPECT_FALSE(record.m_bVisExclude) << "an occluder is no non-occluder";
		EXPECT_EQ(record.m_bIsCable, cable->IsWaterTube());

		CDmeMesh* mesh = ReadCableRecord(record);
		ASSERT_NE(mesh, nullptr);
		EXPECT_EQ(mesh->GetValue<int>("CollisionType"), 4);
		EXPECT_EQ(mesh->GetValue<float>("physicsSimplificationError"), 2.0f);
		ASSERT_EQ(mesh->FaceSetCount(), 1);
		CDmeFaceSet* faces = mesh->GetFaceSet(0);
		// A face set closes each polygon with -1, so a triangle takes four entries: 12 tube
		// indices become 16, and entry 3 is the first terminator.
		EXPECT_EQ(faces->NumIndices(), indices.Count() / 3 * 4);
		EXPECT_EQ(faces->GetIndex(3), -1);
		auto* material = static_cast<CDmeMaterial*>(faces->GetMaterial());
		ASSERT_NE(material, nullptr);
		EXPECT_STREQ(material->GetMaterialName(), "materials/cables/steel.zmat");
		CDmeVertexData* state = mesh->FindBaseState("bind");
		ASSERT_NE(state, nullptr);
		// Each stream must hold one value per tube vertex; a stream that shared equal values would
		// come out shorter.
		const int n = vertices.Count();
		EXPECT_EQ(CableFieldCount(state, "position$0"), n);
		EXPECT_EQ(CableFieldCount(state, "normal$0"), n);
		EXPECT_EQ(CableFieldCount(state, "tangent$0"), n);
		EXPECT_EQ(CableFieldCount(state, "texcoord$0"), n);
		EXPECT_EQ(CableFieldCount(state, "VertexPaintTintColor$0"), n);
		const CUtlVector<Vec3D<float>>& positions = state->GetPositionData();
		ASSERT_EQ(positions.Count(), n);
		// The directly built vertex is in path space, so the origin is added exactly once: a
		// vertex at z 16 has to read back at 116.
		EXPECT_EQ(positions[0].z, vertices[0].m_vPosition.z + 100.0f);
		// The fourth tint component is the water value of a water tube and 1 otherwise.
		const int tint = state->FindFieldIndex("VertexPaintTintColor$0");
		ASSERT_GE(tint, 0);
		const CUtlVector<Vector4D>& values = CDmArrayRef<Vector4D>(state->GetValueAttribute(tint)).Get();
		// Vertex 0 could not tell the two forms apart, as its fourth component is 1 for water as
		// well.
		EXPECT_EQ(values[2].w, vertices[2].m_vColor.w);
		// The tint of any other cable is its nodes' colour (white here); a water tube carries the generator's shader
		// data, (0, 0, r / rmax), in its place.
		EXPECT_EQ(values[0].x, cable->IsWaterTube() ? 0.0f : 1.0f);
		// Blue is 1 in both forms: white has it, and with equal node radii r / rmax is 1.
		EXPECT_EQ(values[0].z, 1.0f);
	}
}

TEST_F(CableExportTest, TheCollisionKindWritesTheCollisionTubeOnlyWithCollision)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetNumSides(20);
	// With zero error the collision tube is not simplified, so the record must have as many
	// triangles and vertices as the mesh built below.
	cable->SetPhysicsSimplificationError(0.0f);
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	cable->BuildCollisionMesh(&indices, &positions, nullptr);

	CUtlVector<BuilderMeshRecord_t> records;
	ASSERT_TRUE(cable->ConvertMeshForBuilder(1, 1, &records));
	ASSERT_EQ(records.Count(), 1);
	CDmeMesh* mesh = ReadCableRecord(records[0]);
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->GetValue<float>("physicsSimplificationError"), 0.0f);
	ASSERT_EQ(mesh->FaceSetCount(), 1);
	EXPECT_EQ(mesh->GetFaceSet(0)->NumIndices(), indices.Count() / 3 * 4);
	CDmeVertexData* state = mesh->FindBaseState("bind");
	ASSERT_NE(state, nullptr);
	EXPECT_EQ(CableFieldCount(state, "position$0"), positions.Count());
	EXPECT_EQ(CableFieldCount(state, "normal$0"), -1) << "the collision mesh carries positions only";
	EXPECT_EQ(CableFieldCount(state, "texcoord$0"), -1);

	cable->SetCollisionEnabled(false);
	// A refused conversion must leave the list alone. The records are never cleared in this test,
	// so the count stays at 1 and the kind 2 record made afterwards is found at index 1.
	EXPECT_FALSE(cable->ConvertMeshForBuilder(1, 0, &records));
	EXPECT_EQ(records.Count(), 1);
	EXPECT_FALSE(cable->ConvertMeshForBuilder(3, 0, &records)) << "no such kind";
	ASSERT_TRUE(cable->ConvertMeshForBuilder(2, 0, &records));
	// Kind 2 still converts with collision off, but then with physics type 0. It is excluded from
	// visibility because nothing made this cable an occluder.
	EXPECT_EQ(records[1].m_nPhysicsType, 0);
	EXPECT_TRUE(records[1].m_bVisExclude);
}

TEST_F(CableExportTest, ARecordWhoseMeshCannotBeWrittenIsRemovedAgain)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	CUtlVector<BuilderMeshRecord_t> records;
	// This first conversion proves that the cable converts normally and leaves one record, so the
	// failure below can only come from the lost encodings.
	ASSERT_TRUE(cable->ConvertMeshForBuilder(0, 0, &records));
	// Without the binary encoding the mesh cannot be written: the builder must not receive an empty record.
	g_pDmxFileIO->RemoveAllSerializers();
	// The result is kept and checked only once the encodings are back: the serializer list is
	// global, and later tests that read or write DMX would fail without it.
	const bool converted = cable->ConvertMeshForBuilder(0, 0, &records);
	InstallDmxEncodings();
	EXPECT_FALSE(converted);
	EXPECT_EQ(records.Count(), 1);
}

TEST_F(CableExportTest, SampleKeysReplaceEntityKeysOfTheSameName)
{
	CMapCable* water = MakeCable("water_tube", {Vector(0, 0, 0), Vector(0, 0, 16)});
	ASSERT_NE(water, nullptr);
	// Both keys look like sample keys, but the tube has only samples 0 to 3: the first key must
	// give way to a sample, the second has no sample to replace it.
	water->SetKeyValue("path_pos_0", "junk");
	water->SetKeyValue("path_pos_99", "kept");
	CableKeys_t keys(new KeyValues("entity"));
	ASSERT_TRUE(water->WriteKeyValues(keys.get()));
	int pos0 = 0;
	// GetString returns a single match, so the keys are counted one by one to catch a second
	// path_pos_0 left beside the sample's.
	for (KeyValues* key = keys->GetFirstSubKey(); key; key = key->GetNextKey())
		pos0 += strcmp(key->GetName(), "path_pos_0") == 0 ? 1 : 0;
	EXPECT_EQ(pos0, 1);
	EXPECT_STREQ(keys->GetString("path_pos_0"), "0.000000 0.000000 0.000000");
	EXPECT_STREQ(keys->GetString("path_pos_99"), "kept") << "no sample of that number";
	// The last of the four samples carries the default radius, 16, as none was set.
	EXPECT_STREQ(keys->GetString("path_rad_3"), "16.000000");
}
