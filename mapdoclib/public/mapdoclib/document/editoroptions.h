// The one process-wide settings record of the editor library: user options, the 2D colour scheme, the game
// configuration and the lifecycle flags. Documents are made only after it has been configured.
#pragma once

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/editoroptionlist.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>

// Forward declarations are enough because this header uses both types only through pointers; code
// that looks inside them must include their definitions.
class KeyValues3;
class CollisionNameFilter;

// The 2D colour scheme: a switch, five grid-scale flags and 37 colours.
struct EditorColorScheme
{
	// Has to equal the number of EditorColor_t entries. They run from 0 to 36, which makes 37;
	// adding a colour without raising this would let its index run past the end of m_Colors.
	static constexpr int kColorCount = 37;

	bool m_bUseCustom = false;
	bool m_bScaleGrid0 = false;
	bool m_bScaleGrid = true;
	bool m_bScaleGridDot = true;
	bool m_bScaleGrid10 = true;
	bool m_bScaleGrid1024 = false;
	// Indexed by EditorColor_t. Unlike the flags above it has no initialiser here, so a new
	// scheme's colours are whatever the default constructor of Color leaves until something fills
	// them.
	Color m_Colors[kColorCount];
};

// Indices of EditorColorScheme::m_Colors.
enum EditorColor_t : int32
{
	// Only the first value is written out and the rest count up from it, so inserting or moving an
	// entry shifts the index of every colour after it. The first six are grid colours, and all of
	// them but EDITOR_COLOR_GRID_FRACTIONAL have a matching scale flag in EditorColorScheme.
	EDITOR_COLOR_GRID0 = 0,
	EDITOR_COLOR_GRID,
	EDITOR_COLOR_GRID_FRACTIONAL,
	EDITOR_COLOR_GRID_DOT,
	EDITOR_COLOR_GRID10,
	EDITOR_COLOR_GRID1024,
	EDITOR_COLOR_BACKGROUND,
	EDITOR_COLOR_LINE,
	EDITOR_COLOR_ENTITY,
	EDITOR_COLOR_SELECTION,
	EDITOR_COLOR_SELECTION_OVERLAY,
	EDITOR_COLOR_SELECTION_ADD,
	EDITOR_COLOR_SELECTION_REMOVE,
	EDITOR_COLOR_SELECTION_WIREFRAME,
	EDITOR_COLOR_MESH_HARD_EDGES,
	EDITOR_COLOR_MESH_SOFT_EDGES,
	EDITOR_COLOR_NAVMESH_SOLID,
	EDITOR_COLOR_NAVMESH_WIREFRAME,
	EDITOR_COLOR_EDGECUT_EDGE,
	EDITOR_COLOR_EDGECUT_NEW_EDGE,
	EDITOR_COLOR_EDGECUT_ALIGNED_EDGE,
	EDITOR_COLOR_EDGECUT_ADDED_VERTS,
	EDITOR_COLOR_EDGECUT_NEW_VERT,
	EDITOR_COLOR_EDGECUT_EXISTING_VERT,
	EDITOR_COLOR_EDGECUT_MIDPOINT,
	EDITOR_COLOR_VERTEX,
	EDITOR_COLOR_HANDLE,
	EDITOR_COLOR_BOX,
	EDITOR_COLOR_TOOL_SELECT,
	EDITOR_COLOR_MORPH,
	EDITOR_COLOR_PATH,
	EDITOR_COLOR_TOOL_DRAG,
	EDITOR_COLOR_COLLISION_WIREFRAME,
	EDITOR_COLOR_COLLISION_WIREFRAME_DISABLED,
	EDITOR_COLOR_IRRAD_VOLUME_VOXELS,
	EDITOR_COLOR_IRRAD_VOLUME_OUTER_HULL,
	// The last index, 36, which is kColorCount - 1. A new entry after it needs a larger
	// kColorCount.
	EDITOR_COLOR_IRRAD_VOLUME_EXTRA,
};

// Holds the options as public members generated from the row lists, next to private state that is
// reached through methods. The member initialisers come from the same rows, so the option members
// hold their defaults as soon as the record is constructed, before Configure or LoadOptions has
// run.
class CEditorOptions
{
public:
	CEditorOptions();
	~CEditorOptions();
	// A memberwise copy would leave two records holding the same raw KeyValues3 pointers, and
	// changes to one would not reach the other. With copying deleted, the result of
	// GetEditorOptions has to be bound to a reference; storing it by value does not compile.
	CEditorOptions(const CEditorOptions&) = delete;
	CEditorOptions& operator=(const CEditorOptions&) = delete;

	// Loads the game configuration and the options; settings may be null, errorText gets the message of 1 or 2.
	int Configure(KeyValues3* settings, CUtlString* errorText);
	// False from construction on, so code that may run early can test this before it relies on the
	// game configuration.
	bool IsConfigured() const { return m_bConfigured; }
	CEditorGameConfig& GetGameConfig() { return m_GameConfig; }
	// Null while the collision name filter is unavailable, which is always.
	CollisionNameFilter* GetCollisionPropertyTable() const;

	// Any value; a non-table gives every default.
	void LoadOptions(KeyValues3* settings);
	void LoadColorScheme(KeyValues3* settings);
	static Color ReadColor(KeyValues3* table, const char* key, uint32 packedDefault);
	// The same with a default of any alpha.
	static Color ReadColor(KeyValues3* table, const char* key, Color defaultColor);
	// Writes through the pointer. The method is const, so the record's own schemes are not
	// modified through this object; a caller that wants one of them reset passes its address.
	void ResetColorScheme(EditorColorScheme* scheme) const;
	static Color MakeOpaqueColorFromRGB(uint32 packed);
	static Color MakeColorFromRGBAndAlpha(uint32 packed, float alpha);

	bool GetShowHelpers() const { return m_bShowHelpers; }
	bool GetShowGameObjectsOnly() const { return m_bShowGameObjectsOnly; }
	bool GetShowCollisionModels() const { return m_bShowCollisionModels; }
	bool GetDrawModels() const { return m_bDrawModels; }
	// Changes the value in memory only. DrawModels is a row read from the 2D settings, so the next
	// load of the options replaces what was set here.
	void SetDrawModels(bool draw) { m_bDrawModels = draw; }
	bool GetPreviewMotionExtraction() const { return m_bPreviewMotionExtraction; }
	// The view toggle of tool materials on models (never saved).
	bool GetToolsMaterialsVisible() const { return m_bToolsMaterialsVisible; }
	void SetToolsMaterialsVisible(bool visible) { m_bToolsMaterialsVisible = visible; }
	bool GetShowGrass() const { return m_bShowGrass; }
	bool GetLockingTextures() const { return m_bLockingTextures; }
	bool GetScaleLockingTextures() const { return m_bScaleLockingTextures; }
	bool GetComponentLockingTextures() const { return m_bComponentLockingTextures; }
	bool GetShowMeshTiles2D() const { return m_bShowMeshTiles2D; }
	bool GetShowMeshTiles3D() const { return m_bShowMeshTiles3D; }
	bool GetDrawSelectionOverlay() const { return m_bDrawSelectionOverlay; }
	bool GetDrawInstanceOverlay() const { return m_bDrawInstanceOverlay; }
	bool IsDeformerPreviewSuppressed() const { return m_bDeformerPreviewSuppressed; }
	bool GetModelInstanceHostFlag() const { return m_bModelInstanceHostFlag; }
	bool GetMeshRenderDataFlag() const { return m_bMeshRenderDataFlag; }
	bool GetForceLightPreview() const { return m_bForceLightPreview; }
	bool GetParticleHelperFlag() const { return m_bParticleHelperFlag; }
	bool GetBakeHelperFlag() const { return m_bBakeHelperFlag; }
	bool GetStaticOverlayFlagA() const { return m_bStaticOverlayFlagA; }
	bool GetStaticOverlayFlagB() const { return m_bStaticOverlayFlagB; }
	// The option decides only while the filter is armed: armed with the option off gives false,
	// armed with it on gives true, and unarmed gives true whatever the option says. Each load arms
	// the filter again, after which the result equals GetShowGameObjectsOnly.
	bool ShowGameObjectsOnlyActive() const { return !m_bGameObjectsOnlyFilterArmed || m_bShowGameObjectsOnly; }

	const EditorColorScheme& GetActiveColorScheme() const { return m_ActiveScheme; }
	const EditorColorScheme& GetCustomColorScheme() const { return m_CustomScheme; }
	// The kept copies of the Tools table's "DisplacementBrushSettings" and of the "AutoVisGroup" table.
	const KeyValues3* GetDisplacementBrushSettings() const { return m_pDisplacementBrushSettings; }
	// Null until a load has stored a table, as the pointer starts out null, so callers must check
	// it. The same holds for the displacement brush settings.
	const KeyValues3* GetAutoVisGroupSettings() const { return m_pAutoVisGroup; }
	// The text belongs to the member string, so copy it if it has to outlive a change of that
	// string.
	const char* GetDefaultMaterialName() const { return m_DefaultMaterialName.Get(); }

	// The option members, one per row of editoroptionlist.h, named m_<type prefix><member>.
#define EDITOR_OPTION_MEMBER_bool(name, value) bool m_b##name = value;
#define EDITOR_OPTION_MEMBER_int32(name, value) int32 m_n##name = value;
// The value rule named by the token is not enforced by the member, which is a plain int32 with the
// same prefix as an int32 row. Code that uses the member therefore sees no difference.
#define EDITOR_OPTION_MEMBER_positive01(name, value) int32 m_n##name = value;
#define EDITOR_OPTION_MEMBER_clamp02(name, value) int32 m_n##name = value;
#define EDITOR_OPTION_MEMBER_float(name, value) float m_fl##name = value;
#define EDITOR_OPTION_MEMBER_truthfloat(name, value) float m_fl##name = value;
// The unsigned types share the m_n prefix with int32, so the name does not show the width or the
// sign; check the row before doing arithmetic or mixing such members.
#define EDITOR_OPTION_MEMBER_uint64(name, value) uint64 m_n##name = value;
#define EDITOR_OPTION_MEMBER_uint8(name, value) uint8 m_n##name = value;
// Strings take the bare m_ prefix, for example m_SolidEntity. The braces construct the string
// directly from the literal, which works even where the constructor is explicit.
#define EDITOR_OPTION_MEMBER_string(name, value) CUtlString m_##name{value};
// Pastes the type onto the helper's name and drops the key, which matters only when loading. For
// example, the MaxCameras row becomes EDITOR_OPTION_MEMBER_int32(MaxCameras, 100) and then int32
// m_nMaxCameras = 100. A type without a helper fails to compile here.
#define EDITOR_OPTION(type, name, key, value) EDITOR_OPTION_MEMBER_##type(name, value)
#define EDITOR_PRESET(type, name, value) EDITOR_OPTION_MEMBER_##type(name, value)
// Declares its member just like a preset. The separate macro lets a loading expansion skip these
// rows, so that a value set at run time can be kept.
#define EDITOR_UNTOUCHED(type, name, value) EDITOR_OPTION_MEMBER_##type(name, value)
	// The groups expand where they are named, so the helper macros must be defined above this
	// point and undefined only after the last group. All members land in one scope, and a name
	// used in two groups would be a duplicate declaration.
	EDITOR_OPTIONS_GENERAL
	EDITOR_OPTIONS_2D_VIEWS
	EDITOR_OPTIONS_3D_VIEWS
	EDITOR_OPTIONS_BAKED_LIGHTING
	CUtlString m_DefaultMaterialName{"materials/dev/reflectivity_30.zmat"};
	EditorColorScheme m_ActiveScheme;
	EditorColorScheme m_CustomScheme;
	EDITOR_OPTIONS_TOOLS
	KeyValues3* m_pDisplacementBrushSettings = nullptr;
	EDITOR_OPTIONS_FACE_SELECTION
	EDITOR_OPTIONS_TOOL_STATE
	EDITOR_OPTIONS_BUILD_MAP
	EDITOR_OPTIONS_SELECTION_SET
	EDITOR_OPTIONS_EXPORT
	EDITOR_OPTIONS_TILE_GRID
	KeyValues3* m_pAutoVisGroup = nullptr;
#undef EDITOR_OPTION
#undef EDITOR_PRESET
#undef EDITOR_UNTOUCHED
#undef EDITOR_OPTION_MEMBER_bool
#undef EDITOR_OPTION_MEMBER_int32
#undef EDITOR_OPTION_MEMBER_positive01
#undef EDITOR_OPTION_MEMBER_clamp02
#undef EDITOR_OPTION_MEMBER_float
#undef EDITOR_OPTION_MEMBER_truthfloat
#undef EDITOR_OPTION_MEMBER_uint64
#undef EDITOR_OPTION_MEMBER_uint8
#undef EDITOR_OPTION_MEMBER_string

private:
	CEditorGameConfig m_GameConfig;
	// Private and without a setter, so outside code can read it through IsConfigured but not
	// change it.
	bool m_bConfigured = false;
	bool m_bCollisionNameFilterUnavailable = true;
	CollisionNameFilter* m_pCollisionNameFilter = nullptr;
};

// The process-wide record.
CEditorOptions& GetEditorOptions();
