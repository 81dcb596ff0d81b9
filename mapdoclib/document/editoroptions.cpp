// The editor options: read group by group from a KeyValues3 settings object, every missing or mistyped value giving
// its default; and the 2D colour scheme.
#include <mapdoclib/document/editoroptions.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/strtools_parse.h>

#include <algorithm>
#include <cmath>

namespace
{
// A member of the settings, or null when the table is not a table or has no such member.
KeyValues3* Member(KeyValues3* table, const char* key)
{
	return table && table->IsTable() ? table->FindMemberNoHint(key) : nullptr;
}

// Booleans count as numbers, so true can fill an integer option. The value must not be null; the
// readers test that first.
bool IsNumber(const KeyValues3* value)
{
	switch (value->GetType())
	{
	case KV3_TYPE_BOOL:
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	case KV3_TYPE_DOUBLE:
		return true;
	default:
		return false;
	}
}

// Each reader gives the default for a missing member and for a value of another type.
void ReadOption(KeyValues3* table, const char* key, bool& member, bool def)
{
	// A double is compared as a double, because turning it into an integer first would make 0.5
	// read as false.
	const KeyValues3* value = Member(table, key);
	if (!value || !IsNumber(value))
		member = def;
	else if (value->GetType() == KV3_TYPE_DOUBLE)
		member = value->GetDouble() != 0.0;
	else
		member = value->GetInt() != 0;
}
void ReadOption(KeyValues3* table, const char* key, int32& member, int32 def)
{
	const KeyValues3* value = Member(table, key);
	// Text is not converted: the string "5" gives the default, not 5.
	member = value && IsNumber(value) ? value->GetInt32(def) : def;
}
void ReadOption(KeyValues3* table, const char* key, float& member, float def)
{
	const KeyValues3* value = Member(table, key);
	member = value && IsNumber(value) ? static_cast<float>(value->GetDouble(def)) : def;
}
void ReadOption(KeyValues3* table, const char* key, CUtlString& member, const char* def)
{
	const KeyValues3* value = Member(table, key);
	member.Set(value && value->GetType() == KV3_TYPE_STRING ? value->GetString(def) : def);
}
// The group's table, or the root when the root has no member of that name.
KeyValues3* GroupTable(KeyValues3* root, const char* name)
{
	// The fallback lets a flat settings object without groups work as well. A null root comes back
	// as null, which the readers take as every member missing.
	KeyValues3* table = Member(root, name);
	return table ? table : root;
}

// A switch kept as a float: 1 when on or missing, 0 when off.
void ReadTruthFloat(KeyValues3* table, const char* key, float& member)
{
	bool value = true;
	ReadOption(table, key, value, true);
	member = value ? 1.0f : 0.0f;
}
// Any positive number becomes 1 and the rest 0, so 7 gives 1 and -3 gives 0.
void ReadPositive01(KeyValues3* table, const char* key, int32& member)
{
	int32 value = 0;
	ReadOption(table, key, value, 0);
	member = value > 0 ? 1 : 0;
}
// Limits the value to 0, 1 or 2: 5 gives 2, -1 gives 0, and a missing member gives 0.
void ReadClamp02(KeyValues3* table, const char* key, int32& member)
{
	int32 value = 0;
	ReadOption(table, key, value, 0);
	member = value < 0 ? 0 : (value > 2 ? 2 : value);
}

// The cast lets the preset lists fill numeric members of any width from plain constants; strings
// take the overload below.
template <typename T, typename V>
void SetPreset(T& member, V value)
{
	member = static_cast<T>(value);
}
void SetPreset(CUtlString& member, const char* value)
{
	member.Set(value);
}

// Deep copy of a value into a kept member (null value for a missing source).
void KeepCopy(KeyValues3*& member, const KeyValues3* source)
{
	// Made on first use and then reused. The CEditorOptions destructor deletes it, and since the
	// content is copied the settings may go away after loading.
	if (!member)
		member = new KeyValues3();
	if (source)
		member->CopyFrom(*source);
	else
		member->SetToNull();
}

// A row's position is the index of its colour in EditorColorScheme::m_Colors, so rows cannot be
// reordered on their own. The key names the colour in the settings.
struct ColorRow_t
{
	const char* m_pKey;
	uint32 m_nWhiteOnBlack; // packed 0xBBGGRR
	uint32 m_nBlackOnWhite;
};

// Red goes in the lowest byte, the layout MakeOpaqueColorFromRGB unpacks: RGB_(255, 183, 45) is
// 0x2DB7FF.
#define RGB_(r, g, b) (uint32(r) | (uint32(g) << 8) | (uint32(b) << 16))
// clang-format off
const ColorRow_t s_ColorRows[EditorColorScheme::kColorCount] = {
	{"Grid0", RGB_(0, 100, 100), RGB_(0, 100, 100)},
	{"Grid", RGB_(255, 255, 255), RGB_(50, 50, 50)},
	{"GridFractional", RGB_(200, 200, 200), RGB_(128, 128, 128)},
	{"GridDot", RGB_(255, 255, 255), RGB_(40, 40, 40)},
	{"Grid10", RGB_(255, 255, 255), RGB_(40, 40, 40)},
	{"Grid1024", RGB_(100, 50, 5), RGB_(200, 100, 10)},
	{"Background", RGB_(0, 0, 0), RGB_(255, 255, 255)},
	{"LineColor", RGB_(255, 255, 255), RGB_(0, 0, 0)},
	{"Entity", RGB_(220, 30, 220), RGB_(220, 30, 220)},
	{"Selection", RGB_(255, 255, 0), RGB_(255, 255, 0)},
	{"SelectionOverlay", RGB_(255, 183, 45), RGB_(255, 183, 45)},
	{"SelectionAdd", RGB_(64, 255, 64), RGB_(64, 255, 64)},
	{"SelectionRemove", RGB_(64, 64, 255), RGB_(64, 64, 255)},
	{"SelectionWireframe", RGB_(80, 200, 255), RGB_(80, 200, 255)},
	{"MeshHardEdges", RGB_(192, 255, 192), RGB_(192, 255, 192)},
	{"MeshSoftEdges", RGB_(90, 64, 255), RGB_(90, 64, 255)},
	{"NavMeshSolid", RGB_(40, 80, 240), RGB_(40, 80, 240)},
	{"NavMeshWireframe", RGB_(120, 200, 255), RGB_(120, 200, 255)},
	{"EdgeCutEdge", RGB_(64, 255, 64), RGB_(64, 255, 64)},
	{"EdgeCutNewEdge", RGB_(255, 255, 0), RGB_(255, 255, 0)},
	{"EdgeCutAlignedEdge", RGB_(255, 183, 45), RGB_(255, 183, 45)},
	{"EdgeCutAddedVerts", RGB_(255, 255, 0), RGB_(255, 255, 0)},
	{"EdgeCutNewVert", RGB_(255, 255, 0), RGB_(255, 255, 0)},
	{"EdgeCutExistingVert", RGB_(64, 255, 64), RGB_(64, 255, 64)},
	{"EdgeCutMidpoint", RGB_(255, 183, 45), RGB_(255, 183, 45)},
	{"Vertex", RGB_(255, 255, 255), RGB_(0, 0, 0)},
	{"HandleColor", RGB_(255, 255, 255), RGB_(0, 0, 0)},
	{"BoxColor", RGB_(255, 255, 255), RGB_(0, 0, 0)},
	{"ToolSelect", RGB_(255, 255, 0), RGB_(255, 255, 0)},
	{"Morph", RGB_(255, 0, 0), RGB_(255, 0, 0)},
	{"Path", RGB_(255, 0, 0), RGB_(255, 0, 0)},
	{"ToolDrag", RGB_(255, 255, 0), RGB_(0, 0, 255)},
	{"CollisionWireframe", RGB_(255, 255, 0), RGB_(255, 255, 0)},
	{"CollisionWireframeDisabled", RGB_(220, 30, 220), RGB_(220, 30, 220)},
	{"IrradVolumeVoxels", RGB_(255, 255, 0), RGB_(255, 255, 0)},
	{"IrradVolumeOuterHull", RGB_(0, 255, 255), RGB_(0, 255, 255)},
	// The last colour has no key of its own: a present "IrradVolumeVoxels" fills it too.
	{"IrradVolumeVoxels", RGB_(0, 255, 0), RGB_(0, 255, 0)},
};
// clang-format on
#undef RGB_
} // namespace

CEditorOptions::CEditorOptions()
{
	// Gives both schemes usable colours before any settings are loaded.
	ResetColorScheme(&m_ActiveScheme);
	ResetColorScheme(&m_CustomScheme);
}

CEditorOptions::~CEditorOptions()
{
	// Both are copies made by KeepCopy, or null when nothing was ever kept.
	delete m_pDisplacementBrushSettings;
	delete m_pAutoVisGroup;
}

CollisionNameFilter* CEditorOptions::GetCollisionPropertyTable() const
{
	// Can be null, either because the filter is marked unavailable or because none is set. The
	// destructor does not delete the filter.
	return m_bCollisionNameFilterUnavailable ? nullptr : m_pCollisionNameFilter;
}

// The option lists expand through these macros. The type picks the reader and the member prefix: a
// row (bool, Foo, "Foo", true) becomes ReadOption(table, "Foo", m_bFoo, true). They use a local
// variable called table, which must point at the right group before a list is expanded.
#define EDITOR_READ_bool(name, key, value) ReadOption(table, key, m_b##name, value);
#define EDITOR_READ_int32(name, key, value) ReadOption(table, key, m_n##name, value);
#define EDITOR_READ_float(name, key, value) ReadOption(table, key, m_fl##name, value);
#define EDITOR_READ_string(name, key, value) ReadOption(table, key, m_##name, value);
#define EDITOR_READ_truthfloat(name, key, value) ReadTruthFloat(table, key, m_fl##name);
#define EDITOR_READ_positive01(name, key, value) ReadPositive01(table, key, m_n##name);
#define EDITOR_READ_clamp02(name, key, value) ReadClamp02(table, key, m_n##name);
#define EDITOR_PRESET_PREFIX_bool(name) m_b##name
#define EDITOR_PRESET_PREFIX_int32(name) m_n##name
#define EDITOR_PRESET_PREFIX_uint64(name) m_n##name
#define EDITOR_PRESET_PREFIX_uint8(name) m_n##name
#define EDITOR_PRESET_PREFIX_string(name) m_##name
#define EDITOR_OPTION(type, name, key, value) EDITOR_READ_##type(name, key, value)
// Presets take no key and read nothing from the settings: the member is set to the fixed value at
// each load.
#define EDITOR_PRESET(type, name, value) SetPreset(EDITOR_PRESET_PREFIX_##type(name), value);
// Expands to nothing, so members in such rows keep their value across loads.
#define EDITOR_UNTOUCHED(type, name, value)

// Each option read here is written even when its key is missing, so a second call puts back
// defaults rather than merging with the first. Configure relies on this by loading an empty object
// and then the real settings. Null settings give the defaults.
void CEditorOptions::LoadOptions(KeyValues3* settings)
{
	KeyValues3* table = GroupTable(settings, "General");
	ReadOption(table, "DefaultMaterialName", m_DefaultMaterialName, "materials/dev/reflectivity_30.zmat");
	EDITOR_OPTIONS_GENERAL
	table = GroupTable(settings, "2D Views");
	EDITOR_OPTIONS_2D_VIEWS
	table = GroupTable(settings, "3D Views");
	EDITOR_OPTIONS_3D_VIEWS
	table = GroupTable(settings, "Baked Lighting");
	EDITOR_OPTIONS_BAKED_LIGHTING
	LoadColorScheme(settings);
	table = GroupTable(settings, "Tools");
	EDITOR_OPTIONS_TOOLS
	KeepCopy(m_pDisplacementBrushSettings,
		table && table->IsTable() ? table->FindMemberNoHint("DisplacementBrushSettings") : nullptr);

	// FaceSelection alone never falls back to the root: without its table every value is the default.
	KeyValues3 empty;
	table = settings && settings->IsTable() ? settings->FindMemberNoHint("FaceSelection", &empty) : &empty;
	EDITOR_OPTIONS_FACE_SELECTION
	EDITOR_OPTIONS_TOOL_STATE
	table = GroupTable(settings, "BuildMap");
	EDITOR_OPTIONS_BUILD_MAP
	table = GroupTable(settings, "SelectionSet");
	EDITOR_OPTIONS_SELECTION_SET
	table = GroupTable(settings, "Export");
	EDITOR_OPTIONS_EXPORT
	table = GroupTable(settings, "TileGrid");
	EDITOR_OPTIONS_TILE_GRID

	// A kept copy changes only for a table that carries a positive version.
	KeyValues3* autoVis = settings && settings->IsTable() ? settings->FindMemberNoHint("AutoVisGroup") : nullptr;
	if (autoVis && autoVis->IsTable() && autoVis->GetMemberInt("version", 0) > 0)
		KeepCopy(m_pAutoVisGroup, autoVis);
}

#undef EDITOR_OPTION
#undef EDITOR_PRESET
#undef EDITOR_UNTOUCHED

// The colour column follows m_bWhiteOnBlack, so that flag must have its final value before this
// runs. The scale flags are the same for both backgrounds.
void CEditorOptions::ResetColorScheme(EditorColorScheme* scheme) const
{
	scheme->m_bUseCustom = false;
	scheme->m_bScaleGrid0 = false;
	scheme->m_bScaleGrid = true;
	scheme->m_bScaleGridDot = true;
	scheme->m_bScaleGrid10 = true;
	scheme->m_bScaleGrid1024 = false;
	for (int i = 0; i < EditorColorScheme::kColorCount; ++i)
	{
		const ColorRow_t& row = s_ColorRows[i];
		scheme->m_Colors[i] = MakeOpaqueColorFromRGB(m_bWhiteOnBlack ? row.m_nWhiteOnBlack : row.m_nBlackOnWhite);
	}
}

void CEditorOptions::LoadColorScheme(KeyValues3* settings)
{
	KeyValues3* table = GroupTable(settings, "Custom2DColors");
	// Both start from the built-in colours, so nothing of a previously loaded scheme remains.
	ResetColorScheme(&m_ActiveScheme);
	ResetColorScheme(&m_CustomScheme);

	EditorColorScheme& custom = m_CustomScheme;
	// The freshly reset value doubles as the default, so the built-in flags are written down only
	// in ResetColorScheme.
	ReadOption(table, "ScaleGrid0", custom.m_bScaleGrid0, custom.m_bScaleGrid0);
	ReadOption(table, "ScaleGrid", custom.m_bScaleGrid, custom.m_bScaleGrid);
	ReadOption(table, "ScaleGridDot", custom.m_bScaleGridDot, custom.m_bScaleGridDot);
	ReadOption(table, "ScaleGrid10", custom.m_bScaleGrid10, custom.m_bScaleGrid10);
	ReadOption(table, "ScaleGrid1024", custom.m_bScaleGrid1024, custom.m_bScaleGrid1024);
	for (int i = 0; i < EditorColorScheme::kColorCount; ++i)
		custom.m_Colors[i] = ReadColor(table, s_ColorRows[i].m_pKey, custom.m_Colors[i]);

	ReadOption(table, "UseCustom", custom.m_bUseCustom, false);
	// The custom colours are loaded even when they are switched off; the active scheme then stays
	// on the built-in ones.
	if (custom.m_bUseCustom)
		m_ActiveScheme = custom;
}

Color CEditorOptions::ReadColor(KeyValues3* table, const char* key, uint32 packedDefault)
{
	return ReadColor(table, key, MakeOpaqueColorFromRGB(packedDefault));
}

// Only a missing member gives defaultColor. A value of pointer subtype gives opaque black, text is
// parsed with clear black as the fallback, and other types go through GetColor with opaque black.
Color CEditorOptions::ReadColor(KeyValues3* table, const char* key, Color defaultColor)
{
	KeyValues3* member = Member(table, key);
	if (!member)
		return defaultColor;
	if (member->GetType() == KV3_TYPE_UINT)
	{
		if (member->GetSubType() == KV3_SUBTYPE_POINTER)
			return Color(0, 0, 0, 255);
		// Red is the lowest byte, so 65280 (0x00FF00) is pure green. Higher bits are dropped and
		// the result is opaque.
		const uint64 v = member->GetUInt64();
		return Color(uint8(v & 0xff), uint8((v >> 8) & 0xff), uint8((v >> 16) & 0xff), 255);
	}
	if (member->GetType() == KV3_TYPE_STRING)
		return Z_StringToColor(member->GetString(), Color(0, 0, 0, 0));
	return member->GetColor(Color(0, 0, 0, 255));
}

Color CEditorOptions::MakeOpaqueColorFromRGB(uint32 packed)
{
	return Color(uint8(packed & 0xff), uint8((packed >> 8) & 0xff), uint8((packed >> 16) & 0xff), 255);
}

Color CEditorOptions::MakeColorFromRGBAndAlpha(uint32 packed, float alpha)
{
	// Saturated before rounding: a huge or infinite alpha has no rounded integer, and no number reads as clear.
	const float scaled = alpha > 0.0f ? std::min(alpha, 1.0f) * 255.0f : 0.0f;
	return Color(uint8(packed & 0xff), uint8((packed >> 8) & 0xff), uint8((packed >> 16) & 0xff),
		uint8(std::lround(scaled)));
}

CEditorOptions& GetEditorOptions()
{
	// One set of options for the process, built at the first call.
	static CEditorOptions s_Options;
	return s_Options;
}
