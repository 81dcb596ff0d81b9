#include "polymeshelements_internal.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/datamodel.h>

#include <cstdio>

namespace PolyMeshElements
{
namespace
{
constexpr int s_ArrayTypes[POLYGONMESH_DATA_TYPE_COUNT] = {
	AT_FLOAT_ARRAY, AT_VECTOR2_ARRAY, AT_VECTOR3_ARRAY, AT_VECTOR4_ARRAY, AT_INT_ARRAY};

constexpr SubdivisionStandardAttribute_t s_SubdivisionStandard[SUBDIVISION_STANDARD_ATTRIBUTE_COUNT] = {
	{"displacement", 3},
	{"texcoord", 1},
};
} // namespace

int DataTypeToArrayType(int nDataType)
{
	return nDataType >= 0 && nDataType < POLYGONMESH_DATA_TYPE_COUNT ? s_ArrayTypes[nDataType] : AT_UNKNOWN;
}

int ArrayTypeToDataType(int nArrayType)
{
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		if (s_ArrayTypes[t] == nArrayType)
			return t;
	}
	return -1;
}

const SubdivisionStandardAttribute_t& GetSubdivisionStandardAttribute(int nIndex)
{
	return s_SubdivisionStandard[nIndex];
}

int GetPatchValueCount(int nLevel)
{
	if (nLevel == 0)
		return 0;
	if (nLevel < 0 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return -1;
	return GetSubdivisionBlockValueCount(nLevel);
}

CDmElement* CreateStreamElement(const CDmElement* pOwner, const char* pszSemanticName, int nSemanticIndex)
{
	char name[256];
	snprintf(name, sizeof(name), "%s:%i", pszSemanticName ? pszSemanticName : "", nSemanticIndex);
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement(CDmePolygonMeshDataStream::GetStaticTypeSymbol(), name, pOwner->GetFileId());
	return g_pDataModel->GetElement(handle);
}
} // namespace PolyMeshElements
