// What the document library sets up before main: its log channel, the editor options record, the resource manifests
// of editor materials, the bake-resource symbol table, two constant tables of the terrain renderer and the property
// panel field descriptors of node classes.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CUtlSymbolTable;
struct ResourceManifestDesc_t;

// Referenced by users so the registrations of this unit are linked into their program.
void LinkMapDocStartupRegistrations();

// The library's manifests, in the order their units declare them.
constexpr int kMapDocResourceManifestCount = 4;
ResourceManifestDesc_t* GetMapDocResourceManifest(int index);

CUtlSymbolTable& GetBakeResourceSymbolTable();

constexpr int kGrassInstanceStreamCount = 256;
// 256 values of 0x00FF7F7F: the bytes 127, 127, 255, 0.
const uint32* GetGrassInstanceStreamTable();

struct TerrainVertexStream_t
{
	CUtlString m_SemanticName;
	CUtlString m_SecondName;
	int32 m_nSemanticIndex = 0;
	// In 32-bit units.
	int32 m_nOffset = 0;
	int32 m_nCount = 0;
	int16 m_nReserved = 0;
	// A format code of the render system.
	int32 m_nFormat = 0;
};
constexpr int kTerrainGroundStreamCount = 7;
const TerrainVertexStream_t* GetTerrainGroundVertexLayout();

// A choice of a property panel field: value and display text.
struct PropertyPanelChoice_t
{
	CUtlString m_Value;
	CUtlString m_Caption;
};

// The editor information of one property of a node class's extra attribute lists.
struct PropertyPanelField_t
{
	// A game-data variable type number; -1 when unset.
	int32 m_nType;
	CUtlVector<int32> m_FurtherTypes;
	CUtlString m_TypeData;
	CUtlString m_SecondText;
	int32 m_nValue;
	// Texts that start null (the two above start empty).
	CUtlString m_Texts[5];
	CUtlString m_Text;
	int32 m_Ints[6];
	uint8 m_Flags[8];
	int32 m_Ints2[2];
	uint64 m_Words[2];
	CUtlVector<PropertyPanelChoice_t> m_Choices;

	static void Construct(PropertyPanelField_t* field);
	static void ConstructWithKind(PropertyPanelField_t* field, int32 kind);
	static void CopyConstruct(PropertyPanelField_t* field, const PropertyPanelField_t& other);

	PropertyPanelField_t() { Construct(this); }
	explicit PropertyPanelField_t(int32 kind) { ConstructWithKind(this, kind); }
	PropertyPanelField_t(const PropertyPanelField_t& other) { CopyConstruct(this, other); }
	PropertyPanelField_t& operator=(const PropertyPanelField_t& other);
};
