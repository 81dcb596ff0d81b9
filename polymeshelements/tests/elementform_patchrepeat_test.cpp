// Reading patch streams whose name and index repeat: the table declares the first stream of a name and index only,
// and every element of that name and index pours its samples into that stream in list order, when its values are of
// the stream's type and of the patch total's length. A colour stream is declared but filled by no colour element, and one
// that nothing fills holds no samples.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>
#include <plinth0/color.h>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
class ElementFormPatchRepeat : public ElementTest
{
};

// Corner 0 at level 1 has four samples; the other corners have none.
constexpr int PATCH_VALUES = 4;

// A patch stream element of the array type with nCount samples; sample j carries fBase + j in every component.
CDmePolygonMeshDataStream* NewPatchStream(const char* pszName, int nIndex, int nArrayType, int nCount, float fBase)
{
	CDmePolygonMeshDataStream* pStream = g_pDataModel->GetElement<CDmePolygonMeshDataStream>(
		g_pDataModel->CreateElement("CDmePolygonMeshDataStream", "patch"));
	pStream->m_SemanticName.Set(pszName);
	pStream->m_nSemanticIndex.Set(nIndex);
	CDmAttribute* pData = pStream->CreateAttribute("data", nArrayType);
	for (int j = 0; j < nCount; ++j)
	{
		const float f = fBase + float(j);
		switch (nArrayType)
		{
		case AT_FLOAT_ARRAY: CDmArrayRef<float>(pData).AddToTail(f); break;
		case AT_VECTOR3_ARRAY: CDmArrayRef<Vector>(pData).AddToTail(Vector(f, f, f)); break;
		case AT_VECTOR4_ARRAY: CDmArrayRef<Vector4D>(pData).AddToTail(Vector4D(f, f, f, f)); break;
		default: CDmArrayRef<Color>(pData).AddToTail(Color(uint8(f), uint8(f), uint8(f), uint8(f))); break;
		}
	}
	return pStream;
}

struct Stored_t
{
	int m_nIndex;
	int m_nArrayType;
	int m_nCount;
	float m_fBase;
};

struct Case_t
{
	const char* m_pszName;
	Stored_t m_Stored[3];
	int m_nStored;
	int m_nStreams;       // subdivision streams declared after the read
	float m_fFirstSample; // sample 0 of corner 0 in the stream of index 0, first component
};
} // namespace

TEST_F(ElementFormPatchRepeat, EveryElementOfANameAndIndexFillsTheStreamDeclaredFirst)
{
	const Case_t cases[] = {
		{"repeat of the same type and length replaces the samples", {{0, AT_FLOAT_ARRAY, 4, 1}, {0, AT_FLOAT_ARRAY, 4, 11}},
			2, 1, 11},
		{"the last of several repeats wins",
			{{0, AT_FLOAT_ARRAY, 4, 1}, {0, AT_FLOAT_ARRAY, 4, 11}, {0, AT_FLOAT_ARRAY, 4, 21}}, 3, 1, 21},
		{"repeat of another type is not walked", {{0, AT_FLOAT_ARRAY, 4, 1}, {0, AT_VECTOR3_ARRAY, 4, 11}}, 2, 1, 1},
		{"repeat of the wrong length is not walked", {{0, AT_FLOAT_ARRAY, 4, 1}, {0, AT_FLOAT_ARRAY, 3, 11}}, 2, 1, 1},
		{"another index is a stream of its own", {{0, AT_FLOAT_ARRAY, 4, 1}, {1, AT_FLOAT_ARRAY, 4, 11}}, 2, 2, 1},
		{"a colour stream is filled by a 4-vector repeat", {{0, AT_COLOR_ARRAY, 4, 200}, {0, AT_VECTOR4_ARRAY, 4, 31}},
			2, 1, 31},
		{"a colour stream alone stays unfilled", {{0, AT_COLOR_ARRAY, 4, 200}}, 1, 1, 0},
		// The mesh keeps the index in a byte; the element still fills the stream it declared.
		{"an index past a byte fills the stream it declared", {{256, AT_FLOAT_ARRAY, 4, 1}}, 1, 1, 1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		Quad(mesh);
		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		CDmePolygonMeshSubdivisionData* pSubdivision = pElement->m_SubdivisionData.GetElement();
		ASSERT_NE(pSubdivision, nullptr);
		ASSERT_EQ(pSubdivision->m_Streams.Count(), 0);
		ASSERT_GT(pSubdivision->m_SubdivisionLevels.Count(), 0);
		pSubdivision->m_SubdivisionLevels.Set(0, 1);
		for (int i = 0; i < c.m_nStored; ++i)
		{
			const Stored_t& s = c.m_Stored[i];
			pSubdivision->m_Streams.AddToTail(NewPatchStream("displacement", s.m_nIndex, s.m_nArrayType, s.m_nCount, s.m_fBase));
		}

		CPolygonMesh back;
		pElement->CopyToPolygonMesh(&back);
		const CPolygonMeshComponentData& corners = back.GetFaceVertexData();
		ASSERT_EQ(corners.GetSubdivisionLevel(0), 1);
		const PolygonMeshStreamTable_t& table = corners.m_SubdivisionTable;
		int nStreams = 0;
		for (const PolygonMeshStreamInfo_t& info : table.m_Info)
			nStreams += info.m_bInUse ? 1 : 0;
		EXPECT_EQ(nStreams, c.m_nStreams);

		const PolygonMeshStreamId_t id = table.FindStream("displacement", 0);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		const int nFirstType = c.m_Stored[0].m_nArrayType;
		EXPECT_EQ(GetStreamDataType(id), nFirstType == AT_FLOAT_ARRAY ? POLYGONMESH_DATA_FLOAT : POLYGONMESH_DATA_VEC4);
		const CPolygonMeshDataPoolSet& pools = *corners.GetPoolSet(GetStreamDataType(id));
		const float* pBlock = static_cast<const float*>(pools.m_Blocks[GetStreamSlot(id)][0]);
		// A stream no element fills holds no samples at all.
		if (c.m_fFirstSample == 0)
		{
			EXPECT_EQ(pBlock, nullptr);
			pElement->DestroyElementTree(TD_ALL);
			continue;
		}
		ASSERT_NE(pBlock, nullptr);
		const int nComponents = GetPolygonMeshDataTypeComponents(GetStreamDataType(id));
		for (int j = 0; j < PATCH_VALUES; ++j)
		{
			const float fExpected = c.m_fFirstSample + float(j);
			for (int k = 0; k < nComponents; ++k)
				EXPECT_EQ(pBlock[j * nComponents + k], fExpected) << "sample " << j << " component " << k;
		}
		pElement->DestroyElementTree(TD_ALL);
	}
}
