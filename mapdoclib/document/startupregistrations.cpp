// The document library's start-up objects and tables, built by static initialisers before main.
#include <mapdoclib/document/startupregistrations.h>

#include <mapdoclib/document/editoroptions.h>

#include "../nodes/mapdoclog.h"

#include <appframework/resourcemanifests.h>
#include <plinth0/utlsymbol.h>

namespace
{
// A manifest of the fixed material names of one unit.
struct UnitManifest_t
{
	// Both levels end in null: this array holds one list of names and a closing null, and the list
	// itself closes with a null name.
	const char* const* m_Lists[2];
	// Points back at m_Lists of the same object, so a filled UnitManifest_t must stay at the
	// address where it was built.
	ResourceManifestDesc_t m_Desc;
};

// The function-local statics make each call return the same description, so a lookup by index and
// the start-up registration share one object.
ResourceManifestDesc_t* MakeDeformerManifest()
{
	static const char* const s_Names[] = {"materials/editor/deformer_icon.zmat",
		"materials/editor/deformer_icon_translucent.zmat", nullptr};
	// The initialiser takes the address of s_Manifest.m_Lists while s_Manifest is still being
	// built, which works because static storage has a fixed address.
	static UnitManifest_t s_Manifest = {
		{s_Names, nullptr}, {nullptr, "ToolsStartup", s_Manifest.m_Lists, "mapdoclib\\mapdeformer", 19, false, false}};
	return &s_Manifest.m_Desc;
}

ResourceManifestDesc_t* MakePrefabManifest()
{
	static const char* const s_Names[] = {"materials/editor/prefab_icon.zmat", nullptr};
	static UnitManifest_t s_Manifest = {
		{s_Names, nullptr}, {nullptr, "ToolsStartup", s_Manifest.m_Lists, "mapdoclib\\mapprefab", 28, false, false}};
	return &s_Manifest.m_Desc;
}

ResourceManifestDesc_t* MakeImagePlaneManifest()
{
	static const char* const s_Names[] = {"materials/tools/tools_imageplane.zmat", nullptr};
	static UnitManifest_t s_Manifest = {{s_Names, nullptr},
		{nullptr, "ToolsStartup", s_Manifest.m_Lists, "mapdoclib\\imageplanenode", 29, false, false}};
	return &s_Manifest.m_Desc;
}

ResourceManifestDesc_t* MakeStaticOverlayManifest()
{
	static const char* const s_Names[] = {"materials/tools/static_overlay_base.zmat",
		"materials/tools/static_overlay_helper.zmat", nullptr};
	static UnitManifest_t s_Manifest = {{s_Names, nullptr},
		{nullptr, "ToolsStartup", s_Manifest.m_Lists, "mapdoclib\\mapstaticoverlay", 225, false, false}};
	return &s_Manifest.m_Desc;
}

// The position is the index GetMapDocResourceManifest takes: 0 deformer, 1 prefab, 2 image plane,
// 3 static overlay. Reordering the makers changes what its callers get.
ResourceManifestDesc_t* (*const s_ManifestMakers[kMapDocResourceManifestCount])() = {
	MakeDeformerManifest, MakePrefabManifest, MakeImagePlaneManifest, MakeStaticOverlayManifest};

// Each description is built before the node that holds it is linked.
struct ManifestRegistration_t
{
	explicit ManifestRegistration_t(ResourceManifestDesc_t* desc)
	{
		m_Node.m_pDesc = desc;
		// The address of the member itself is passed on, so a registration has to live in static
		// storage and not be a copy or a temporary.
		AddResourceManifestNode(&m_Node);
	}
	ResourceManifestNode_t m_Node;
};

struct StartupObjects_t
{
	StartupObjects_t()
	{
		// The channel and the options exist before any document code runs.
		GetMapDocLogChannel();
		GetEditorOptions();
		// This getter and the two after it build function-local statics, so the table contents are
		// complete before main and later calls just return them.
		GetBakeResourceSymbolTable();
		GetGrassInstanceStreamTable();
		GetTerrainGroundVertexLayout();
	}
};

// Objects of one file are initialised in the order of their definition, so this one has to stay
// above the manifest registrations to run before them.
const StartupObjects_t s_StartupObjects;
const ManifestRegistration_t s_DeformerManifest(MakeDeformerManifest());
const ManifestRegistration_t s_PrefabManifest(MakePrefabManifest());
const ManifestRegistration_t s_ImagePlaneManifest(MakeImagePlaneManifest());
const ManifestRegistration_t s_StaticOverlayManifest(MakeStaticOverlayManifest());
} // namespace

// The empty body is enough: a call from elsewhere makes the linker keep this object file when it
// sits in a static library, and with it the static initialisers above.
void LinkMapDocStartupRegistrations() {}

ResourceManifestDesc_t* GetMapDocResourceManifest(int index)
{
	// An index below 0 or at the count and beyond gives null instead of reading past the array of
	// makers.
	return index >= 0 && index < kMapDocResourceManifestCount ? s_ManifestMakers[index]() : nullptr;
}

CUtlSymbolTable& GetBakeResourceSymbolTable()
{
	// Built on the first call, so static initialisers in other files can use it whatever order
	// they run in.
	static CUtlSymbolTable s_Table(0, 16, false);
	return s_Table;
}

const uint32* GetGrassInstanceStreamTable()
{
	static const struct Table_t
	{
		uint32 m_Values[kGrassInstanceStreamCount];
		// A constructor loop fills the array because a braced initialiser would set just the
		// entries it names and leave the rest zero.
		Table_t()
		{
			for (uint32& value : m_Values)
				value = 0x00FF7F7Fu;
		}
	} s_Table;
	return s_Table.m_Values;
}

// Turns the compact rows into full stream entries once. A row's order matters, since its offset is
// the sum of the counts before it.
const TerrainVertexStream_t* GetTerrainGroundVertexLayout()
{
	struct Row_t
	{
		const char* m_pName;
		int32 m_nIndex;
		int32 m_nCount;
		int32 m_nFormat;
	};
	static const Row_t s_Rows[kTerrainGroundStreamCount] = {
		{"position", 0, 3, 42},
		{"normal", 0, 3, 42},
		{"tangent", 0, 4, 43},
		{"texcoord", 0, 2, 41},
		{"VertexPaintBlendParams", 0, 4, 43},
		{"VertexPaintBlendParams", 1, 4, 43},
		{"color", 0, 1, 43},
	};
	static const struct Layout_t
	{
		TerrainVertexStream_t m_Streams[kTerrainGroundStreamCount];
		Layout_t()
		{
			int32 offset = 0;
			for (int i = 0; i < kTerrainGroundStreamCount; ++i)
			{
				m_Streams[i].m_SemanticName.Set(s_Rows[i].m_pName);
				m_Streams[i].m_SecondName.Set("");
				m_Streams[i].m_nSemanticIndex = s_Rows[i].m_nIndex;
				// Offsets run in units of m_nCount, not bytes: position 0, normal 3, tangent 6,
				// texcoord 10, the two blend streams 12 and 16, color 20.
				m_Streams[i].m_nOffset = offset;
				m_Streams[i].m_nCount = s_Rows[i].m_nCount;
				m_Streams[i].m_nFormat = s_Rows[i].m_nFormat;
				offset += s_Rows[i].m_nCount;
			}
		}
	} s_Layout;
	return s_Layout.m_Streams;
}

// Resets a field to its blank state. Its strings and lists must already be live objects, since Set
// and Purge are called on them.
void PropertyPanelField_t::Construct(PropertyPanelField_t* field)
{
	field->m_nType = -1;
	field->m_FurtherTypes.Purge();
	field->m_TypeData.Set("");
	field->m_SecondText.Set("");
	field->m_nValue = 0;
	for (CUtlString& text : field->m_Texts)
		text.Purge();
	field->m_Text.Purge();
	for (int32& value : field->m_Ints)
		value = 0;
	for (uint8& flag : field->m_Flags)
		flag = 0;
	for (int32& value : field->m_Ints2)
		value = 0;
	for (uint64& word : field->m_Words)
		word = 0;
	field->m_Choices.Purge();
}

void PropertyPanelField_t::ConstructWithKind(PropertyPanelField_t* field, int32 kind)
{
	Construct(field);
	// Set after the reset, which would otherwise put the type back to -1.
	field->m_nType = kind;
}

void PropertyPanelField_t::CopyConstruct(PropertyPanelField_t* field, const PropertyPanelField_t& other)
{
	// Copying a field onto itself must stop here, because RemoveAll below would empty the source
	// lists before they are read.
	if (field == &other)
		return;
	field->m_nType = other.m_nType;
	field->m_FurtherTypes.RemoveAll();
	for (int32 type : other.m_FurtherTypes)
		field->m_FurtherTypes.AddToTail(type);
	// A null text becomes the empty text.
	field->m_TypeData.Set(other.m_TypeData.Get());
	field->m_SecondText.Set(other.m_SecondText.Get());
	field->m_nValue = other.m_nValue;
	// The bounds here and below are written as numbers, so a change to an array's size in the type
	// has to be repeated in this copy.
	for (int i = 0; i < 5; ++i)
		field->m_Texts[i].Set(other.m_Texts[i].Get());
	field->m_Text.Set(other.m_Text.Get());
	for (int i = 0; i < 6; ++i)
		field->m_Ints[i] = other.m_Ints[i];
	for (int i = 0; i < 8; ++i)
		field->m_Flags[i] = other.m_Flags[i];
	for (int i = 0; i < 2; ++i)
	{
		field->m_Ints2[i] = other.m_Ints2[i];
		field->m_Words[i] = other.m_Words[i];
	}
	field->m_Choices.RemoveAll();
	for (const PropertyPanelChoice_t& choice : other.m_Choices)
		field->m_Choices.AddToTail(choice);
}

PropertyPanelField_t& PropertyPanelField_t::operator=(const PropertyPanelField_t& other)
{
	CopyConstruct(this, other);
	return *this;
}
