// Helpers shared by the writer and the reader of the polygon-mesh element form.
#pragma once

#include <datamodel/dmattributetypes.h>
#include <meshutils/polygonmeshstreams.h>

class CDmElement;

namespace PolyMeshElements
{
// The "data" array type of a stream data type, and back (-1 for any other array type; color is not a stream type).
int DataTypeToArrayType(int nDataType);
int ArrayTypeToDataType(int nArrayType);

// The two standard attributes of the subdivision streams, by their index in the subdivision table.
struct SubdivisionStandardAttribute_t
{
	const char* m_pszName;
	int m_nDataStateFlags;
};
constexpr int SUBDIVISION_STANDARD_ATTRIBUTE_COUNT = 2;
const SubdivisionStandardAttribute_t& GetSubdivisionStandardAttribute(int nIndex);

// Patch size of a corner level: (2^(L-1) + 1)^2 for 1..5, 0 for level 0; -1 for a level outside 0..5.
int GetPatchValueCount(int nLevel);

// A new stream element in the owner's file, named "%s:%i" from the semantic name and index.
CDmElement* CreateStreamElement(const CDmElement* pOwner, const char* pszSemanticName, int nSemanticIndex);
} // namespace PolyMeshElements
