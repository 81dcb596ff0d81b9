// The subdivision patches as the writer stores them: one corner after the other in each patch stream, a corner whose
// level has no samples behind it stored as zeros in its place, and samples that are not finite stored as zero, in
// every data type a patch stream can have.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class ElementFormPatches : public ElementTest
{
};

// One patch stream of each data type; the floats of sample j of corner e are base(e, j) + c (c the component), except
// where a case puts a value that is not finite.
struct PatchCase_t
{
	const char* m_pszName;
	int m_nType;
	int m_nComponents;
};
const PatchCase_t s_Cases[] = {
	{"float", POLYGONMESH_DATA_FLOAT, 1},
	{"vec2", POLYGONMESH_DATA_VEC2, 2},
	{"vec3", POLYGONMESH_DATA_VEC3, 3},
	{"vec4", POLYGONMESH_DATA_VEC4, 4},
};

float Base(int nCorner, int nSample)
{
	return float(100 * (nCorner + 1) + 4 * nSample);
}

// The stored "data" of the written stream as plain floats.
std::vector<float> StoredFloats(const CDmAttribute* pData, int nType)
{
	std::vector<float> out;
	auto take = [&](auto tag) {
		using T = decltype(tag);
		const CUtlVector<T>& values = CDmArrayRef<T>(const_cast<CDmAttribute*>(pData)).Get();
		out.resize(size_t(values.Count()) * (sizeof(T) / sizeof(float)));
		if (!out.empty())
			std::memcpy(out.data(), values.Base(), out.size() * sizeof(float));
	};
	switch (nType)
	{
	case POLYGONMESH_DATA_FLOAT: take(float{}); break;
	case POLYGONMESH_DATA_VEC2: take(Vector2D{}); break;
	case POLYGONMESH_DATA_VEC3: take(Vector{}); break;
	default: take(Vector4D{}); break;
	}
	return out;
}
} // namespace

// A quad's corners (its eight half-edges): 0 at level 2 (9 samples, the second holding a NaN in its last component
// and the fourth an infinity in its first), 1 at level 1 without samples behind it, 2 at level 0, 3 at level 1, the
// rest at level 0.
TEST_F(ElementFormPatches, CornersFollowEachOtherAndWhatIsNotThereOrNotFiniteIsZero)
{
	for (const PatchCase_t& c : s_Cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		Quad(mesh);
		CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
		const PolygonMeshStreamId_t id = corners.m_SubdivisionTable.AddStream(c.m_nType, "patch", 0, 0, 0, nullptr, -1);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		CPolygonMeshDataPoolSet& pools = *corners.GetPoolSet(c.m_nType);
		pools.SetSlotUsed(GetStreamSlot(id), true);
		constexpr int CORNERS = 8;
		ASSERT_EQ(corners.GetElementCount(), CORNERS);

		const int levels[CORNERS] = {2, 1, 0, 1};
		const int counts[CORNERS] = {9, 4, 0, 4};
		const bool backed[CORNERS] = {true, false, false, true};
		for (int e = 0; e < CORNERS; ++e)
		{
			corners.SetSubdivisionLevel(e, levels[e]);
			if (!backed[e])
				continue;
			pools.SetElementLevel(e, levels[e]);
			float* pBlock = static_cast<float*>(pools.m_Blocks[GetStreamSlot(id)][e]);
			ASSERT_NE(pBlock, nullptr);
			for (int j = 0; j < counts[e]; ++j)
			{
				for (int k = 0; k < c.m_nComponents; ++k)
					pBlock[j * c.m_nComponents + k] = Base(e, j) + float(k);
			}
		}
		float* pFirst = static_cast<float*>(pools.m_Blocks[GetStreamSlot(id)][0]);
		pFirst[1 * c.m_nComponents + c.m_nComponents - 1] = kNan;
		pFirst[3 * c.m_nComponents] = -kInf;

		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		ASSERT_EQ(pElement->m_SubdivisionData->m_Streams.Count(), 1);
		const CDmAttribute* pData = pElement->m_SubdivisionData->m_Streams[0]->FindAttribute("data");
		ASSERT_NE(pData, nullptr);
		ASSERT_EQ(pData->GetType(), c.m_nType == POLYGONMESH_DATA_FLOAT  ? AT_FLOAT_ARRAY
									: c.m_nType == POLYGONMESH_DATA_VEC2 ? AT_VECTOR2_ARRAY
									: c.m_nType == POLYGONMESH_DATA_VEC3 ? AT_VECTOR3_ARRAY
																		  : AT_VECTOR4_ARRAY);
		ASSERT_EQ(pData->GetArrayCount(), 9 + 4 + 0 + 4);

		const std::vector<float> stored = StoredFloats(pData, c.m_nType);
		int nOffset = 0;
		for (int e = 0; e < CORNERS; ++e)
		{
			for (int j = 0; j < counts[e]; ++j, ++nOffset)
			{
				const bool bCleared = e == 0 && (j == 1 || j == 3);
				for (int k = 0; k < c.m_nComponents; ++k)
				{
					const float expected = !backed[e] || bCleared ? 0.0f : Base(e, j) + float(k);
					EXPECT_EQ(stored[size_t(nOffset * c.m_nComponents + k)], expected)
						<< "corner " << e << " sample " << j << " component " << k;
				}
			}
		}
		// The mesh keeps what it held.
		EXPECT_TRUE(std::isnan(pFirst[1 * c.m_nComponents + c.m_nComponents - 1]));
		g_pDataModel->DestroyElement(pElement->GetHandle());
	}
}
