// Reading patch streams beyond what the subdivision table holds: a table keeps six streams of each data type, so
// of seven stored streams of every type the first six are declared and filled and the seventh of each is left out.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>

#include <string>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
class ElementFormPatchSlots : public ElementTest
{
};

constexpr int STORED_PER_TYPE = POLYGONMESH_STREAM_SLOTS + 1;
// Corner 0 at level 1 has four samples; the other corners have none.
constexpr int PATCH_VALUES = 4;

const int s_ArrayTypes[POLYGONMESH_DATA_TYPE_COUNT] = {
	AT_FLOAT_ARRAY, AT_VECTOR2_ARRAY, AT_VECTOR3_ARRAY, AT_VECTOR4_ARRAY, AT_INT_ARRAY};

// The value stored for sample j of stream s of a type; every component of a vector carries it.
float Sample(int nType, int nStream, int j)
{
	return float(1000 * (nType + 1) + 10 * nStream + j);
}

// A stream element named "p<type>_<stream>" whose "data" holds the patch samples of corner 0.
CDmePolygonMeshDataStream* NewPatchStream(int nType, int nStream)
{
	const std::string name = "p" + std::to_string(nType) + "_" + std::to_string(nStream);
	CDmePolygonMeshDataStream* pStream = g_pDataModel->GetElement<CDmePolygonMeshDataStream>(
		g_pDataModel->CreateElement("CDmePolygonMeshDataStream", (name + ":0").c_str()));
	pStream->m_SemanticName.Set(name.c_str());
	CDmAttribute* pData = pStream->CreateAttribute("data", s_ArrayTypes[nType]);
	auto fill = [&](auto tag, int nComponents) {
		using T = decltype(tag);
		CDmArrayRef<T> data(pData);
		for (int j = 0; j < PATCH_VALUES; ++j)
		{
			T value{};
			for (int c = 0; c < nComponents; ++c)
				reinterpret_cast<float*>(&value)[c] = Sample(nType, nStream, j);
			data.AddToTail(value);
		}
	};
	switch (nType)
	{
	case POLYGONMESH_DATA_FLOAT: fill(float{}, 1); break;
	case POLYGONMESH_DATA_VEC2: fill(Vector2D{}, 2); break;
	case POLYGONMESH_DATA_VEC3: fill(Vector{}, 3); break;
	case POLYGONMESH_DATA_VEC4: fill(Vector4D{}, 4); break;
	default:
	{
		CDmArrayRef<int> data(pData);
		for (int j = 0; j < PATCH_VALUES; ++j)
			data.AddToTail(int(Sample(nType, nStream, j)));
	}
	}
	return pStream;
}

// The first component of sample j of the stream's block for corner 0, as a float.
float ReadBack(const CPolygonMeshComponentData& corners, PolygonMeshStreamId_t id, int j)
{
	const int nType = GetStreamDataType(id);
	const CPolygonMeshDataPoolSet& pools = *corners.GetPoolSet(nType);
	const void* pBlock = pools.m_Blocks[GetStreamSlot(id)][0];
	if (!pBlock)
		return -1.0f;
	if (nType == POLYGONMESH_DATA_INT)
		return float(static_cast<const int*>(pBlock)[j]);
	return static_cast<const float*>(pBlock)[j * GetPolygonMeshDataTypeComponents(nType)];
}
} // namespace

TEST_F(ElementFormPatchSlots, SixStreamsOfEachTypeAreReadAndTheSeventhIsLeftOut)
{
	CPolygonMesh mesh;
	Quad(mesh);
	CDmePolygonMesh* pElement =
		g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
	pElement->CopyFromPolygonMesh(&mesh);
	CDmePolygonMeshSubdivisionData* pSubdivision = pElement->m_SubdivisionData.GetElement();
	ASSERT_NE(pSubdivision, nullptr);
	ASSERT_EQ(pSubdivision->m_Streams.Count(), 0);
	const int nCorners = mesh.GetFaceVertexData().GetElementCount();
	ASSERT_EQ(pSubdivision->m_SubdivisionLevels.Count(), nCorners);
	pSubdivision->m_SubdivisionLevels.Set(0, 1);
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int s = 0; s < STORED_PER_TYPE; ++s)
			pSubdivision->m_Streams.AddToTail(NewPatchStream(nType, s));
	}

	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	corners.SetRecordCount(nCorners);
	pSubdivision->CopyTo(corners);

	const PolygonMeshStreamTable_t& table = corners.m_SubdivisionTable;
	EXPECT_EQ(corners.GetSubdivisionLevel(0), 1);
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		SCOPED_TRACE(nType);
		for (int s = 0; s < STORED_PER_TYPE; ++s)
		{
			const std::string name = "p" + std::to_string(nType) + "_" + std::to_string(s);
			const PolygonMeshStreamId_t id = table.FindStream(name.c_str(), 0);
			if (s == STORED_PER_TYPE - 1)
			{
				EXPECT_EQ(id, POLYGONMESH_INVALID_STREAM) << name;
				continue;
			}
			ASSERT_NE(id, POLYGONMESH_INVALID_STREAM) << name;
			EXPECT_EQ(GetStreamDataType(id), nType);
			EXPECT_EQ(GetStreamSlot(id), s);
			for (int j = 0; j < PATCH_VALUES; ++j)
				EXPECT_EQ(ReadBack(corners, id, j), Sample(nType, s, j)) << name << " sample " << j;
		}
	}
	pElement->DestroyElementTree(TD_ALL);
}
