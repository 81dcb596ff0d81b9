/*
 * Checks that two polygon meshes are identical, reporting differences as test failures. The mesh
 * comparison goes through topology arrays, then material names, then the vertex, face-vertex, edge
 * and face data sets, handing each set to the component comparison. That one compares stream
 * descriptors before raw values, and for face-vertex sets goes on to the subdivision patches of
 * each corner. EXPECT checks record a failure and continue; a failed ASSERT leaves only the
 * function it stands in, so the caller still runs its remaining checks.
 */
#include "polymeshelementstest.h"

#include <cstring>

namespace PolyMeshElementsTest
{
namespace
{
// The standard ids are left to the caller, because the number to compare differs: all of them for
// a stream table, two for a subdivision table.
void ExpectTablesEqual(const PolygonMeshStreamTable_t& a, const PolygonMeshStreamTable_t& b)
{
	EXPECT_EQ(a.m_nInterleavedSize, b.m_nInterleavedSize);
	for (int e = 0; e < POLYGONMESH_STREAM_ENTRIES; ++e)
	{
		const PolygonMeshStreamInfo_t& x = a.m_Info[e];
		const PolygonMeshStreamInfo_t& y = b.m_Info[e];
		ASSERT_EQ(x.m_bInUse, y.m_bInUse) << "entry " << e;
		// The other fields of an entry unused on both sides are not compared, so leftover values
		// there cause no failure.
		if (!x.m_bInUse)
			continue;
		EXPECT_STREQ(a.m_Names[e].Get(), b.m_Names[e].Get()) << "entry " << e;
		EXPECT_EQ(x.m_nSemanticIndex, y.m_nSemanticIndex) << "entry " << e;
		EXPECT_EQ(x.m_nInterleavedOffset, y.m_nInterleavedOffset) << "entry " << e;
		EXPECT_EQ(x.m_nVertexBufferLocation, y.m_nVertexBufferLocation) << "entry " << e;
		EXPECT_EQ(x.m_nDataStateFlags, y.m_nDataStateFlags) << "entry " << e;
		EXPECT_EQ(x.m_nSubdivisionBindingKind, y.m_nSubdivisionBindingKind) << "entry " << e;
		EXPECT_EQ(x.m_nBindingTargetDataType, y.m_nBindingTargetDataType) << "entry " << e;
		EXPECT_EQ(x.m_nBindingTargetSlot, y.m_nBindingTargetSlot) << "entry " << e;
	}
}
} // namespace

void ExpectComponentDataEqual(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b)
{
	// Fatal, because the count of `a` sizes the comparisons of both buffers and bounds the corner
	// loop below.
	ASSERT_EQ(a.GetElementCount(), b.GetElementCount());
	ExpectTablesEqual(a.GetStreamTable(), b.GetStreamTable());
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		EXPECT_EQ(a.GetStreamTable().m_StandardIds[k], b.GetStreamTable().m_StandardIds[k]) << "standard " << k;
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			// Probing each type and slot also finds a stream that only one side has.
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(t, s);
			void* pA = nullptr;
			void* pB = nullptr;
			int nComponents = 0;
			const bool bA = a.GetStreamData(&pA, &nComponents, id);
			const bool bB = b.GetStreamData(&pB, nullptr, id);
			ASSERT_EQ(bA, bB) << "type " << t << " slot " << s;
			if (bA && a.GetElementCount() > 0)
			{
				// Values are 4 bytes per component, so 10 elements of 3 components compare 120
				// bytes. The comparison is bitwise: 0.0 and -0.0 differ, while identical NaN
				// patterns match.
				EXPECT_EQ(0, std::memcmp(pA, pB, size_t(a.GetElementCount()) * size_t(nComponents) * 4))
					<< "values of type " << t << " slot " << s;
			}
		}
	}
	if (!a.IsFaceVertexData() || !b.IsFaceVertexData())
		return;
	ExpectTablesEqual(a.m_SubdivisionTable, b.m_SubdivisionTable);
	for (int k = 0; k < 2; ++k)
		EXPECT_EQ(a.m_SubdivisionTable.m_StandardIds[k], b.m_SubdivisionTable.m_StandardIds[k]) << "subdivision standard " << k;
	for (int e = 0; e < a.GetElementCount(); ++e)
	{
		const int nLevel = a.GetSubdivisionLevel(e);
		ASSERT_EQ(nLevel, b.GetSubdivisionLevel(e)) << "corner " << e;
		for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
		{
			const CPolygonMeshDataPoolSet* pA = a.GetPoolSet(t);
			const CPolygonMeshDataPoolSet* pB = b.GetPoolSet(t);
			for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			{
				ASSERT_EQ(pA->m_bUsed[s], pB->m_bUsed[s]) << "subdivision type " << t << " slot " << s;
				// A corner at level 0 has no patch to compare, but the used flags have been
				// checked by then.
				if (!pA->m_bUsed[s] || nLevel == 0)
					continue;
				const void* pBlockA = pA->m_Blocks[s][e];
				const void* pBlockB = pB->m_Blocks[s][e];
				// Two null blocks count as equal.
				ASSERT_EQ(pBlockA != nullptr, pBlockB != nullptr) << "corner " << e;
				if (pBlockA)
				{
					EXPECT_EQ(0, std::memcmp(pBlockA, pBlockB, size_t(GetSubdivisionBlockValueCount(nLevel)) * size_t(pA->GetValueSize())))
						<< "patch of corner " << e << " type " << t << " slot " << s;
				}
			}
		}
	}
}

void ExpectMeshesEqual(const CPolygonMesh& a, const CPolygonMesh& b)
{
	CUtlVector<int> x[10];
	CUtlVector<int> y[10];
	a.ExportTopologyArrays(&x[0], &x[1], &x[2], &x[3], &x[4], &x[5], &x[6], &x[7], &x[8], &x[9]);
	b.ExportTopologyArrays(&y[0], &y[1], &y[2], &y[3], &y[4], &y[5], &y[6], &y[7], &y[8], &y[9]);
	for (int i = 0; i < 10; ++i)
	{
		// Equal counts keep the index into `y` in range below.
		ASSERT_EQ(x[i].Count(), y[i].Count()) << "topology array " << i;
		for (int j = 0; j < x[i].Count(); ++j)
			EXPECT_EQ(x[i][j], y[i][j]) << "topology array " << i << " entry " << j;
	}
	ASSERT_EQ(a.GetMaterialCount(), b.GetMaterialCount());
	for (int i = 0; i < a.GetMaterialCount(); ++i)
		EXPECT_STREQ(a.GetMaterialName(i), b.GetMaterialName(i));
	ExpectComponentDataEqual(a.GetVertexData(), b.GetVertexData());
	ExpectComponentDataEqual(a.GetFaceVertexData(), b.GetFaceVertexData());
	ExpectComponentDataEqual(a.GetEdgeData(), b.GetEdgeData());
	ExpectComponentDataEqual(a.GetFaceData(), b.GetFaceData());
}
} // namespace PolyMeshElementsTest
