// Helpers shared by the writer and the reader of the polygon-mesh element form.
#pragma once

#include <datamodel/dmattributetypes.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlsymbollarge.h>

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

// Texts every stream of every mesh of a map file stores or looks up, interned once: the table of interned texts
// lives as long as the process and never drops a text, so a symbol kept here stays valid.
CUtlSymbolLarge GetDataAttributeSymbol();                 // "data"
CUtlSymbolLarge GetSubdivisionBindingNameSymbol();        // "subdivisionBinding"
CUtlSymbolLarge GetStandardAttributeNameSymbol(int nStandard);    // one of the 23; any other index: ""
CUtlSymbolLarge GetSubdivisionStandardNameSymbol(int nIndex);     // "displacement", "texcoord"; any other: ""
// Standard attribute whose standard name (bStreamName false) or semantic name and index (true) is exactly the
// symbol's text; -1 when none. The table's standard names, and its semantic names with their indices, differ from
// each other even ignoring case, so an exact match is the only match a comparison that ignores case could find.
int FindStandardAttributeBySymbol(CUtlSymbolLarge symbol, bool bStreamName, int nSemanticIndex);

// The interned semantic name of a stream and the name of its element: "%s:%i" from the semantic name and index,
// cut to 255 characters. The meshes of one map carry the same few streams, so the last names made are remembered
// (per thread) and a repeated stream costs one comparison of its name.
struct StreamNameSymbols_t
{
	CUtlSymbolLarge m_SemanticName;
	CUtlSymbolLarge m_ElementName;
};
StreamNameSymbols_t GetStreamNameSymbols(const char* pszSemanticName, int nSemanticIndex);

// The interned symbol of a material name, as DmInternString gives it (the empty text: the null symbol). The meshes of
// a map share a few materials, whose names each mesh holds in its own copy: the last names seen are remembered (per
// thread) by their text, so a repeated one costs a comparison instead of a look-up in the shared table.
CUtlSymbolLarge GetMaterialNameSymbol(const char* pszName);

// A new stream element in the owner's file, named by the names' element name.
CDmElement* CreateStreamElement(const CDmElement* pOwner, const StreamNameSymbols_t& names);
} // namespace PolyMeshElements
