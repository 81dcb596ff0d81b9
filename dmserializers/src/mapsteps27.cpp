// Map document update steps 27 to 36, 38 and 39: map usage, physics simplification, path and cable classes,
// shadow switches, spawn-flag bits as keys, key normalisation and the prefab root.
#include "mapupdate.h"

#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace
{
// These names are matched against the type an element has at the moment of the test. Step 29
// changes types as it runs, so steps 38 and 39 see the new ones.
const CDmInternedName s_MapEntity("CMapEntity");
const CDmInternedName s_MapWorld("CMapWorld");
const CDmInternedName s_OrraTileGrid("CMapOrraTileGrid");
const CDmInternedName s_MapMesh("CMapMesh");
const CDmInternedName s_MapPath("CMapPath");
const CDmInternedName s_MapCable("CMapCable");
const CDmInternedName s_MapPathNode("CMapPathNode");
const CDmInternedName s_TrajectoryPath("CTrajectoryPath");
const CDmInternedName s_TrajectoryPathNode("CTrajectoryPathNode");
const CDmInternedName s_ConnectionData("DmeConnectionData");
const CDmInternedName s_ShadowMeshes[] = {CDmInternedName("CMapMeshBase"), CDmInternedName("CMapMesh"),
	CDmInternedName("CMapTileMesh"), CDmInternedName("CMapStaticOverlay")};

// Steps 32 and 33 both use this list and split the entities between them, so adding a class here
// moves it from one conversion to the other.
const char* const s_PropClasses[] = {"attached_prop_physics", "item_item_crate", "prop_physics",
	"prop_physics_override", "prop_physics_respawnable"};

// A mask may hold several bits. When flags are turned into keys, one matching bit is enough to set
// the key.
struct FlagKey_t
{
	int m_nMask;
	const char* m_pKey;
};
const FlagKey_t s_PhysboxFlags[] = {{0x240000, "cannotgravitygrab"}, {0x20000, "enablemotionongravitygrab"},
	{0x400000, "cannotgravitypunt"}, {0x80000, "enableuseoutput"}};
const FlagKey_t s_PropFlags[] = {{0x2000040, "enablemotionongravitygrab"}, {0x100, "enableuseoutput"},
	{0x200, "cannotgravitygrab"}, {0x40000, "disablemultiplegravitygrab"}, {0x100000, "gravitygrabignoremassandsize"}};
// Here the masks are written instead of tested, so the first row names the single bit 0x40. The
// two-bit mask of the prop table would set both bits.
const FlagKey_t s_NonPropFlags[] = {{0x40, "enablemotionongravitygrab"}, {0x100, "enableuseoutput"},
	{0x200, "cannotgravitygrab"}, {0x40000, "disablemultiplegravitygrab"}, {0x100000, "gravitygrabignoremassandsize"}};
const FlagKey_t s_ScriptedSequenceFlags[] = {{0x4, "repeatable"}, {0x8, "should_leave_corpse"},
	{0x10, "start_on_spawn"}, {0x20, "no_interrupts"}, {0x40, "can_override_npc_state"}, {0x80, "no_teleport_at_end"},
	{0x200, "high_priority"}, {0x800, "hide_debug_complaints"}, {0x1000, "continue_on_death"}};

// A missing key reads as 0.
int ReadFlags(const CDmElement* pKeys, const char* name)
{
	const char* text = GetKeyText(pKeys, name);
	return text ? Z_atoi(text) : 0;
}

void SetKeyInt(CDmElement* pKeys, const char* name, int value)
{
	char buf[64];
	SetKeyText(pKeys, name, Z_Int32ToString_Unsafe(value, buf));
}

// The attribute lets the compiler check the arguments, starting at the fourth parameter, against
// the format in the third. A mismatch with the value types read in step 29 then shows up at build
// time.
void SetKeyFormatted(CDmElement* pKeys, const char* name, const char* format, ...) PLINTH0_PRINTF(3, 4);
void SetKeyFormatted(CDmElement* pKeys, const char* name, const char* format, ...)
{
	// Z_vsnprintf is given the buffer size, so longer text is cut off instead of running past the
	// end.
	char buf[256];
	va_list args;
	va_start(args, format);
	Z_vsnprintf(buf, sizeof(buf), format, args);
	va_end(args);
	SetKeyText(pKeys, name, buf);
}

bool IsPropClass(const CDmElement* pKeys)
{
	for (const char* name : s_PropClasses)
		if (IsClass(pKeys, name))
			return true;
	return false;
}

// Gives null for a node of another type, for missing keys and for another class, so the flag steps
// need only one test.
CDmElement* EntityKeysOfClass(CDmElement* pElement, const char* className)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	return pKeys && IsClass(pKeys, className) ? pKeys : nullptr;
}

// Fills the list before the caller changes anything, so edits do not disturb the walk.
void CollectByType(CDmElement* pRoot, const CDmInternedName& type, CUtlVector<CDmElement*>& out)
{
	FindByTypeVisitor visitor(type.Get(), &out);
	VisitElementGraph(pRoot, visitor);
}

// The owner of the first "children" attribute that refers to the node from an element of the node's file.
CDmElement* FindPathParent(const CDmElement* pNode)
{
	static const CDmInternedName s_Children("children");
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pNode->GetHandle()); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
		CDmElement* pOwner = pAttr ? pAttr->GetOwner() : nullptr;
		// The file test skips a parent that refers to this node from another file.
		if (pOwner && pAttr->GetNameSymbol() == s_Children.Get() && pOwner->GetFileId() == pNode->GetFileId())
			return pOwner;
	}
	return nullptr;
}
} // namespace

// Turns the "backgroundMap" switch into a named usage type. Each old attribute is read before it
// is removed.
bool UpdateZmapV27_MapUsageType(CDmElement** ppRoot, bool)
{
	CDmElement* pRoot = ppRoot ? *ppRoot : nullptr;
	CUtlVector<CDmElement*> worlds;
	CollectByType(pRoot, s_MapWorld, worlds);
	bool bDisallow = false;
	for (CDmElement* pWorld : worlds)
	{
		const bool bBackground = pWorld->GetValue<bool>("backgroundMap", false);
		pWorld->RemoveAttribute("backgroundMap");
		pWorld->SetValue<CUtlSymbolLarge>("mapUsageType", g_pDataModel->GetSymbol(bBackground ? "background" : "standard"));
		// One world that disallows the override is enough. The result is gathered over all the
		// worlds and then applied to every tile grid found in the graph, not only to those below
		// that world.
		if (pWorld->FindAttribute("disallowOverride") && pWorld->GetValue<bool>("disallowOverride"))
			bDisallow = true;
		pWorld->RemoveAttribute("disallowOverride");
		pWorld->RemoveAttribute("baseMapToOverride");
	}
	if (bDisallow)
	{
		CUtlVector<CDmElement*> grids;
		CollectByType(pRoot, s_OrraTileGrid, grids);
		for (CDmElement* pGrid : grids)
			pGrid->SetValue<bool>("compileAsOverride", false);
	}
	return true;
}

// Stores the square root of a positive error and marks it as an override: 0.25 becomes 0.5. Zero,
// negative or missing values change nothing. The root would be taken again on a second run, so
// this must happen once.
bool UpdateZmapV28_PhysicsSimplification(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_MapMesh))
		return true;
	const float error = pElement->GetValue<float>("physicsSimplificationError", 0.0f);
	if (error > 0.0f)
	{
		pElement->SetValue<float>("physicsSimplificationError", std::sqrt(error));
		pElement->SetValue<bool>("physicsSimplificationOverride", true);
	}
	return true;
}

// Gives path, cable and node elements an entity class, and turns the two trajectory types into
// ordinary paths and nodes whose settings live in text keys. The type is tested once from the top,
// so a trajectory converted here does not also go through the plain path branch.
bool UpdateZmapV29_PathAndCableClasses(CDmElement* pElement)
{
	const bool bPath = IsElementType(pElement, s_MapPath);
	if (bPath || IsElementType(pElement, s_MapCable))
	{
		CDmElement* pKeys = GetOrCreateEntityProperties(pElement);
		// A class name that is already set is respected; only an empty or missing one gets the
		// default.
		if (pKeys && !KeyHasNonEmptyText(pKeys, "classname"))
			SetKeyText(pKeys, "classname", bPath ? "path_generic" : "cable_static");
	}
	else if (IsElementType(pElement, s_TrajectoryPath))
	{
		// The type changes even if no key element can be obtained. The settings are then not
		// copied, but the source attributes stay on the element.
		pElement->SetType("CMapPath");
		CDmElement* pKeys = GetOrCreateEntityProperties(pElement);
		if (!pKeys)
			return true;
		SetKeyText(pKeys, "classname", "path_trajectory");
		SetKeyText(pKeys, "model_path", pElement->GetValue<CUtlSymbolLarge>("modelPath").String());
		SetKeyFormatted(pKeys, "final_time", "%f", pElement->GetValue<float>("finalTime"));
		SetKeyFormatted(pKeys, "time_steps", "%i", pElement->GetValue<int>("numTimeSteps"));
		SetKeyFormatted(pKeys, "min_thrust", "%f", pElement->GetValue<float>("minThrust"));
		SetKeyFormatted(pKeys, "max_thrust", "%f", pElement->GetValue<float>("maxThrust"));
		SetKeyFormatted(pKeys, "specific_impulse", "%i", pElement->GetValue<int>("specificImpulse"));
		SetKeyFormatted(pKeys, "initial_mass", "%i", pElement->GetValue<int>("initialMass"));
		const Vector gravity = pElement->GetValue<Vector>("gravity");
		SetKeyFormatted(pKeys, "gravity", "%f %f %f", gravity.x, gravity.y, gravity.z);
	}
	else if (IsElementType(pElement, s_TrajectoryPathNode))
	{
		pElement->SetType("CMapPathNode");
		CDmElement* pKeys = GetOrCreateEntityProperties(pElement);
		if (!pKeys)
			return true;
		SetKeyText(pKeys, "classname", "path_node_trajectory");
		SetKeyFormatted(pKeys, "auto_time", "%i", pElement->GetValue<bool>("autoTime") ? 1 : 0);
		SetKeyFormatted(pKeys, "time", "%f", pElement->GetValue<float>("time"));
		SetKeyFormatted(pKeys, "position_tolerance", "%f", pElement->GetValue<float>("posTolerance"));
		SetKeyFormatted(pKeys, "constrain_velocity", "%i", pElement->GetValue<bool>("constrainVelocity") ? 1 : 0);
		SetKeyFormatted(pKeys, "velocity_tolerance", "%f", pElement->GetValue<float>("velTolerance"));
		const Vector velocity = pElement->GetValue<Vector>("velocity");
		SetKeyFormatted(pKeys, "velocity", "%f %f %f", velocity.x, velocity.y, velocity.z);
	}
	else if (IsElementType(pElement, s_MapPathNode))
	{
		// The parent decides the class of a plain node, so its class name is fetched before the
		// node's own keys are created.
		const CDmElement* pParent = FindPathParent(pElement);
		const char* parentClass = GetKeyText(GetEntityKeys(pParent), "classname");
		CDmElement* pKeys = GetOrCreateEntityProperties(pElement);
		if (!pKeys)
			return true;
		const Color tint = pElement->GetValue<Color>("tintColor", Color(0, 0, 0, 255));
		const float radius = pElement->GetValue<float>("radiusScale", 0.0f);
		const bool bPin = pElement->GetValue<bool>("pinEnabled", false);
		auto setTintAndRadius = [&]()
		{
			SetKeyFormatted(pKeys, "color_tint", "%i %i %i", tint.r(), tint.g(), tint.b());
			SetKeyFormatted(pKeys, "radius_scale", "%f", radius);
		};
		if (IsElementType(pParent, s_MapPath))
		{
			// An empty parent class counts as "path_generic", which is also the default given to
			// paths above. The node therefore gets the same class whether it or its path is
			// visited first. A parent of any class other than these two leaves the node's class
			// name alone.
			if (!parentClass || !*parentClass || Z_stricmp_fast(parentClass, "path_generic") == 0)
				SetKeyText(pKeys, "classname", "path_node_generic");
			else if (Z_stricmp_fast(parentClass, "path_particle_rope") == 0)
			{
				SetKeyText(pKeys, "classname", "path_node_particle_rope");
				setTintAndRadius();
				SetKeyFormatted(pKeys, "pin_enabled", "%i", bPin ? 1 : 0);
			}
		}
		else if (IsElementType(pParent, s_MapCable))
		{
			SetKeyText(pKeys, "classname", "path_node_cable");
			setTintAndRadius();
		}
	}
	return true;
}

// Brings the shadow switch to a single integer attribute, "disableShadows".
bool UpdateZmapV30_DisableShadows(CDmElement* pElement)
{
	bool bMesh = false;
	for (const CDmInternedName& type : s_ShadowMeshes)
		bMesh = bMesh || IsElementType(pElement, type);
	if (!bMesh)
		return true;
	// An integer "disableShadows2" takes precedence, and its value survives the rename. The
	// boolean below is then not examined.
	if (FindTypedAttribute(pElement, "disableShadows2", AT_INT))
	{
		pElement->RenameAttribute("disableShadows2", "disableShadows");
		return true;
	}
	if (const CDmAttribute* pOld = FindTypedAttribute(pElement, "disableShadows", AT_BOOL))
	{
		// The value is saved first, because the attribute has to be removed and created again to
		// change from bool to int. An attribute that is already an integer does not match the
		// typed lookup and is kept.
		const int value = pOld->GetValue<bool>() ? 1 : 0;
		pElement->RemoveAttribute("disableShadows");
		pElement->SetValue<int>("disableShadows", value);
	}
	return true;
}

// Moves four settings from flag bits to keys of their own. Keys are only ever set to "1"; a clear
// bit writes nothing.
bool UpdateZmapV31_PhysboxFlags(CDmElement* pElement)
{
	CDmElement* pKeys = EntityKeysOfClass(pElement, "func_physbox");
	if (!pKeys)
		return true;
	const int flags = ReadFlags(pKeys, "spawnflags");
	for (const FlagKey_t& row : s_PhysboxFlags)
		if (flags & row.m_nMask)
			SetKeyText(pKeys, row.m_pKey, "1");
	// The mask clears 0x6e0000, which is exactly the union of the bits in the table, so other
	// flags survive. An entity without the key reads as 0 and ends up with "spawnflags" set to
	// "0".
	SetKeyInt(pKeys, "spawnflags", static_cast<int>(static_cast<unsigned>(flags) & 0xff91ffffu));
	return true;
}

// Applies the same idea to physics props, but leaves entities without "spawnflags" untouched.
// Flags of 0x140 set "enablemotionongravitygrab" and "enableuseoutput" and leave 0.
bool UpdateZmapV32_PropPhysicsFlags(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || !IsPropClass(pKeys) || !GetKeyText(pKeys, "spawnflags"))
		return true;
	const int flags = ReadFlags(pKeys, "spawnflags");
	for (const FlagKey_t& row : s_PropFlags)
		if (flags & row.m_nMask)
			SetKeyText(pKeys, row.m_pKey, "1");
	// If both priority bits are set, the higher one wins and the key becomes "2". With neither bit
	// set, no key is written.
	if (flags & 0x1000000)
		SetKeyText(pKeys, "gravity_grab_priority", "2");
	else if (flags & 0x800000)
		SetKeyText(pKeys, "gravity_grab_priority", "0");
	// Clears the bits of the table and both priority bits, 0x3940340 together. A new table row
	// needs its bit cleared here as well, or the setting would be kept twice.
	SetKeyInt(pKeys, "spawnflags", static_cast<int>(static_cast<unsigned>(flags) & 0xfc6bfcbfu));
	return true;
}

// Works in the opposite direction for entities that are not props: keys are folded back into flag
// bits and then removed. The flags are kept unsigned while bits are added.
bool UpdateZmapV33_NonPropFlags(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || IsPropClass(pKeys) || !GetKeyText(pKeys, "spawnflags"))
		return true;
	unsigned flags = static_cast<unsigned>(ReadFlags(pKeys, "spawnflags"));
	for (const FlagKey_t& row : s_NonPropFlags)
	{
		// The presence of the key decides, not its text.
		if (!pKeys->FindAttribute(row.m_pKey))
			continue;
		pKeys->RemoveAttribute(row.m_pKey);
		flags |= static_cast<unsigned>(row.m_nMask);
	}
	// Priority 2 and 0 each have a bit. Any other number sets neither, and the key is removed all
	// the same.
	if (pKeys->FindAttribute("gravity_grab_priority"))
	{
		const int priority = ReadFlags(pKeys, "gravity_grab_priority");
		if (priority == 2)
			flags |= 0x1000000u;
		else if (priority == 0)
			flags |= 0x800000u;
		pKeys->RemoveAttribute("gravity_grab_priority");
	}
	SetKeyInt(pKeys, "spawnflags", static_cast<int>(flags));
	return true;
}

// Normalises the key to "0" or "1". Text that already has one of these forms is not rewritten, and
// a missing key is not added.
bool UpdateZmapV34_DisableInLowQuality(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	const char* text = GetKeyText(pKeys, "disableinlowquality");
	if (!text || std::strcmp(text, "0") == 0 || std::strcmp(text, "1") == 0)
		return true;
	// "true" has to be tested by name because it has no leading number to parse. "2" becomes "1",
	// while "false" becomes "0".
	const bool bOn = Z_stricmp_fast(text, "true") == 0 || Z_atoi(text) != 0;
	SetKeyText(pKeys, "disableinlowquality", bOn ? "1" : "0");
	return true;
}

// Flags of 0x24 set "repeatable" and "no_interrupts". The whole flag key is then removed, so bits
// without a table row are not carried over.
bool UpdateZmapV35_ScriptedSequenceFlags(CDmElement* pElement)
{
	CDmElement* pKeys = EntityKeysOfClass(pElement, "scripted_sequence");
	if (!pKeys)
		return true;
	// Only the low 16 bits are considered; the highest mask in the table is 0x1000.
	const int flags = ReadFlags(pKeys, "spawnflags") & 0xFFFF;
	for (const FlagKey_t& row : s_ScriptedSequenceFlags)
		if (flags & row.m_nMask)
			SetKeyText(pKeys, row.m_pKey, "1");
	pKeys->RemoveAttribute("spawnflags");
	return true;
}

// Replaces the move number by a name and, for the two walking modes, adds a gait. A 2 becomes
// "eMoveWithGait" with "eFast".
bool UpdateZmapV36_ScriptedSequenceMoveTo(CDmElement* pElement)
{
	CDmElement* pKeys = EntityKeysOfClass(pElement, "scripted_sequence");
	if (!pKeys)
		return true;
	struct MoveTo_t
	{
		int m_nValue;
		const char* m_pMoveTo;
		const char* m_pGait;
	};
	static const MoveTo_t s_MoveTo[] = {{0, "eWait", nullptr}, {1, "eMoveWithGait", "eSlow"},
		{2, "eMoveWithGait", "eFast"}, {4, "eTeleport", nullptr}, {5, "eWaitFacing", nullptr}};
	// A missing key reads as 0 and is therefore written as "eWait".
	const int value = ReadFlags(pKeys, "m_fMoveTo");
	// A number without a row, such as 3, leaves the key as it is.
	for (const MoveTo_t& row : s_MoveTo)
	{
		if (row.m_nValue != value)
			continue;
		SetKeyText(pKeys, "m_fMoveTo", row.m_pMoveTo);
		if (row.m_pGait)
			SetKeyText(pKeys, "move_to_gait", row.m_pGait);
		break;
	}
	return true;
}

// Works in two passes: worlds first, then the connections that refer to a renamed world by its old
// name.
bool UpdateZmapV38_PrefabRoot(CDmElement** ppRoot, bool)
{
	CDmElement* pRoot = ppRoot ? *ppRoot : nullptr;
	CUtlVector<CDmElement*> worlds;
	CollectByType(pRoot, s_MapWorld, worlds);
	bool bRenamed = false;
	for (CDmElement* pWorld : worlds)
	{
		CDmElement* pKeys = GetEntityKeys(pWorld);
		if (!pKeys)
			continue;
		const char* text = GetKeyText(pKeys, "prefab_has_runtime_entity_by_default");
		// A world without the setting gets "0" and keeps its name.
		if (!text)
		{
			SetKeyText(pKeys, "prefab_has_runtime_entity_by_default", "0");
			continue;
		}
		const char* name = GetKeyText(pKeys, "targetname");
		// The rename needs a nonzero setting and the name "worldspawn", so a world with a name of
		// its own is not affected.
		if (Z_StringToInt32(text, 1) != 0 && name && Z_stricmp_fast(name, "worldspawn") == 0)
		{
			SetKeyText(pKeys, "targetname", "prefab_root");
			bRenamed = true;
		}
	}
	// Connections are searched only after a rename, since otherwise "worldspawn" is still the
	// right target. The whole graph is covered, because a connection need not belong to the
	// renamed world.
	if (bRenamed)
	{
		CUtlVector<CDmElement*> connections;
		CollectByType(pRoot, s_ConnectionData, connections);
		for (CDmElement* pConnection : connections)
		{
			const char* target = GetKeyText(pConnection, "targetName");
			if (target && Z_stricmp_fast(target, "worldspawn") == 0)
				SetKeyText(pConnection, "targetName", "prefab_root");
		}
	}
	return true;
}

// Copies the node's own name attribute into its keys. It applies to nodes with the class that step
// 29 gives to children of a particle rope, so it has to run after that step. An empty name does
// not overwrite an existing "node_name".
bool UpdateZmapV39_RopeNodeNames(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapPathNode) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || !IsClass(pKeys, "path_node_particle_rope"))
		return true;
	const char* name = GetKeyText(pElement, "pathNodeName");
	if (name && *name)
		SetKeyText(pKeys, "node_name", name);
	return true;
}
