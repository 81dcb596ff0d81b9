#include "polymeshelements_internal.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/datamodel.h>

#include <algorithm>
#include <charconv>
#include <cstring>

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
	// "%s:%i" cut to 255 characters, put together by hand: a stream element is made for every stream of every
	// mesh a map file holds.
	char name[256];
	const char* pszName = pszSemanticName ? pszSemanticName : "";
	char digits[16];
	const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), nSemanticIndex);
	const size_t nNameLength = std::strlen(pszName);
	const size_t nDigits = size_t(end.ptr - digits);
	size_t nLength = 0;
	const auto append = [&](const char* p, size_t n) {
		const size_t nTake = std::min(n, sizeof(name) - 1 - nLength);
		std::memcpy(name + nLength, p, nTake);
		nLength += nTake;
	};
	append(pszName, nNameLength);
	append(":", 1);
	append(digits, nDigits);
	name[nLength] = '\0';
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement(CDmePolygonMeshDataStream::GetStaticTypeSymbol(), name, pOwner->GetFileId());
	return g_pDataModel->GetElement(handle);
}
} // namespace PolyMeshElements
