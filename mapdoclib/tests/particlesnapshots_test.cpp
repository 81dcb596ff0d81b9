// Particle snapshots of node geometry: which streams a snapshot is filled from, and when it is filled again.
#include "mapmeshtestsupport.h"
#include "maptestfixture.h"
#include "pathtestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/particlesnapshots.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/nameddatastream.h>
#include <toolutils2/undohistory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A node whose geometry is a set of streams the test chooses.
class CSnapshotTestNode : public CMapNode, public IParticleSnapshotSource
{
	DECLARE_MAP_CLASS(CSnapshotTestNode, CMapNode)

	void ExportVertexData(CNamedDataStreamSet* out) override
	{
		// Counting the exports lets a test see whether a refresh touched the geometry at all, even
		// when the manager logs nothing.
		++m_nExports;
		for (const auto& stream : m_Streams)
			out->AddStream(stream.first.c_str(), stream.second, 0);
		// The elements are appended once for the whole set, after its streams exist. Their values
		// are never written, since the tests using this node look only at stream names and the
		// count.
		out->AppendElements(m_nVertices);
	}
	std::vector<std::pair<std::string, NamedDataStreamType_t>> m_Streams;
	int m_nVertices = 0;
	int m_nExports = 0;
};
// Registers the class under its name, which is how SetUp gets one from NewNode.
IMPLEMENT_ELEMENT_FACTORY_LIST(CSnapshotTestNode, CSnapshotTestNode, CMapNode, 0)

class CParticleSnapshotsRecordingManager final : public IParticleSnapshotManager
{
public:
	ParticleSnapshotHandle_t CreateSnapshot(const char* name) override
	{
		m_Log.push_back(std::string("create ") + name);
		// The address of a member serves as the handle: it is not null and stays the same, so
		// tests can compare handles without a real snapshot behind them.
		return &m_nSnapshot;
	}
	void ReleaseSnapshot(ParticleSnapshotHandle_t) override { m_Log.push_back("release"); }
	void UpdateSnapshot(ParticleSnapshotHandle_t, int vertexCount, const ParticleSnapshotStreams_t& streams) override
	{
		// A missing stream is logged as "-", which keeps the three stream positions in the log
		// line fixed.
		const auto name = [](const CNamedDataStream* stream) {
			return stream ? std::string(stream->m_Name.Get()) : std::string("-");
		};
		m_Log.push_back("update " + std::to_string(vertexCount) + " " + name(streams.m_pPositions) + " " +
			name(streams.m_pNormals) + " " + name(streams.m_pColors));
	}
	int m_nSnapshot = 0;
	std::vector<std::string> m_Log;
};

class ParticleSnapshotTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		// The manager is registered by address and belongs to the fixture, so TearDown must clear
		// it again or the pointer would outlive the object.
		SetParticleSnapshotManager(&m_Manager);
		m_pNode = static_cast<CSnapshotTestNode*>(NewNode("CSnapshotTestNode", "mesh"));
		ASSERT_NE(m_pNode, nullptr);
	}
	void TearDown() override
	{
		SetParticleSnapshotManager(nullptr);
		MapWorldTest::TearDown();
	}
	CParticleSnapshotsRecordingManager m_Manager;
	CSnapshotTestNode* m_pNode = nullptr;
};
} // namespace

TEST_F(ParticleSnapshotTest, StreamsArePickedBySemanticAndNameWhenTheyHoldVectors)
{
	struct Case_t
	{
		std::vector<std::pair<std::string, NamedDataStreamType_t>> streams;
		const char* update;
	};
	const Case_t cases[] = {
		{{{"position", NAMED_DATA_STREAM_POSITION_3D}, {"normal", NAMED_DATA_STREAM_NORMAL_3D},
			 {"Color", NAMED_DATA_STREAM_GENERIC_VECTOR_3D}},
			"update 3 position normal Color"},
		// Positions without a colour stream: null colours.
		{{{"position", NAMED_DATA_STREAM_POSITION_3D}}, "update 3 position - -"},
		// A "color" stream of packed bytes holds no vectors.
		{{{"pos", NAMED_DATA_STREAM_POSITION_3D}, {"color", NAMED_DATA_STREAM_COLOR_INT}}, "update 3 pos - -"},
		{{{"uv", NAMED_DATA_STREAM_TEXCOORD_2D}}, "update 3 - - -"},
	};
	for (const Case_t& c : cases)
	{
		// Each round ends with no snapshot held, so the next acquire has to create and fill a new
		// one from the changed streams.
		m_pNode->m_Streams = c.streams;
		m_pNode->m_nVertices = 3;
		m_Manager.m_Log.clear();
		ASSERT_NE(AcquireParticleSnapshot(m_pNode, "snap"), nullptr);
		ReleaseParticleSnapshot(m_pNode);
		// Acquiring creates the snapshot and fills it at once, and the release ends it: three log
		// lines. The check must stop the test on failure because the lines are then indexed.
		ASSERT_EQ(m_Manager.m_Log.size(), 3u);
		EXPECT_EQ(m_Manager.m_Log[0], "create snap");
		EXPECT_EQ(m_Manager.m_Log[1], c.update);
		EXPECT_EQ(m_Manager.m_Log[2], "release");
	}
}

TEST_F(ParticleSnapshotTest, RefreshingFillsTheSnapshotAgainOnlyWhileOneIsHeld)
{
	m_pNode->m_Streams = {{"position", NAMED_DATA_STREAM_POSITION_3D}};
	m_pNode->m_nVertices = 4;
	// With nothing held, a refresh must return before exporting, so nodes without a snapshot do
	// not pay for building their streams.
	RefreshParticleSnapshot(m_pNode);
	EXPECT_EQ(m_pNode->m_nExports, 0);
	EXPECT_TRUE(m_Manager.m_Log.empty());

	const ParticleSnapshotHandle_t snapshot = AcquireParticleSnapshot(m_pNode, "snap");
	// The second acquire returns the held snapshot and adds a hold, so two releases are needed
	// before it goes away.
	EXPECT_EQ(AcquireParticleSnapshot(m_pNode, "other"), snapshot); // one snapshot per node
	EXPECT_EQ(GetParticleSnapshot(m_pNode), snapshot);
	// The count moves from 4 to 6 so that the logged update can only come from the refresh and not
	// from the first fill.
	m_pNode->m_nVertices = 6;
	RefreshParticleSnapshot(m_pNode);
	EXPECT_EQ(m_Manager.m_Log.back(), "update 6 position - -");
	ReleaseParticleSnapshot(m_pNode);
	EXPECT_EQ(GetParticleSnapshot(m_pNode), snapshot); // still held once
	ReleaseParticleSnapshot(m_pNode);
	EXPECT_EQ(GetParticleSnapshot(m_pNode), nullptr);
	EXPECT_EQ(m_Manager.m_Log.back(), "release");

	// A snapshot without a name is never refreshed.
	AcquireParticleSnapshot(m_pNode, "");
	// Taken after the acquire, so an export made by the acquire itself does not count against the
	// refresh.
	const int exports = m_pNode->m_nExports;
	RefreshParticleSnapshot(m_pNode);
	EXPECT_EQ(m_pNode->m_nExports, exports);
	ReleaseParticleSnapshot(m_pNode);

	// Without a manager nothing is made.
	SetParticleSnapshotManager(nullptr);
	// The previous snapshot was released just above, so the null result comes from the missing
	// manager and not from a leftover handle.
	EXPECT_EQ(AcquireParticleSnapshot(m_pNode, "snap"), nullptr);
}

// Snapshots of the document's own node classes ------------------------------------------------------------------------

namespace particlesnapshotgeometry
{
std::vector<Vector> VectorsOf(const CNamedDataStream* stream, int count)
{
	// A null stream gives an empty list, while a null element gives a zero vector, so the list
	// keeps one entry per vertex whenever the stream exists.
	std::vector<Vector> values;
	for (int i = 0; stream && i < count; ++i)
	{
		// Elements are exposed as 32-bit words. Copying 12 bytes takes the bits of three floats
		// without an aliasing cast, and requires an element of at least three words.
		const uint32* words = stream->GetElement(i);
		float xyz[3] = {0, 0, 0};
		if (words)
			std::memcpy(xyz, words, sizeof(xyz));
		values.emplace_back(xyz[0], xyz[1], xyz[2]);
	}
	return values;
}

// Keeps the values of every fill of the one snapshot it hands out.
class CGeometrySnapshotManager final : public IParticleSnapshotManager
{
public:
	ParticleSnapshotHandle_t CreateSnapshot(const char*) override { return &m_nSnapshot; }
	void ReleaseSnapshot(ParticleSnapshotHandle_t) override {}
	void UpdateSnapshot(ParticleSnapshotHandle_t, int vertexCount, const ParticleSnapshotStreams_t& streams) override
	{
		// The counts grow by one entry per fill, which makes their size the number of fills.
		// Positions and normals are overwritten, so they describe the latest fill only.
		m_Counts.push_back(vertexCount);
		m_Positions = VectorsOf(streams.m_pPositions, vertexCount);
		m_Normals = VectorsOf(streams.m_pNormals, vertexCount);
	}
	int m_nSnapshot = 0;
	std::vector<int> m_Counts;
	std::vector<Vector> m_Positions;
	std::vector<Vector> m_Normals;
};

void ExpectSameVectors(const std::vector<Vector>& actual, const std::vector<Vector>& expected)
{
	// Vectors are compared index by index, so order counts. On a size mismatch the assertion
	// leaves only this helper, before it can index past the shorter list; the calling test goes
	// on.
	ASSERT_EQ(actual.size(), expected.size());
	for (size_t i = 0; i < actual.size(); ++i)
	{
		EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << i;
		EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << i;
		EXPECT_FLOAT_EQ(actual[i].z, expected[i].z) << i;
	}
}
} // namespace particlesnapshotgeometry

class ParticleSnapshotMeshTest : public MapMeshDocTest
{
protected:
	void TearDown() override
	{
		SetParticleSnapshotManager(nullptr);
		MapMeshDocTest::TearDown();
	}
	particlesnapshotgeometry::CGeometrySnapshotManager m_Manager;
};

TEST_F(ParticleSnapshotMeshTest, AMeshSnapshotIsFilledWithTheCornersOfTheMeshWhenMade)
{
	NewDocument();
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(2, 4, 8));
	ASSERT_NE(box, nullptr);
	// Normals are computed before the expected streams are exported, so the expectation and the
	// later snapshot read the same finished normals.
	box->GetMesh().ComputeAllNormals();
	MapMeshVertexStreams_t expected;
	box->ExportVertexData(&expected);
	std::vector<Vector> positions;
	std::vector<Vector> normals;
	for (const MapMeshVertexStream_t& stream : expected.m_Streams)
	{
		// Any name but "position" selects the normals list here; the test on the next line keeps
		// other streams from overwriting it.
		std::vector<Vector>& into = stream.m_Name == "position" ? positions : normals;
		if (stream.m_Name == "position" || stream.m_Name == "normal")
			into.assign(stream.m_Values.begin(), stream.m_Values.end());
	}
	// A box has 6 faces of 4 corners, so 24 entries: the 8 vertices are repeated for each face
	// that uses them.
	ASSERT_EQ(positions.size(), 24u);
	ASSERT_EQ(normals.size(), 24u);

	// Installed only after the box is built, so the single recorded fill belongs to the acquire.
	SetParticleSnapshotManager(&m_Manager);
	ASSERT_NE(AcquireParticleSnapshot(box, "snapshot_mesh"), nullptr);
	ASSERT_EQ(m_Manager.m_Counts.size(), 1u);
	EXPECT_EQ(m_Manager.m_Counts[0], 24);
	particlesnapshotgeometry::ExpectSameVectors(m_Manager.m_Positions, positions);
	particlesnapshotgeometry::ExpectSameVectors(m_Manager.m_Normals, normals);
	ReleaseParticleSnapshot(box);
}

class ParticleSnapshotPathTest : public PathDocTest
{
protected:
	void TearDown() override
	{
		SetParticleSnapshotManager(nullptr);
		PathDocTest::TearDown();
	}
	particlesnapshotgeometry::CGeometrySnapshotManager m_Manager;
};

TEST_F(ParticleSnapshotPathTest, APathSnapshotIsFilledWithThePathSamplesWhenMade)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(96, 0, 0)});
	ASSERT_NE(path, nullptr);
	// The spacing must equal the one given to SamplePath below, or the snapshot and the expected
	// samples would differ in number. Over 96 units, a spacing of 16 makes six steps.
	path->SetParticleSnapshotSpacing(16.0f);
	CUtlVector<Vector> samples;
	path->SamplePath(PATH_SAMPLE_SPACING, 16.0f, &samples, nullptr, nullptr, nullptr, nullptr, nullptr);
	ASSERT_GE(samples.Count(), 6);

	SetParticleSnapshotManager(&m_Manager);
	ASSERT_NE(AcquireParticleSnapshot(path, "snapshot_mesh"), nullptr);
	ASSERT_EQ(m_Manager.m_Counts.size(), 1u);
	EXPECT_EQ(m_Manager.m_Counts[0], samples.Count());
	particlesnapshotgeometry::ExpectSameVectors(
		m_Manager.m_Positions, std::vector<Vector>(samples.begin(), samples.end()));
	ReleaseParticleSnapshot(path);
}

namespace particlesnapshotgeometry
{
// The node's own export of its corners: what its snapshot must hold after every edit.
std::vector<Vector> ExportedStream(const CMapMesh* mesh, const char* name)
{
	// Returns the first stream of that name, or an empty list if there is none. Two empty lists
	// would compare as equal, which is why the edit test first requires 24 positions.
	MapMeshVertexStreams_t streams;
	mesh->ExportVertexData(&streams);
	for (const MapMeshVertexStream_t& stream : streams.m_Streams)
	{
		if (stream.m_Name == name)
			return std::vector<Vector>(stream.m_Values.begin(), stream.m_Values.end());
	}
	return {};
}

int CountOf(const std::vector<Vector>& values, const Vector& value)
{
	int count = 0;
	// Matches within a distance of 1e-4, so small rounding in a position does not hide a corner.
	for (const Vector& v : values)
		count += (v - value).Length() < 1e-4f ? 1 : 0;
	return count;
}
} // namespace particlesnapshotgeometry

// Every finished edit of a mesh that a preview takes its emission points from fills the snapshot once with the mesh as
// it is now: moved vertices, new faces, normals of a new smoothing, and the state an undo puts back.
TEST_F(ParticleSnapshotMeshTest, AnEditedMeshRefillsItsSnapshotOnceWithTheNewGeometry)
{
	using namespace particlesnapshotgeometry;
	CMapDoc* doc = NewDocument();
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	// Without a recording history, marking the box as modified would leave no saved copy for the
	// undo step.
	ASSERT_TRUE(history->IsRecording());
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(2, 4, 8));
	// This box never gets a snapshot; it is the control for edits that must cause no fill.
	CMapMesh* other = AddBox("other", Vector(10, 0, 0), Vector(12, 4, 8));
	ASSERT_NE(box, nullptr);
	ASSERT_NE(other, nullptr);
	SetParticleSnapshotManager(&m_Manager);
	ASSERT_NE(AcquireParticleSnapshot(box, "snapshot_mesh"), nullptr);
	ASSERT_EQ(m_Manager.m_Counts.size(), 1u);
	const std::vector<Vector> original = ExportedStream(box, "position");
	ASSERT_EQ(original.size(), 24u);

	// The state an undo of the following edits puts back.
	history->BeginNamedChange(nullptr, "edits");
	// The box is marked before any edit, so the copy in the history holds the original geometry.
	history->MarkModified(box, 0);
	const CUndoGroup* group = history->GetGroup(history->GetGroupCount() - 1);
	IUndoable* saved = nullptr;
	for (int i = 0; i < group->GetRecordCount(); ++i)
	{
		// The cast turns the box into the same base pointer type as the record, since a base part
		// can have a different address from the whole object. The copy is borrowed from the
		// history's group.
		if (group->GetRecord(i).m_pObject == static_cast<IUndoable*>(box))
			saved = group->GetRecord(i).m_pCopy;
	}
	ASSERT_NE(saved, nullptr);

	struct Edit_t
	{
		const char* m_pName;
		std::function<void()> m_Edit;
		std::function<void()> m_Check;
	};
	PolygonMeshHandleList_t vertices;
	box->GetMesh().GetTopology().GetAllVertices(vertices);
	ASSERT_FALSE(vertices.IsEmpty());
	// This point lies outside both boxes, so corners found there can only belong to the moved
	// vertex.
	const Vector moved(-5, -6, -7);
	const Vector was = MapMeshTest::ParentSpacePositions(box)[0];
	std::vector<Vector> normalsBefore;
	// Sets the position through the mesh node, which is the path that triggers the refill. It is
	// used again after the release to show that the same kind of edit then fills nothing.
	const auto moveFirstVertex = [&](const Vector& to) {
		PolygonMeshHandleList_t one;
		one.AddToTail(vertices[0]);
		CUtlVector<Vector> positions;
		positions.AddToTail(to);
		box->SetVertexPositions(one, positions);
	};
	// The edits run in this order on one mesh and build on each other: 24 corners after the move,
	// 27 after the added triangle, and 24 again after the undo.
	const Edit_t edits[] = {
		{"a moved vertex", [&] { moveFirstVertex(moved); },
			[&] {
				// A box vertex is shared by three faces and is exported once for each, so one move
				// changes three corners.
				EXPECT_EQ(CountOf(m_Manager.m_Positions, moved), 3) << "the vertex's three corners";
				EXPECT_EQ(CountOf(m_Manager.m_Positions, was), 0);
			}},
		{"an added face",
			[&] {
				// The triangle floats at height 20, above the box top at 8, and shares no vertex
				// with it. It adds three corners, and each of its points appears once.
				const Vector corners[3] = {Vector(0, 0, 20), Vector(4, 0, 20), Vector(0, 4, 20)};
				ASSERT_NE(CreateFace(box->GetMesh(), corners, nullptr, 3), POLYGONMESH_INVALID_HANDLE);
			},
			[&] {
				EXPECT_EQ(m_Manager.m_Positions.size(), 27u);
				EXPECT_EQ(CountOf(m_Manager.m_Positions, Vector(4, 0, 20)), 1);
			}},
		{"a new smoothing angle",
			[&] {
				// The manager still holds the fill from the previous edit, so its normals are
				// saved before the new angle replaces them.
				normalsBefore = m_Manager.m_Normals;
				box->SetSmoothingAngle(180.0f);
			},
			[&] {
				ASSERT_EQ(m_Manager.m_Normals.size(), normalsBefore.size());
				int changed = 0;
				for (size_t i = 0; i < normalsBefore.size(); ++i)
					changed += (m_Manager.m_Normals[i] - normalsBefore[i]).Length() > 1e-3f ? 1 : 0;
				EXPECT_GT(changed, 0) << "smoothed normals reach the snapshot";
			}},
		{"an undo",
			[&] { box->RestoreFromUndoCopy(saved); },
			[&] {
				// The saved copy predates all three edits, so one restore removes the moved vertex
				// and the added face together.
				ExpectSameVectors(m_Manager.m_Positions, original);
				EXPECT_EQ(CountOf(m_Manager.m_Positions, moved), 0);
			}},
	};
	for (const Edit_t& edit : edits)
	{
		SCOPED_TRACE(edit.m_pName);
		const size_t fills = m_Manager.m_Counts.size();
		edit.m_Edit();
		// Zero fills would leave the manager with old data and two would mean repeated work. The
		// test stops here because the comparisons below would then read a wrong fill.
		ASSERT_EQ(m_Manager.m_Counts.size(), fills + 1) << "one fill per edit";
		// The expectation is exported from the mesh after the edit, so it follows the current
		// geometry instead of fixed numbers.
		ExpectSameVectors(m_Manager.m_Positions, ExportedStream(box, "position"));
		ExpectSameVectors(m_Manager.m_Normals, ExportedStream(box, "normal"));
		edit.m_Check();
	}

	// A mesh no preview asked for is edited without any snapshot work.
	const size_t fills = m_Manager.m_Counts.size();
	PolygonMeshHandleList_t otherVertices;
	other->GetMesh().GetTopology().GetAllVertices(otherVertices);
	other->TransformVertices(otherVertices, DravikMeshTest::Translation(Vector(0, 0, 3)));
	other->SetSmoothingAngle(180.0f);
	EXPECT_EQ(m_Manager.m_Counts.size(), fills);

	// Released, the mesh's edits fill nothing either.
	ReleaseParticleSnapshot(box);
	// The box was acquired once, so the single release dropped its snapshot, and the move that
	// caused a fill earlier must now leave the count alone.
	moveFirstVertex(Vector(1, 1, 1));
	EXPECT_EQ(m_Manager.m_Counts.size(), fills);
}
