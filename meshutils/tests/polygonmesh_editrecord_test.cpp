// Edit records: opening and closing, nesting, silent brackets, change flags from the counters, and the faces
// recorded while open.
#include "polygonmeshtestutil.h"

#include <meshutils/polygonmeshedit.h>

#include <gtest/gtest.h>

#include <string>

using namespace polymeshtest;

namespace
{
// Counts the hook calls and notes whether the record being closed is still the mesh's active one
// while the finish hook runs.
class CHookedMesh : public CPolygonMesh
{
public:
	void OnEditBegin(CPolygonMeshEditRecord&) override { ++m_nBegins; }
	void OnEditFinished(CPolygonMeshEditRecord& record) override
	{
		++m_nFinishes;
		m_bActiveDuringHook = GetActiveEditRecord() == &record;
	}
	int m_nBegins = 0;
	int m_nFinishes = 0;
	bool m_bActiveDuringHook = false;
};

TEST(PolygonMeshEditRecord, AddingAFaceSetsEveryFlagAndMask7)
{
	CHookedMesh mesh;
	VertexHandle_t v[3];
	mesh.AddVertices(3, v);
	// The count starts again here, so that calls made while adding the vertices don't enter into
	// it.
	mesh.m_nBegins = mesh.m_nFinishes = 0;
	CPolygonMeshEditRecord record("outer", false, true);
	ASSERT_TRUE(mesh.BeginEdit(&record));
	EXPECT_EQ(mesh.m_nBegins, 1);
	FaceHandle_t face;
	ASSERT_TRUE(mesh.AddFace(v, 3, &face, nullptr));
	EXPECT_EQ(mesh.m_nBegins, 1) << "the nested operation's own record stays idle";
	EXPECT_TRUE(mesh.EndEdit(&record));
	EXPECT_EQ(mesh.m_nFinishes, 1);
	EXPECT_TRUE(mesh.m_bActiveDuringHook);
	EXPECT_EQ(mesh.GetActiveEditRecord(), nullptr);
	// 15 is the four lowest bits together, and the face mask of 7 below is 1, 2 and 4.
	EXPECT_EQ(record.GetChangeFlags(), 15u);
	EXPECT_EQ(record.GetFaceMask(face), 7u);
	FaceHandle_t origin;
	ASSERT_TRUE(record.GetFaceOrigin(face, &origin));
	// The record knows the face, so the lookup succeeds, but the origin is a null handle because
	// the face wasn't split from another.
	EXPECT_FALSE(origin.HasIndex());
}

TEST(PolygonMeshEditRecord, SecondRecordIsRefusedAndTheFirstCollects)
{
	CHookedMesh mesh;
	CPolygonMeshEditRecord outer("outer", false, true), inner("inner", false, true);
	ASSERT_TRUE(mesh.BeginEdit(&outer));
	EXPECT_FALSE(mesh.BeginEdit(&inner));
	// Closing a refused record does nothing and leaves the outer one active, so a nested operation
	// can't end its caller's edit by closing its own.
	EXPECT_FALSE(mesh.EndEdit(&inner));
	EXPECT_EQ(mesh.m_nFinishes, 0);
	EXPECT_EQ(mesh.GetActiveEditRecord(), &outer);
	EXPECT_TRUE(mesh.EndEdit(&outer));
	EXPECT_FALSE(mesh.EndEdit(&outer)) << "no longer active";
	EXPECT_FALSE(mesh.EndEdit(nullptr));
	EXPECT_FALSE(mesh.BeginEdit(nullptr));
	CPolygonMeshEditRecord never("never", false, true);
	EXPECT_FALSE(mesh.EndEdit(&never));
	EXPECT_EQ(mesh.m_nFinishes, 1);
}

// A false third constructor argument makes the record silent. It still takes the bracket, so the
// AddFace inside it reaches no hook either.
TEST(PolygonMeshEditRecord, SilentRecordRecordsNothingAndCallsNoHook)
{
	CHookedMesh mesh;
	VertexHandle_t v[3];
	mesh.AddVertices(3, v);
	const int nBegins = mesh.m_nBegins, nFinishes = mesh.m_nFinishes;
	CPolygonMeshEditRecord silent("CopyFrom", false, false);
	EXPECT_TRUE(mesh.BeginEdit(&silent));
	FaceHandle_t face;
	mesh.AddFace(v, 3, &face, nullptr);
	// The result is false although BeginEdit returned true, so it can't be used to tell whether
	// the bracket was opened.
	EXPECT_FALSE(mesh.EndEdit(&silent));
	EXPECT_EQ(mesh.GetActiveEditRecord(), nullptr);
	EXPECT_EQ(mesh.m_nBegins, nBegins);
	EXPECT_EQ(mesh.m_nFinishes, nFinishes);
	EXPECT_EQ(silent.GetFaceMask(face), 0u);
	EXPECT_EQ(silent.GetChangeFlags(), 0u);
}

TEST(PolygonMeshEditRecord, MarkingAloneChangesNoFlag)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 2, 1);
	CPolygonMeshEditRecord record("mark", false, true);
	mesh.BeginEdit(&record);
	// The count of 1 limits the marking to the first face, which is why the second still has mask
	// 0 at the end.
	mesh.MarkFacesChanged(grid.m_Faces.data(), 1, 4);
	EXPECT_FALSE(record.MarkFaceChanged(grid.m_Faces[0], 4)) << "no new bit";
	EXPECT_TRUE(record.MarkFaceChanged(grid.m_Faces[0], 1));
	mesh.EndEdit(&record);
	// The change flags come from the mesh's counters, which marking a face doesn't move.
	EXPECT_EQ(record.GetChangeFlags(), 0u);
	EXPECT_EQ(record.GetFaceMask(grid.m_Faces[0]), 5u);
	EXPECT_EQ(record.GetFaceMask(grid.m_Faces[1]), 0u);
	EXPECT_FALSE(record.MarkFaceChanged(grid.m_Faces[1], 1)) << "closed records record nothing";
	CUtlVector<FaceHandle_t> faces;
	record.GetChangedFaces(faces, 4);
	ASSERT_EQ(faces.Count(), 1);
	EXPECT_EQ(faces[0], grid.m_Faces[0]);
	// This asks for faces with bit 4 but without bit 1. The face's mask is 5, which has both, so
	// it drops out, and the entry left from the previous call is cleared.
	record.GetChangedFacesExcept(faces, 4, 1);
	EXPECT_EQ(faces.Count(), 0);
}

// A face marked again answers by what the record holds for it, also when another face that shares its recent entry
// was marked in between, and a face removed from the record starts again from no flag.
TEST(PolygonMeshEditRecord, RepeatedMarksAnswerByTheRecordedMask)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 10, 1);
	const FaceHandle_t f0 = grid.m_Faces[0], f8 = grid.m_Faces[8];
	// Guards the setup: faces whose indices agree modulo 8 share a recent entry, and without that
	// the interleaved steps below would test nothing special.
	ASSERT_EQ(f0.GetIndex() % 8, f8.GetIndex() % 8);
	CPolygonMeshEditRecord record("marks", false, true);
	mesh.BeginEdit(&record);
	// A mark answers true only when it adds a bit. f0 goes from 2 to 3, so marking it with 3 adds
	// nothing, and marking f8 in between must not make f0's bit 1 look new. The steps end with f0
	// at 7 and f8 at 6.
	const struct
	{
		FaceHandle_t m_hFace;
		uint32 m_nMask;
		bool m_bNew;
	} steps[] = {{f0, 2, true}, {f0, 2, false}, {f0, 1, true}, {f0, 3, false}, {f8, 2, true}, {f0, 1, false},
		{f8, 2, false}, {f8, 4, true}, {f0, 4, true}, {f0, 6, false}};
	for (const auto& step : steps)
		EXPECT_EQ(record.MarkFaceChanged(step.m_hFace, step.m_nMask), step.m_bNew) << step.m_hFace.GetIndex() << " " << step.m_nMask;
	// Removal drops f0's mask of 7, so the mark that follows leaves it at 1 and not at 7.
	record.OnFaceRemoved(f0);
	EXPECT_TRUE(record.MarkFaceChanged(f0, 1)) << "a removed face has no flag left";
	EXPECT_FALSE(record.MarkFaceChanged(f0, 1));
	mesh.EndEdit(&record);
	EXPECT_EQ(record.GetFaceMask(f0), 1u);
	EXPECT_EQ(record.GetFaceMask(f8), 6u);
}

TEST(PolygonMeshEditRecord, SplitFaceKeepsItsOriginAndTheSplitFaceIsReshaped)
{
	CPolygonMesh mesh;
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
	const FaceHandle_t face = AddFace(mesh, v);
	CPolygonMeshEditRecord record("split", false, true);
	mesh.BeginEdit(&record);
	ASSERT_TRUE(mesh.AddEdgeToFace(face, v[0], v[2], nullptr));
	mesh.EndEdit(&record);
	EXPECT_EQ(record.GetFaceMask(face), 6u);
	// The new edge has a face on each side. The original handle keeps one triangle, and the lookup
	// from v[2] to v[0] gives the other, which is the new face.
	FaceHandle_t hNew = mesh.GetTopology().GetHalfEdgeFace(mesh.GetTopology().FindHalfEdgeBetweenVertices(v[2], v[0]));
	EXPECT_EQ(record.GetFaceMask(hNew), 7u);
	FaceHandle_t origin;
	ASSERT_TRUE(record.GetFaceOrigin(hNew, &origin));
	EXPECT_EQ(origin, face);
	// Only the topology bit is tested, as a split may set others too.
	EXPECT_EQ(record.GetChangeFlags() & POLYGONMESH_CHANGED_TOPOLOGY, unsigned(POLYGONMESH_CHANGED_TOPOLOGY));
}

TEST(PolygonMeshEditRecord, FaceCreatedAndRemovedIsOnlyListedAsRemoved)
{
	CPolygonMesh mesh;
	VertexHandle_t v[3];
	mesh.AddVertices(3, v);
	CPolygonMeshEditRecord record("both", false, true);
	mesh.BeginEdit(&record);
	FaceHandle_t face;
	mesh.AddFace(v, 3, &face, nullptr);
	ASSERT_TRUE(mesh.GetTopology().RemoveFace(face, false));
	mesh.EndEdit(&record);
	EXPECT_EQ(record.GetFaceMask(face), 0u);
	// The null output pointer asks only whether an origin is recorded, and removal has taken that
	// entry away.
	EXPECT_FALSE(record.GetFaceOrigin(face, nullptr));
	ASSERT_EQ(record.GetRemovedFaceCount(), 1);
	EXPECT_EQ(record.GetRemovedFaceList()[0], face);
}

TEST(PolygonMeshEditRecord, NamesAreCutTo63Characters)
{
	const std::string name(100, 'x');
	CPolygonMeshEditRecord record(name.c_str(), false, true);
	EXPECT_EQ(std::string(record.GetName()), std::string(63, 'x'));
	CPolygonMeshEditRecord unnamed(nullptr, false, true);
	EXPECT_STREQ(unnamed.GetName(), "");
	EXPECT_TRUE(unnamed.RefreshesSubdivision());
	EXPECT_EQ(unnamed.GetTextureLockMode(), 0);
	// The texture lock mode is read from the record's flags, so it turns from 0 to 2 with them.
	unnamed.SetFlags(2);
	EXPECT_EQ(unnamed.GetTextureLockMode(), 2);
}

TEST(PolygonMeshEditRecord, MaterialAndValueChangesSetTheirFlags)
{
	CPolygonMesh mesh;
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
	struct Case_t
	{
		const char* m_pszName;
		// A plain function pointer takes only lambdas that capture nothing, so each edit gets the
		// mesh as its argument.
		void (*m_pfnEdit)(CPolygonMesh&);
		uint32 m_nFlags;
	};
	const Case_t cases[] = {
		{"material", [](CPolygonMesh& m) { m.FindOrAddMaterial("x"); }, POLYGONMESH_CHANGED_VALUES | POLYGONMESH_CHANGED_LAYOUT},
		{"position stream changed", [](CPolygonMesh& m) {
			 CPolygonMeshComponentData& data = m.GetVertexData();
			 const PolygonMeshStreamId_t id = data.GetStreamTable().GetStandardStream(PMSA_POSITION);
			 // No position is written. The changed byte is set by hand, and clearing it through
			 // the set is what makes the record report a change of values and shape.
			 data.m_Vec3.m_bChanged[GetStreamSlot(id)] = 1;
			 data.ClearStreamChangedFlag(id);
		 },
			POLYGONMESH_CHANGED_VALUES | POLYGONMESH_CHANGED_SHAPE},
		{"nothing", [](CPolygonMesh&) {}, 0u},
	};
	// The cases run in turn on the same mesh, so the last one also shows that a record doesn't
	// pick up changes made before it was opened.
	for (const Case_t& c : cases)
	{
		CPolygonMeshEditRecord record(c.m_pszName, false, true);
		mesh.BeginEdit(&record);
		c.m_pfnEdit(mesh);
		// True even for the case that changes nothing: the result tells that this record was the
		// active one, not that the mesh changed.
		EXPECT_TRUE(mesh.EndEdit(&record));
		EXPECT_EQ(record.GetChangeFlags(), c.m_nFlags) << c.m_pszName;
	}
}
} // namespace
