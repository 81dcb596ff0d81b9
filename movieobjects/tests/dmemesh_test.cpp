// Meshes: states, delta states and their weights, face sets and their polygons, triangulation, bounds, and the
// destruction of what a mesh owns.
#include <movieobjects/dmecomponent.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/datamodeltest.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <vector>

namespace
{
// Builds small meshes in the data model and checks what CDmeMesh and CDmeFaceSet report about
// them. The fixture's helpers create vertex data and face sets, which the tests hand to the mesh
// as arguments, attach to it, or place in its attributes by name. Most geometry passes through two
// lookups: a face set entry names a vertex, and that vertex's position index names a value.
// Editing attributes directly gives states the mesh's own calls would not produce, such as a
// read-only weight array. The tests share only these helpers and the global g_pDataModel.
class MeshTest : public DataModelTest
{
protected:
	template <class T>
	T* New(const char* type, const char* name)
	{
		// The type string decides what is created and T only how it is looked up, so both must
		// name the same class.
		return g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name));
	}
	CDmeMesh* NewMesh() { return New<CDmeMesh>("DmeMesh", "mesh"); }

	// Vertex data whose vertex i sits at points[i].
	CDmeVertexData* NewPositions(std::initializer_list<Vec3D<float>> points)
	{
		CDmeVertexData* pData = New<CDmeVertexData>("DmeVertexData", "bind");
		const int field = pData->CreateField(VERTEX_FIELD_POSITION);
		const std::vector<Vec3D<float>> values(points);
		const int count = static_cast<int>(values.size());
		// Values and vertices are counted apart: this sizes the value array, while
		// AddVertexIndices below makes the vertices that refer to it.
		pData->AddVertexData(field, count);
		pData->SetVertexData(field, 0, count, AT_VECTOR3, values.data());
		pData->AddVertexIndices(count);
		// Vertex i refers to value i, so three points give 0, 1, 2 and the numbers in a face list
		// can be read as places in the point list.
		std::vector<int> identity(values.size());
		for (int i = 0; i < count; ++i)
			identity[i] = i;
		pData->SetVertexIndices(field, 0, count, identity.data());
		return pData;
	}
	CDmeFaceSet* NewFaces(std::initializer_list<int> faces)
	{
		CDmeFaceSet* pFaces = New<CDmeFaceSet>("DmeFaceSet", "faces");
		const std::vector<int> values(faces);
		// A new face set is empty, so room is made first and the list is then written from
		// position 0, its -1 entries included.
		pFaces->AddIndices(static_cast<int>(values.size()));
		pFaces->SetIndices(0, static_cast<int>(values.size()), values.data());
		return pFaces;
	}
};

TEST_F(MeshTest, WeightArraysFollowTheDeltaStates)
{
	CDmeMesh* pMesh = NewMesh();
	for (const char* name : {"a", "b", "c"})
		pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", name));
	for (int which = 0; which < 2; ++which)
	{
		// Weights live in two arrays chosen by which; array 1 is the attribute
		// "deltaStateWeightsLagged". Both grow by one entry per added delta state.
		ASSERT_EQ(pMesh->DeltaStateWeightCount(which), 3);
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_EQ(pMesh->GetDeltaStateWeight(i, which), Vec2D<float>(0.0f, 0.0f));
		}
	}
	pMesh->SetDeltaStateWeight(1, 1, 0.75f);
	// The single float given to the setter fills both halves of the stored pair, and the other
	// array keeps its zeros.
	EXPECT_EQ(pMesh->GetDeltaStateWeight(1, 1), Vec2D<float>(0.75f, 0.75f));
	EXPECT_EQ(pMesh->GetDeltaStateWeight(1, 0), Vec2D<float>(0.0f, 0.0f));
	// Out of range: nothing changes.
	pMesh->SetDeltaStateWeight(5, 0, 1.0f);
	// The call above names delta state 5 of 3; this one names a third array, where only 0 and 1
	// exist.
	pMesh->SetDeltaStateWeight(0, 2, 1.0f);
	EXPECT_EQ(pMesh->DeltaStateWeightCount(0), 3);
	// Removing delta states leaves the weights as they were.
	CDmArrayAttributeOp<DmElementHandle_t>(pMesh->FindAttribute("deltaStates")).RemoveMultiple(0, 2);
	// The two front entries went, so "c" moved from index 2 to 0 while the weights stayed in
	// place. A weight count can therefore exceed the delta state count.
	EXPECT_EQ(pMesh->DeltaStateCount(), 1);
	EXPECT_EQ(pMesh->DeltaStateWeightCount(0), 3);
	EXPECT_EQ(pMesh->DeltaStateWeightCount(1), 3);
}

TEST_F(MeshTest, RefusedWeightArraysDoNotHoldUpTheDeltaStates)
{
	// A read-only weight array refuses the entries the mesh would append; adding a delta state must still end.
	CDmeMesh* pMesh = NewMesh();
	pMesh->FindAttribute("deltaStateWeightsLagged")->AddFlag(FATTRIB_READONLY);
	EXPECT_EQ(pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", "a")), 0);
	EXPECT_EQ(pMesh->DeltaStateWeightCount(0), 1);
	// The two arrays are filled independently: the refusal leaves the lagged one empty, yet array
	// 0 gets its entry and the delta state is added at index 0.
	EXPECT_EQ(pMesh->DeltaStateWeightCount(1), 0);
}

TEST_F(MeshTest, DeltaStatesFoundByNameOrBySortedParts)
{
	{
		CUtlString unused;
		EXPECT_STREQ(CDmeMesh::SortDeltaStateName(unused, "plain"), "plain");
	}
	struct Row
	{
		const char* m_pName;
		const char* m_pSorted;
	};
	// A name is split at underscores, empty parts are dropped, and the rest are sorted and joined
	// by single underscores. "__up__down_" leaves "up" and "down", giving "down_up". Parts compare
	// as whole strings, so "a" comes before "ab".
	const Row rows[] = {
		{"smile_blink", "blink_smile"},
		{"c_b_a", "a_b_c"},
		{"__up__down_", "down_up"},
		{"B_a", "B_a"}, // byte order: capitals first
		{"ab_a", "a_ab"},
	};
	for (const Row& row : rows)
	{
		CUtlString out("untouched");
		EXPECT_STREQ(CDmeMesh::SortDeltaStateName(out, row.m_pName), row.m_pSorted) << row.m_pName;
	}
	CUtlString out("untouched");
	EXPECT_EQ(CDmeMesh::SortDeltaStateName(out, nullptr), nullptr);
	EXPECT_STREQ(out.Get(), "untouched");

	CDmeMesh* pMesh = NewMesh();
	pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", "blink_smile"));
	pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", "wide_jaw"));
	EXPECT_EQ(pMesh->FindDeltaStateIndex("BLINK_smile", false), 0);
	// The request is sorted to "blink_smile" before the comparison, which matches entry 0; without
	// sorting, the next check finds nothing.
	EXPECT_EQ(pMesh->FindDeltaStateIndex("smile_blink", true), 0);
	EXPECT_EQ(pMesh->FindDeltaStateIndex("smile_blink", false), -1);
	// Stored names are compared as they are: a sorted request does not find an unsorted store.
	EXPECT_EQ(pMesh->FindDeltaStateIndex("jaw_wide", true), -1);
	// Sorted, this request would be "jaw_wide", which is not stored. The hit shows that the name
	// as given is matched too.
	EXPECT_EQ(pMesh->FindDeltaState("wide_jaw", true), pMesh->GetDeltaState(1));
	EXPECT_EQ(pMesh->GetDeltaState(2), nullptr);
	EXPECT_EQ(pMesh->GetDeltaState(-1), nullptr);
}

TEST_F(MeshTest, BaseStatesByName)
{
	CDmeMesh* pMesh = NewMesh();
	CDmeVertexData* pBind = pMesh->FindOrCreateBaseState("bind");
	ASSERT_NE(pBind, nullptr);
	EXPECT_EQ(pMesh->FindOrCreateBaseState("BIND"), pBind);
	EXPECT_EQ(pMesh->BaseStateCount(), 1);
	pMesh->SetCurrentBaseState("Bind");
	EXPECT_EQ(pMesh->GetCurrentBaseState(), pBind);
	// An unknown name clears the current state instead of keeping the previous one.
	pMesh->SetCurrentBaseState("missing");
	EXPECT_EQ(pMesh->GetCurrentBaseState(), nullptr);
	EXPECT_EQ(pMesh->FindBaseState(nullptr), nullptr);
}

TEST_F(MeshTest, PolygonRunsAreClosedByMinusOne)
{
	CDmeFaceSet* pFaces = NewFaces({0, 1, 2, -1, 2, 3, 4, 5, -1});
	struct Row
	{
		int m_nFirst;
		int m_nCount;
	};
	// The count runs from the given position to the next -1, so starting inside the first polygon
	// at 1 gives the remaining 2. Position 8 is itself a -1, 9 is the end of the array, and both
	// give 0.
	for (const Row& row : {Row{0, 3}, Row{4, 4}, Row{8, 0}, Row{9, 0}, Row{-1, 0}, Row{1, 2}})
	{
		EXPECT_EQ(pFaces->GetNextPolygonVertexCount(row.m_nFirst), row.m_nCount) << row.m_nFirst;
	}
	// Only runs with at least one index count; in the next list the second of two adjacent -1
	// entries closes an empty run and adds nothing.
	EXPECT_EQ(pFaces->GetPolygonCount(), 2);
	// A last polygon without its -1 still counts.
	EXPECT_EQ(NewFaces({0, 1, 2, -1, -1, 4, 5, 6})->GetPolygonCount(), 2);
	EXPECT_EQ(NewFaces({})->GetPolygonCount(), 0);

	// The old count comes back, which is the position of the first new entry; new entries read 0.
	EXPECT_EQ(pFaces->AddIndices(2), 9);
	EXPECT_EQ(pFaces->NumIndices(), 11);
	EXPECT_EQ(pFaces->GetIndex(10), 0);
	pFaces->SetIndex(11, 5); // outside: ignored
	EXPECT_EQ(pFaces->NumIndices(), 11);
	// Growth whose end passes the int range is refused whole.
	EXPECT_EQ(pFaces->AddIndices(INT32_MAX), 11);
	// The refused call returned 11, just as a successful one would, so only the count tells them
	// apart.
	EXPECT_EQ(pFaces->NumIndices(), 11);

	CDmeMaterial* pMaterial = New<CDmeMaterial>("DmeMaterial", "m");
	pMaterial->SetMtlName("materials/rock");
	pFaces->SetMaterial(pMaterial);
	EXPECT_EQ(pFaces->GetMaterial(), pMaterial);
	EXPECT_STREQ(pMaterial->GetMaterialName(), "materials/rock");
	pFaces->SetMaterial(nullptr);
	EXPECT_EQ(pFaces->GetMaterial(), nullptr);
}

TEST_F(MeshTest, PolygonsTriangulateIntoTheirOwnVertexIndices)
{
	CDmeMesh* pMesh = NewMesh();
	CDmeVertexData* pData = NewPositions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}});
	// The polygons start at positions 0, 4 and 9, with 3, 4 and 2 corners.
	CDmeFaceSet* pFaces = NewFaces({4, 2, 1, -1, 0, 1, 2, 3, -1, 0, 1, -1});
	CUtlVector<int> indices;
	pMesh->TriangulateFaceSetPolygon(pData, pFaces, 0, indices);
	EXPECT_EQ(std::vector<int>(indices.begin(), indices.end()), (std::vector<int>{4, 2, 1}));

	pMesh->TriangulateFaceSetPolygon(pData, pFaces, 4, indices);
	// Four corners make two triangles, so six indices. The three from the previous call are gone:
	// the output is replaced, not appended to.
	ASSERT_EQ(indices.Count(), 6);
	// A square can be cut along either diagonal, so only the set of vertices used is checked, not
	// the triangles.
	std::vector<int> used(indices.begin(), indices.end());
	std::sort(used.begin(), used.end());
	used.erase(std::unique(used.begin(), used.end()), used.end());
	EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3}));

	// Fewer than three corners: nothing.
	pMesh->TriangulateFaceSetPolygon(pData, pFaces, 9, indices);
	EXPECT_EQ(indices.Count(), 0);
	pMesh->TriangulateFaceSetPolygon(pData, pFaces, 40, indices);
	EXPECT_EQ(indices.Count(), 0);
}

TEST_F(MeshTest, CornersOutsideTheVertexDataSitAtTheOrigin)
{
	CDmeMesh* pMesh = NewMesh();
	// Vertices 7 and 9 do not exist; the position index of vertex 2 points past the values.
	CDmeVertexData* pData = NewPositions({{2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
	const int field = pData->GetStandardFieldIndex(VERTEX_FIELD_POSITION);
	const int outside = 50;
	pData->SetVertexIndices(field, 2, 1, &outside);
	CDmeFaceSet* pFaces = NewFaces({0, 1, 2, 7, 9, -1});
	CUtlVector<int> indices;
	pMesh->TriangulateFaceSetPolygon(pData, pFaces, 0, indices);
	// Five corners give at most three triangles, nine indices. Corners that coincide at the origin
	// may yield fewer, so only the upper limit is fixed.
	EXPECT_LE(indices.Count(), 9);
	for (int index : indices)
	{
		EXPECT_TRUE(index == 0 || index == 1 || index == 2 || index == 7 || index == 9) << index;
	}
	// Without any positions every corner sits at the origin; whatever comes out names the polygon's vertices.
	pMesh->TriangulateFaceSetPolygon(nullptr, pFaces, 0, indices);
	for (int index : indices)
	{
		EXPECT_TRUE(index == 0 || index == 1 || index == 2 || index == 7 || index == 9) << index;
	}
}

TEST_F(MeshTest, BoundsOfTheCurrentStateOrAComponent)
{
	CDmeMesh* pMesh = NewMesh();
	Vec3D<float> min, max, center;
	float radius = -1.0f;
	pMesh->GetBoundingBox(min, max);
	EXPECT_EQ(min, Vec3D<float>(0, 0, 0));
	EXPECT_EQ(max, Vec3D<float>(0, 0, 0));
	pMesh->GetBoundingSphere(center, radius);
	EXPECT_EQ(radius, 0.0f);

	CDmeVertexData* pData = NewPositions({{1, 5, 0}, {3, 2, 0}, {2, 4, -1}});
	pMesh->GetBoundingBox(min, max, pData, nullptr);
	// Each axis is taken separately, so the corner (1, 2, -1) is none of the three points.
	EXPECT_EQ(min, Vec3D<float>(1, 2, -1));
	EXPECT_EQ(max, Vec3D<float>(3, 5, 0));

	// Through "currentState".
	pMesh->FindAttribute("currentState")->SetValue<DmElementHandle_t>(pData->GetHandle());
	pMesh->GetBoundingBox(min, max);
	EXPECT_EQ(max, Vec3D<float>(3, 5, 0));
	pMesh->GetBoundingSphere(center, radius);
	// The centre is the mean of the points, not the middle of the box: y is (5 + 2 + 4) / 3, where
	// the box would give 3.5.
	EXPECT_EQ(center, Vec3D<float>(2, 11.0f / 3.0f, -1.0f / 3.0f));
	// The radius reaches the farthest point. From this centre the squared distances are about
	// 2.89, 3.89 and 0.56, so the second point decides it.
	const Vec3D<float> far = Vec3D<float>(3, 2, 0) - center;
	EXPECT_FLOAT_EQ(radius, std::sqrt(far.x * far.x + far.y * far.y + far.z * far.z));

	// A component limits the points; members outside the position array are skipped.
	auto* pComponent = New<CDmeSingleIndexedComponent>("DmeSingleIndexedComponent", "c");
	pComponent->AddComponent(2, 1.0f);
	pComponent->AddComponent(99, 1.0f);
	pComponent->AddComponent(0, 1.0f);
	pMesh->GetBoundingBox(min, max, nullptr, pComponent);
	EXPECT_EQ(min, Vec3D<float>(1, 4, -1));
	EXPECT_EQ(max, Vec3D<float>(2, 5, 0));
	pMesh->GetBoundingSphere(center, radius, nullptr, pComponent);
	// Member 99 is left out of the divisor as well: the mean is over points 2 and 0 only.
	EXPECT_EQ(center, Vec3D<float>(1.5f, 4.5f, -0.5f));

	// An empty component: the origin and radius 0.
	auto* pEmpty = New<CDmeSingleIndexedComponent>("DmeSingleIndexedComponent", "e");
	pMesh->GetBoundingSphere(center, radius, nullptr, pEmpty);
	EXPECT_EQ(center, Vec3D<float>(0, 0, 0));
	EXPECT_EQ(radius, 0.0f);
}

// A complete component stands for members 0 to Count-1; a count beyond the positions (a damaged file) covers them
// all and no more.
TEST_F(MeshTest, CompleteComponentBoundsCoverItsFirstMembers)
{
	CDmeMesh* pMesh = NewMesh();
	CDmeVertexData* pData = NewPositions({{1, 5, 0}, {3, 2, 0}, {2, 4, -1}});
	struct Row
	{
		int m_nCount;
		Vec3D<float> m_Min;
		Vec3D<float> m_Max;
		Vec3D<float> m_Center;
	};
	const Row rows[] = {
		{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
		{2, {1, 2, 0}, {3, 5, 0}, {2, 3.5f, 0}},
		{3, {1, 2, -1}, {3, 5, 0}, {2, 11.0f / 3.0f, -1.0f / 3.0f}},
		{1000, {1, 2, -1}, {3, 5, 0}, {2, 11.0f / 3.0f, -1.0f / 3.0f}},
	};
	auto* pComponent = New<CDmeSingleIndexedComponent>("DmeSingleIndexedComponent", "all");
	pComponent->SetComplete(true);
	for (const Row& row : rows)
	{
		pComponent->SetCompleteCount(row.m_nCount);
		Vec3D<float> min, max, center;
		float radius = -1.0f;
		pMesh->GetBoundingBox(min, max, pData, pComponent);
		pMesh->GetBoundingSphere(center, radius, pData, pComponent);
		EXPECT_EQ(min, row.m_Min) << row.m_nCount;
		EXPECT_EQ(max, row.m_Max) << row.m_nCount;
		EXPECT_EQ(center, row.m_Center) << row.m_nCount;
		// This holds because each non-zero count here covers at least two distinct points; a
		// single point would be its own centre, with radius 0.
		EXPECT_EQ(radius > 0.0f, row.m_nCount > 0) << row.m_nCount;
	}
}

TEST_F(MeshTest, DestroyingAMeshDestroysWhatItOwns)
{
	CDmeMesh* pMesh = NewMesh();
	const DmElementHandle_t hBase = pMesh->FindOrCreateBaseState("bind")->GetHandle();
	CDmeVertexDeltaData* pDelta = New<CDmeVertexDeltaData>("DmeVertexDeltaData", "d");
	pMesh->AddDeltaState(pDelta);
	CDmeFaceSet* pFaces = NewFaces({0, 1, 2, -1});
	pMesh->AddFaceSet(pFaces);
	CDmeMaterial* pMaterial = New<CDmeMaterial>("DmeMaterial", "m");
	pFaces->SetMaterial(pMaterial);
	// Handles are kept because the pointers are no use after the destruction, while a handle can
	// still be looked up and then gives null.
	const DmElementHandle_t owned[] = {hBase, pDelta->GetHandle(), pFaces->GetHandle()};
	g_pDataModel->DestroyElement(pMesh->GetHandle());
	for (DmElementHandle_t h : owned)
	{
		EXPECT_EQ(g_pDataModel->GetElement(h), nullptr);
	}
	// A material is shared, not owned.
	EXPECT_NE(g_pDataModel->GetElement(pMaterial->GetHandle()), nullptr);
}
} // namespace
