// The weld by distance repeated from the recording of its layout, against the general weld: every brush-like face
// soup the recording takes must end record for record, value for value and edit for edit as the general weld leaves
// it, on the mesh recorded and on later meshes of the layout with other values; the shapes it cannot vouch for are
// left to the general weld.
#include "../halfedgemesh_bridge.h"
#include "../meshweldreplay.h"
#include "loosemeshes.h"
#include "polygonmeshtestsupport.h"

#include <meshtestsupport/polygonmeshstate.h>
#include <meshutils/polygonmeshedit.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace PolygonMeshTest;

namespace
{
constexpr float kWeldDistance = 0.01f;

// The order of the shuffled corners.
thread_local unsigned t_nShuffleSeed = 7;

// A box whose first side has a fifth corner on top of its first: the two are joined by an edge, which the weld
// collapses.
Built_t BoxWithDoubledCorner(CPolygonMesh& mesh)
{
	static const int kLoops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	for (int f = 0; f < 6; ++f)
	{
		std::vector<int> face;
		for (int k = 0; k < 4; ++k)
		{
			const int c = kLoops[f][k];
			face.push_back(int(positions.size()));
			positions.push_back(Vector(c & 1 ? 8.0f : 0, c & 2 ? 8.0f : 0, c & 4 ? 8.0f : 0));
			if (f == 0 && k == 0)
			{
				face.push_back(int(positions.size()));
				positions.push_back(positions.back());
			}
		}
		faces.push_back(face);
	}
	return Build(mesh, positions, faces);
}

// A box with corners moved a little: some stay within the weld distance of the others (coincident but distinct),
// one goes just outside it and stays apart.
Built_t NudgedBox(CPolygonMesh& mesh, bool bOneApart)
{
	Built_t built = LooseBox(mesh, Vector(0, 0, 0), 8.0f);
	const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(position);
	const Vector nudges[4] = {Vector(0.004f, 0, 0), Vector(0, -0.003f, 0.002f), Vector(0, 0, 0.0048f),
	                          Vector(bOneApart ? 0.02f : 0.001f, 0, 0)};
	for (int i = 0; i < 4; ++i)
		pPositions[mesh.GetVertexDataIndex(built.m_Vertices[size_t(5 * i + 1)])] += nudges[i];
	return built;
}

enum Order_t
{
	ORDER_OF_FACES, // the faces' corners in face order, as a brush's build hands them over
	ORDER_SHUFFLED,
};

// A box whose every corner is moved by its own small amount within the weld distance: each welded corner is the mean
// of three positions that differ, whose float sum depends on the order the weld takes them in.
Built_t JitteredBox(CPolygonMesh& mesh)
{
	Built_t built = LooseBox(mesh, Vector(0, 0, 0), 64.0f);
	const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(position);
	std::mt19937 random(11);
	std::uniform_real_distribution<float> jitter(-0.0015f, 0.0015f);
	for (const VertexHandle_t& h : built.m_Vertices)
		pPositions[mesh.GetVertexDataIndex(h)] += Vector(jitter(random), jitter(random), jitter(random));
	return built;
}

struct Shape_t
{
	const char* m_pszName;
	std::function<Built_t(CPolygonMesh&)> m_Build;
	// Whether the recording takes the layout, for the corners in face order and shuffled; a shape that is no
	// candidate is not even recorded.
	bool m_bTaken[2];
	bool m_bCandidate = true;
};

const std::vector<Shape_t>& Shapes()
{
	static const std::vector<Shape_t> s_Shapes = {
		{"box", [](CPolygonMesh& m) { return LooseBox(m, Vector(0, 0, 0), 64.0f); }, {true, true}},
		{"wedge", [](CPolygonMesh& m) { return LoosePrism(m, 3, 8.0f, 4.0f); }, {true, true}},
		{"cylinder's prism", [](CPolygonMesh& m) { return LoosePrism(m, 12, 16.0f, 32.0f); }, {true, true}},
		{"coincident but distinct corners", [](CPolygonMesh& m) { return NudgedBox(m, false); }, {true, true}},
		{"a corner just apart", [](CPolygonMesh& m) { return NudgedBox(m, true); }, {true, true}},
		{"jittered corners", [](CPolygonMesh& m) { return JitteredBox(m); }, {true, true}},
		// Shuffled, some corners of these are left to a later sweep, which groups them anew: the general weld makes
		// that.
		{"grid", [](CPolygonMesh& m) { return LooseGrid(m, 3, 2); }, {true, false}},
		{"fan of twenty", [](CPolygonMesh& m) { return LooseFan(m, 20); }, {true, false}},
		// Two sides back to back: corners no weld of the first sweep joins.
		{"two touching boxes",
		 [](CPolygonMesh& m) {
			 Built_t built = LooseBox(m, Vector(0, 0, 0), 1.0f);
			 const Built_t second = LooseBox(m, Vector(1, 0, 0), 1.0f);
			 built.m_Vertices.insert(built.m_Vertices.end(), second.m_Vertices.begin(), second.m_Vertices.end());
			 built.m_Faces.insert(built.m_Faces.end(), second.m_Faces.begin(), second.m_Faces.end());
			 return built;
		 },
		 {false, false}},
		// A pair joined by an edge is collapsed with a blend.
		{"degenerate side", [](CPolygonMesh& m) { return BoxWithDoubledCorner(m); }, {false, false}},
		// Subdivided corners capture their patches in the edit.
		{"subdivided box",
		 [](CPolygonMesh& m) {
			 Built_t built = LooseBox(m, Vector(0, 0, 0), 4.0f);
			 m.SetFaceSubdivisionLevel(built.m_Faces[1], 1);
			 return built;
		 },
		 {false, false},
		 false},
	};
	return s_Shapes;
}

// Values on corners, edges and faces that differ with the variant, and positions moved by a whole step of it (the
// grouping of the corners stays as it was).
void SetValues(CPolygonMesh& mesh, const Built_t& built, int nVariant)
{
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	if (Vector2D* p = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv))
	{
		for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
			p[i] = Vector2D(float(i) * 0.25f + float(nVariant), float(i % 7) - 0.5f * float(nVariant));
	}
	const PolygonMeshStreamId_t flags = mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	if (int* p = mesh.m_EdgeData.GetStreamValues<int>(flags))
	{
		for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
			p[i] = i * 3 + 1 + 100 * nVariant;
	}
	for (size_t i = 0; i < built.m_Faces.size(); ++i)
		SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[i], int(i % 3) + nVariant);
	const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(position);
	for (int i = 0; i < mesh.m_VertexData.GetElementCount(); ++i)
		pPositions[i] += Vector(256.0f, -512.0f, 128.0f) * float(nVariant);
}

struct Weld_t
{
	bool m_bRepeated = true;
	bool m_bInOpenEdit = false; // inside an edit that has marked the faces, as the brush's build is
	Order_t m_nOrder = ORDER_OF_FACES;
	int m_nVariant = 0;
};

struct Run_t
{
	std::vector<unsigned char> m_State;
	std::vector<int> m_Answers;
	std::vector<int64> m_Edits;
};

Run_t RunWeld(const Shape_t& shape, const Weld_t& weld)
{
	MeshWeldReplay::SetEnabled(weld.m_bRepeated);
	CEditLoggingMesh mesh;
	const Built_t built = shape.m_Build(mesh);
	SetValues(mesh, built, weld.m_nVariant);
	std::unique_ptr<CPolygonMeshScopedEdit> pEdit;
	if (weld.m_bInOpenEdit)
	{
		pEdit = std::make_unique<CPolygonMeshScopedEdit>(&mesh, "Build");
		mesh.MarkAllFacesChanged(POLYGONMESH_FACE_CREATED);
	}
	PolygonMeshHandleList_t vertices, out;
	if (weld.m_nOrder == ORDER_OF_FACES)
		mesh.ConvertFacesToVertices(built.m_Faces.data(), int(built.m_Faces.size()), vertices);
	else
	{
		std::vector<VertexHandle_t> shuffled = built.m_Vertices;
		std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(t_nShuffleSeed));
		for (const VertexHandle_t& h : shuffled)
			vertices.AddToTail(h);
	}
	Run_t run;
	run.m_Answers.push_back(mesh.MergeVerticesWithinDistance(vertices, kWeldDistance, false, true, &out));
	for (const VertexHandle_t& h : out)
		run.m_Answers.push_back(int(h.m_nHandle));
	pEdit.reset();
	run.m_State = MeshTestSupport::PolygonMeshStateBytes(mesh);
	run.m_Edits = mesh.m_Log;
	ExpectConsistent(mesh);
	MeshWeldReplay::SetEnabled(true);
	return run;
}

void ExpectSameRun(const Run_t& repeated, const Run_t& general)
{
	EXPECT_EQ(repeated.m_Answers, general.m_Answers);
	EXPECT_TRUE(repeated.m_State == general.m_State);
	EXPECT_EQ(repeated.m_Edits, general.m_Edits);
}
} // namespace

// A layout met once is only remembered; met again it is recorded and made from the recording, and a later mesh of
// the layout with other values is welded from that recording without a new one. All end as the general weld leaves
// them.
TEST(PolygonMeshWeldReplay, RepeatedWeldLeavesWhatTheGeneralWeldLeaves)
{
	for (const Shape_t& shape : Shapes())
	{
		for (const bool bInOpenEdit : {false, true})
		{
			for (const Order_t nOrder : {ORDER_OF_FACES, ORDER_SHUFFLED})
			{
				SCOPED_TRACE(::testing::Message() << shape.m_pszName << (bInOpenEdit ? ", in an open edit" : "")
				                                  << (nOrder == ORDER_SHUFFLED ? ", shuffled" : ""));
				MeshWeldReplay::ForgetRecordings();
				const int64 nReplays = MeshWeldReplay::GetReplayCount();
				const int64 nRecordings = MeshWeldReplay::GetRecordingCount();
				Weld_t weld;
				weld.m_bInOpenEdit = bInOpenEdit;
				weld.m_nOrder = nOrder;
				weld.m_bRepeated = false;
				const Run_t general = RunWeld(shape, weld);
				weld.m_bRepeated = true;
				ExpectSameRun(RunWeld(shape, weld), general);
				EXPECT_EQ(MeshWeldReplay::GetRecordingCount(), nRecordings);
				ExpectSameRun(RunWeld(shape, weld), general);
				weld.m_nVariant = 1;
				weld.m_bRepeated = false;
				const Run_t otherGeneral = RunWeld(shape, weld);
				weld.m_bRepeated = true;
				const Run_t other = RunWeld(shape, weld);
				ExpectSameRun(other, otherGeneral);
				// The other values do end elsewhere.
				EXPECT_FALSE(otherGeneral.m_State == general.m_State);
				EXPECT_EQ(MeshWeldReplay::GetReplayCount() - nReplays, shape.m_bTaken[nOrder] ? 2 : 0);
				// One recording of the layout, taken or not (the second mesh finds it); none of a shape that is no
				// candidate.
				EXPECT_EQ(MeshWeldReplay::GetRecordingCount() - nRecordings, shape.m_bCandidate ? 1 : 0);
			}
		}
	}
}

// Corners in many orders, each a layout of its own: whether the recording takes it or not, every weld ends as the
// general weld leaves it, and some are taken.
TEST(PolygonMeshWeldReplay, ShuffledOrdersLeaveWhatTheGeneralWeldLeaves)
{
	const int64 nReplays = MeshWeldReplay::GetReplayCount();
	for (const Shape_t& shape : Shapes())
	{
		for (unsigned nSeed = 0; nSeed < 24; ++nSeed)
		{
			SCOPED_TRACE(::testing::Message() << shape.m_pszName << ", seed " << nSeed);
			t_nShuffleSeed = nSeed;
			Weld_t weld;
			weld.m_nOrder = ORDER_SHUFFLED;
			weld.m_bInOpenEdit = nSeed % 2 == 1;
			weld.m_bRepeated = false;
			const Run_t general = RunWeld(shape, weld);
			weld.m_bRepeated = true;
			ExpectSameRun(RunWeld(shape, weld), general);
			ExpectSameRun(RunWeld(shape, weld), general);
			weld.m_nVariant = 1;
			weld.m_bRepeated = false;
			const Run_t otherGeneral = RunWeld(shape, weld);
			weld.m_bRepeated = true;
			ExpectSameRun(RunWeld(shape, weld), otherGeneral);
		}
	}
	t_nShuffleSeed = 7;
	EXPECT_GT(MeshWeldReplay::GetReplayCount(), nReplays);
}

// The list of welded vertices may be the list of candidates itself, which the weld empties before it fills it.
TEST(PolygonMeshWeldReplay, OutputListThatIsTheCandidateListLeavesWhatTheGeneralWeldLeaves)
{
	MeshWeldReplay::ForgetRecordings();
	const int64 nReplays = MeshWeldReplay::GetReplayCount();
	const auto run = [](bool bRepeated) {
		MeshWeldReplay::SetEnabled(bRepeated);
		CPolygonMesh mesh;
		const Built_t built = LoosePrism(mesh, 5, 8.0f, 8.0f);
		SetValues(mesh, built, 0);
		PolygonMeshHandleList_t vertices;
		mesh.ConvertFacesToVertices(built.m_Faces.data(), int(built.m_Faces.size()), vertices);
		std::vector<int> answers{mesh.MergeVerticesWithinDistance(vertices, kWeldDistance, false, true, &vertices)};
		for (const VertexHandle_t& h : vertices)
			answers.push_back(int(h.m_nHandle));
		MeshWeldReplay::SetEnabled(true);
		std::vector<unsigned char> state = MeshTestSupport::PolygonMeshStateBytes(mesh);
		state.insert(state.end(), reinterpret_cast<const unsigned char*>(answers.data()),
		             reinterpret_cast<const unsigned char*>(answers.data() + answers.size()));
		return state;
	};
	const std::vector<unsigned char> general = run(false);
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(run(true) == general) << "weld " << i;
	// Remembered, then recorded and repeated, then repeated.
	EXPECT_EQ(MeshWeldReplay::GetReplayCount() - nReplays, 2);
}

// Layouts met in turn each keep their recording: from the second weld of each on, every weld is repeated.
TEST(PolygonMeshWeldReplay, LayoutsMetInTurnKeepTheirRecordings)
{
	MeshWeldReplay::ForgetRecordings();
	const std::vector<Shape_t>& shapes = Shapes();
	const int64 nRecordings = MeshWeldReplay::GetRecordingCount();
	const int64 nReplays = MeshWeldReplay::GetReplayCount();
	for (int nRound = 0; nRound < 3; ++nRound)
	{
		for (int s = 0; s < 3; ++s)
		{
			Weld_t weld;
			weld.m_nVariant = nRound;
			weld.m_bRepeated = false;
			const Run_t general = RunWeld(shapes[size_t(s)], weld);
			weld.m_bRepeated = true;
			ExpectSameRun(RunWeld(shapes[size_t(s)], weld), general);
		}
	}
	EXPECT_EQ(MeshWeldReplay::GetRecordingCount() - nRecordings, 3);
	EXPECT_EQ(MeshWeldReplay::GetReplayCount() - nReplays, 6);
}

// With the direct edits switched off (the tests that hold them against the general path do so), the weld is the
// general one throughout, and nothing is recorded.
TEST(PolygonMeshWeldReplay, NoRecordingWithTheDirectEditsOff)
{
	MeshWeldReplay::ForgetRecordings();
	const int64 nRecordings = MeshWeldReplay::GetRecordingCount();
	const int64 nReplays = MeshWeldReplay::GetReplayCount();
	HalfEdgeBridge::SetEnabled(false);
	Weld_t weld;
	RunWeld(Shapes()[0], weld);
	RunWeld(Shapes()[0], weld);
	HalfEdgeBridge::SetEnabled(true);
	EXPECT_EQ(MeshWeldReplay::GetRecordingCount(), nRecordings);
	EXPECT_EQ(MeshWeldReplay::GetReplayCount(), nReplays);
}
