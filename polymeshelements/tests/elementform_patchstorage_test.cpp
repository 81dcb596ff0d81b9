// Patch storage on read: a corner's level asks for one block per subdivision stream, but only a stream that some
// element's values fill gets blocks. A stream whose values are short, of another type or colour is declared and in
// use, yet holds no block, so a damaged file's levels alone cannot make the read allocate.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>
#include <plinth0/color.h>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
class ElementFormPatchStorage : public ElementTest
{
};

constexpr int LEVEL = 5;

// A patch stream element whose "data" holds nCount values of the array type, value j carrying j + 1.
CDmePolygonMeshDataStream* NewPatchStream(const char* pszName, int nArrayType, int nCount)
{
	CDmePolygonMeshDataStream* pStream = g_pDataModel->GetElement<CDmePolygonMeshDataStream>(
		g_pDataModel->CreateElement("CDmePolygonMeshDataStream", pszName));
	pStream->m_SemanticName.Set(pszName);
	CDmAttribute* pData = pStream->CreateAttribute("data", nArrayType);
	for (int j = 0; j < nCount; ++j)
	{
		const float f = float(j + 1);
		switch (nArrayType)
		{
		case AT_FLOAT_ARRAY: CDmArrayRef<float>(pData).AddToTail(f); break;
		case AT_VECTOR3_ARRAY: CDmArrayRef<Vector>(pData).AddToTail(Vector(f, f, f)); break;
		default: CDmArrayRef<Color>(pData).AddToTail(Color(1, 2, 3, 4)); break;
		}
	}
	return pStream;
}

struct Stored_t
{
	const char* m_pszName;
	int m_nArrayType;
	int m_nShortBy; // values fewer than the patch total
};

struct Case_t
{
	const char* m_pszCase;
	Stored_t m_Stored[2];
	int m_nStored;
	int m_nFilledStreams; // streams that get one block per subdivided corner
	int m_nDeclared;      // subdivision streams declared after the read
};
} // namespace

TEST_F(ElementFormPatchStorage, OnlyStreamsThatValuesFillHoldBlocks)
{
	const Case_t cases[] = {
		{"short 3-vector values", {{"a", AT_VECTOR3_ARRAY, 1}}, 1, 0, 1},
		{"colour values", {{"a", AT_COLOR_ARRAY, 0}}, 1, 0, 1},
		{"values of another type than the stream", {{"a", AT_FLOAT_ARRAY, 1}, {"a", AT_VECTOR3_ARRAY, 0}}, 2, 0, 1},
		{"a fitting stream beside a short one", {{"a", AT_VECTOR3_ARRAY, 0}, {"b", AT_VECTOR3_ARRAY, 5}}, 2, 1, 2},
		{"a short stream filled by a fitting repeat", {{"a", AT_VECTOR3_ARRAY, 3}, {"a", AT_VECTOR3_ARRAY, 0}}, 2, 1, 1},
		{"a colour stream filled by nothing beside a float one", {{"a", AT_COLOR_ARRAY, 0}, {"b", AT_FLOAT_ARRAY, 0}},
			2, 1, 2},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszCase);
		CPolygonMesh mesh;
		Quad(mesh);
		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		CDmePolygonMeshSubdivisionData* pSubdivision = pElement->m_SubdivisionData.GetElement();
		ASSERT_NE(pSubdivision, nullptr);
		const int nCorners = pSubdivision->m_SubdivisionLevels.Count();
		ASSERT_GT(nCorners, 0);
		for (int e = 0; e < nCorners; ++e)
			pSubdivision->m_SubdivisionLevels.Set(e, LEVEL);
		const int nTotal = nCorners * GetSubdivisionBlockValueCount(LEVEL);
		for (int i = 0; i < c.m_nStored; ++i)
		{
			const Stored_t& s = c.m_Stored[i];
			pSubdivision->m_Streams.AddToTail(NewPatchStream(s.m_pszName, s.m_nArrayType, nTotal - s.m_nShortBy));
		}

		CPolygonMesh back;
		pElement->CopyToPolygonMesh(&back);
		const CPolygonMeshComponentData& corners = back.GetFaceVertexData();
		ASSERT_EQ(corners.GetElementCount(), nCorners);
		ASSERT_EQ(corners.GetSubdivisionLevel(0), LEVEL);

		int nDeclared = 0, nBlocks = 0, nUsedSlots = 0, nNonNull = 0;
		for (const PolygonMeshStreamInfo_t& info : corners.m_SubdivisionTable.m_Info)
			nDeclared += info.m_bInUse ? 1 : 0;
		for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
		{
			const CPolygonMeshDataPoolSet* pPools = corners.GetPoolSet(t);
			if (!pPools)
				continue;
			for (int nLevel = 1; nLevel <= POLYGONMESH_SUBDIVISION_LEVELS; ++nLevel)
				nBlocks += pPools->GetAllocatedBlockCount(nLevel);
			for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			{
				if (!pPools->m_bUsed[s])
					continue;
				++nUsedSlots;
				// Every used slot keeps one entry per corner, whether or not it holds a block.
				EXPECT_EQ(pPools->m_Blocks[s].Count(), nCorners) << "type " << t << " slot " << s;
				for (const void* pBlock : pPools->m_Blocks[s])
					nNonNull += pBlock ? 1 : 0;
			}
		}
		EXPECT_EQ(nDeclared, c.m_nDeclared);
		EXPECT_EQ(nUsedSlots, c.m_nDeclared);
		EXPECT_EQ(nBlocks, c.m_nFilledStreams * nCorners);
		EXPECT_EQ(nNonNull, c.m_nFilledStreams * nCorners);

		// A filled stream holds the stored values; an unfilled one writes back as zeros of the patch total.
		CDmePolygonMesh* pWritten =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pWritten->CopyFromPolygonMesh(&back);
		ASSERT_EQ(pWritten->m_SubdivisionData->m_Streams.Count(), c.m_nDeclared);
		for (int i = 0; i < c.m_nDeclared; ++i)
		{
			const CDmAttribute* pData = pWritten->m_SubdivisionData->m_Streams[i]->FindAttribute("data");
			ASSERT_NE(pData, nullptr);
			EXPECT_EQ(pData->GetArrayCount(), nTotal);
		}
		pWritten->DestroyElementTree(TD_ALL);
		pElement->DestroyElementTree(TD_ALL);
	}
}
