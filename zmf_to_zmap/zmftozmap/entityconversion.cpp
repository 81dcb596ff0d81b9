// The entity walk over the parsed old map: every "entity" block is rewritten in place (keys, units and file
// references of the new engine) before any node is made, its solids numbered and its target name recorded.
#include "entityconversion.h"

#include "entitylightangles.h"
#include "entityoverlaydecal.h"
#include "entitysprites.h"
#include "fogcontroller.h"
#include "keynumbers.h"
#include "lightconversion.h"
#include "propconversion.h"
#include "references.h"

#include <plinth0/keyvalues.h>
#include <cstring>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/solidboxes.h>
#include <zmftozmap/zmftozmap.h>

namespace
{
// Walks the key-values tree depth first and converts each "entity" block before its children, so
// the walk also sees whatever the conversion wrote. An entity first gets the steps common to all
// classes, then the lists of resource keys kept per class, and last the rule found for its class
// in a table of hashed names. Rules share one signature, and take the converter for its options
// and reference lists and the walk state for what runs on from entity to entity. Solids met
// directly under an entity give it a brush model number from the counter in that state.
constexpr EntityKeyRename_t ENTITY_KEY_RENAMES[] = {
	{"npc_dropship", "NPCTemplate", "NPCTemplate1"},
};

// Brush entities that are not numbered as brush models: they are merged into the world or become other nodes.
constexpr uint32 UNNUMBERED_BRUSH_CLASSES[] = {
	MakeStringToken("func_occluder").GetHashCode(),
	MakeStringToken("worldspawn").GetHashCode(),
	MakeStringToken("func_detail").GetHashCode(),
	MakeStringToken("func_areaportal").GetHashCode(),
	MakeStringToken("func_areaportalwindow").GetHashCode(),
	MakeStringToken("env_player_blocker").GetHashCode(),
};

// Tried on every entity whatever its class; keys that belong to particular classes come from the
// lists ConvertEntityBlock looks up later.
constexpr const char* ENTITY_MATERIAL_KEYS[] = {"material", "overlaymaterial", "ropematerial", "detailmaterial"};

// Names are compared by hash alone, so this run-time hash has to agree with the one
// MakeStringToken gives for the constants.
uint32 EntityToken(const char* text)
{
	return CUtlStringToken(text).GetHashCode();
}

// Sets the material of every side of the entity's solids; with onlyIfMaterial, only sides that have one of them.
void SetEntitySideMaterials(KeyValues* block, const char* material, const char* const* onlyIf, int onlyIfCount)
{
	for (KeyValues* solid = block->GetFirstTrueSubKey(); solid; solid = solid->GetNextTrueSubKey())
	{
		// Only direct children named "solid" count; other sub-blocks of the entity are passed
		// over.
		if (Z_stricmp_fast(solid->GetName(), "solid") != 0)
			continue;
		for (KeyValues* side = solid->GetFirstTrueSubKey(); side; side = side->GetNextTrueSubKey())
		{
			if (Z_stricmp_fast(side->GetName(), "side") != 0)
				continue;
			// An empty filter starts as a match and skips the loop, so onlyIf may be null when
			// onlyIfCount is 0.
			bool matches = onlyIfCount == 0;
			for (int i = 0; i < onlyIfCount && !matches; ++i)
				matches = Z_stricmp_fast(side->GetString("material"), onlyIf[i]) == 0;
			if (matches)
				side->SetString("material", material);
		}
	}
}

using EntityClassRule_t = void (*)(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool hidden);

// The one rule that makes use of the hidden flag, which is true for an entity beneath a "hidden"
// block.
void RuleLight(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool hidden)
{
	ConvertLightEntity(conv, block, state, hidden);
}

void RuleLightAnglesOnly(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertLightAngles(block);
}

void RuleLadder(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	// The comparison does not treat the two slashes as equal, so both spellings are listed. Sides
	// with another material keep it.
	static const char* const noDraw[] = {"TOOLS/TOOLSNODRAW", "TOOLS\\TOOLSNODRAW"};
	SetEntitySideMaterials(block, "TOOLS/TOOLSINVISIBLE", noDraw, 2);
}

void RuleNoWards(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	// No filter: every side of the entity's solids gets this material.
	SetEntitySideMaterials(block, "tools/tools_no_wards", nullptr, 0);
}

void RuleSunGlow(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertSunGlow(block);
}

void RuleTonemapController(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	// Only bit 1 has a successor key. The flags are deleted in either case, so a value of 3 leaves
	// "master" 1 and the other bit is dropped.
	if (block->GetInt("spawnflags", 0) & 1)
		block->SetInt("master", 1);
	block->FindAndDeleteSubKey("spawnflags");
}

// The rule runs before the entity's children are walked, so a solid added here is still visited.
// It gets no brush model number, because the class is in UNNUMBERED_BRUSH_CLASSES.
void RulePlayerBlocker(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	AddBoxSolidFromMinsMaxs(block);
}

void RuleLogicRelay(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	// Read before the key is deleted below. A value of 3 sets both keys and 2 only
	// "FastRetrigger"; a clear bit writes nothing rather than a 0.
	const int flags = block->GetInt("spawnflags", 0);
	if (flags & 1)
		block->SetInt("TriggerOnce", 1);
	if (flags & 2)
		block->SetInt("FastRetrigger", 1);
	block->FindAndDeleteSubKey("spawnflags");
}

void RuleStaticProp(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertStaticProp(conv, block);
}

void RulePhysicsProp(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertPhysicsProp(conv, block);
}

void RuleInstance(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool)
{
	// The walk state goes along by reference, so anything counted in there carries on in the rest
	// of the walk.
	conv.ConvertInstance(block, state);
}

void RuleParticleSystem(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertParticleSystemKeys(block);
}

void RuleCubemap(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	if (!IsImportModBrix())
		return;
	// From here on the block has a new class. The rule was chosen by the old name, but the
	// numbering of solids reads this one.
	block->SetString("classname", "env_combined_light_probe_volume");
	// A negative radius would print as "--5"; a box cannot be smaller than a point. A damaged radius beyond an int's
	// range gives the largest box rather than an undefined cast.
	int radius = SaturateToInt32(block->GetFloat("influenceradius", 512.0f));
	if (radius < 0)
		radius = 0;
	char text[64];
	// The minus signs are part of the format, hence the clamp to 0 above. A radius of 256 gives
	// "-256 -256 -256" here and "256 256 256" below. The largest int needs 35 characters and the
	// terminator, which fits in the buffer.
	Z_snprintf(text, sizeof(text), "-%d -%d -%d", radius, radius, radius);
	block->SetString("box_mins", text);
	Z_snprintf(text, sizeof(text), "%d %d %d", radius, radius, radius);
	block->SetString("box_maxs", text);
}

void RuleFuncBrush(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	if (IsImportModBrix())
		block->SetInt("lightmapstatic", 1);
}

void RuleSmokeVolume(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	SetOriginFromSolidCenter(block);
}

void RuleSoundscape(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	if (!IsImportModBrix())
		return;
	block->SetString("enablesoundevent", "1");
	// Copied out first, so that adding a key to the same block does not depend on the pointer
	// GetString returned.
	const CUtlString soundscape(block->GetString("soundscape"));
	block->SetString("soundevent", soundscape.Get());
}

void RuleMoveRope(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	if (conv.m_bCreatePathParticleRopes)
		conv.StartRopeChain(block);
}

void RuleKeyframeRope(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	// Queued in walk order instead of being converted here. The list refers to blocks of the tree,
	// so the tree has to outlive its use.
	if (conv.m_bCreatePathParticleRopes)
		conv.m_PendingKeyframeRopes.AddToTail(block);
}

void RuleOverlay(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	// With static overlays wanted, the block is left as an overlay at this point.
	if (!conv.m_bCreateStaticOverlays)
		ConvertOverlayToDecal(block);
}

void RuleInfoDecal(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	// Only a plain value is looked up in the list, not a "texture" key with sub-keys. For a listed
	// name the suffix has to be added before the reference is converted below: "decals/stain"
	// becomes "decals/stain_infodecal" and only then a material reference. Unlisted names are
	// converted as they are.
	if (KeyValues* texture = block->FindKey("texture");
		texture && !texture->GetFirstSubKey() &&
		IsListedInEntries(texture->GetString(),
			conv.GetMapImportList("import_scripts/quarn1import_map_infodecalmateriallist.txt")))
	{
		CUtlString value(texture->GetString());
		value.Append("_infodecal");
		texture->SetString(nullptr, value.Get());
	}
	conv.ConvertResourceKey(block, "texture", "zmat");
}

// Has the same effect as having no row in the table: the common steps of ConvertEntityBlock still
// apply.
void RuleNothing(CZMFtoZMAP&, KeyValues*, ZmfEntityWalkState_t&, bool) {}

void RuleOrraBuilding(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertParticleReference(block, "ambientfx");
	ConvertParticleReference(block, "destroyfx");
	conv.ConvertModelReference(block, "destruction_lvl1");
	conv.ConvertModelReference(block, "destruction_lvl2");
}

void RuleColorCorrection(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	conv.HandleColorCorrectionEntity(block);
}

void RuleFogController(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertFogController(block);
}

void RuleSprite(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertSprite(block);
}

void RuleWorldText(CZMFtoZMAP&, KeyValues* block, ZmfEntityWalkState_t&, bool)
{
	ConvertWorldText(block);
}

struct EntityClassDispatch_t
{
	// Only the hash is kept, not the name, so two class names with equal hashes would both get the
	// rule of the earlier row.
	uint32 m_nToken;
	EntityClassRule_t m_pRule;
};

// Hashes the name at compile time, which lets the table be constexpr.
#define ENTITY_CLASS_RULE(name, rule) {MakeStringToken(name).GetHashCode(), rule}

// The rows need no sorting, as the search is linear and the first match wins. Two rows give the
// hash directly instead of a name. A new class needs a row here only if the common steps are not
// enough for it.
constexpr EntityClassDispatch_t ENTITY_CLASS_DISPATCH[] = {
	ENTITY_CLASS_RULE("light_directional", RuleLight),
	ENTITY_CLASS_RULE("func_ladder", RuleLadder),
	ENTITY_CLASS_RULE("env_sun", RuleSunGlow),
	ENTITY_CLASS_RULE("env_tonemap_controller", RuleTonemapController),
	{0xF9A870F5u, RuleTonemapController},
	{0xFB91D76Cu, RuleTonemapController},
	ENTITY_CLASS_RULE("light", RuleLight),
	ENTITY_CLASS_RULE("env_player_blocker", RulePlayerBlocker),
	ENTITY_CLASS_RULE("light_dynamic", RuleLightAnglesOnly),
	ENTITY_CLASS_RULE("light_environment", RuleLight),
	ENTITY_CLASS_RULE("light_spot", RuleLight),
	ENTITY_CLASS_RULE("logic_relay", RuleLogicRelay),
	ENTITY_CLASS_RULE("prop_static", RuleStaticProp),
	ENTITY_CLASS_RULE("func_instance", RuleInstance),
	ENTITY_CLASS_RULE("info_particle_system", RuleParticleSystem),
	ENTITY_CLASS_RULE("orra_world_particle_system", RuleParticleSystem),
	ENTITY_CLASS_RULE("env_global_light", RuleLight),
	ENTITY_CLASS_RULE("ent_orra_lightinfo", RuleLight),
	ENTITY_CLASS_RULE("trigger_no_wards", RuleNoWards),
	ENTITY_CLASS_RULE("env_cubemap", RuleCubemap),
	ENTITY_CLASS_RULE("func_brush", RuleFuncBrush),
	ENTITY_CLASS_RULE("func_smokevolume", RuleSmokeVolume),
	ENTITY_CLASS_RULE("env_soundscape", RuleSoundscape),
	ENTITY_CLASS_RULE("prop_physics", RulePhysicsProp),
	ENTITY_CLASS_RULE("physics_prop", RulePhysicsProp),
	ENTITY_CLASS_RULE("prop_physics_override", RulePhysicsProp),
	ENTITY_CLASS_RULE("prop_physics_multiplayer", RulePhysicsProp),
	ENTITY_CLASS_RULE("prop_physics_clientside", RulePhysicsProp),
	ENTITY_CLASS_RULE("move_rope", RuleMoveRope),
	ENTITY_CLASS_RULE("keyframe_rope", RuleKeyframeRope),
	ENTITY_CLASS_RULE("info_overlay", RuleOverlay),
	ENTITY_CLASS_RULE("infodecal", RuleInfoDecal),
	ENTITY_CLASS_RULE("sky_camera", RuleNothing),
	ENTITY_CLASS_RULE("npc_orra_building", RuleOrraBuilding),
	ENTITY_CLASS_RULE("npc_orra_tower", RuleOrraBuilding),
	ENTITY_CLASS_RULE("npc_orra_fort", RuleOrraBuilding),
	ENTITY_CLASS_RULE("npc_orra_barracks", RuleOrraBuilding),
	ENTITY_CLASS_RULE("ent_orra_halloffame", RuleOrraBuilding),
	ENTITY_CLASS_RULE("ent_orra_shop", RuleOrraBuilding),
	ENTITY_CLASS_RULE("ent_orra_fountain", RuleOrraBuilding),
	ENTITY_CLASS_RULE("npc_orra_holdout_tower_lightfast", RuleOrraBuilding),
	ENTITY_CLASS_RULE("npc_orra_holdout_tower_heavyslow", RuleOrraBuilding),
	ENTITY_CLASS_RULE("npc_orra_holdout_tower_reducespeed", RuleOrraBuilding),
	ENTITY_CLASS_RULE("color_correction", RuleColorCorrection),
	ENTITY_CLASS_RULE("env_fog_controller", RuleFogController),
	ENTITY_CLASS_RULE("env_sprite", RuleSprite),
	ENTITY_CLASS_RULE("point_worldtext", RuleWorldText),
};

#undef ENTITY_CLASS_RULE

// Null means that the class has no rule of its own, which is no error.
EntityClassRule_t FindEntityClassRule(uint32 token)
{
	for (const EntityClassDispatch_t& entry : ENTITY_CLASS_DISPATCH)
	{
		if (entry.m_nToken == token)
			return entry.m_pRule;
	}
	return nullptr;
}
} // namespace

void RenameEntityKey(KeyValues* block, const char* oldKey, const char* newKey)
{
	if (!block)
		return;
	// The block itself is excluded, so that a lookup that yields it cannot rename the whole
	// entity.
	if (KeyValues* oldValue = block->FindKey(oldKey); oldValue && oldValue != block)
	{
		// Renaming in place keeps the value and the key's position: "NPCTemplate" "scout" becomes
		// "NPCTemplate1" "scout".
		if (!block->FindKey(newKey))
			oldValue->SetName(newKey);
		else
			Log_Warning(LOG_ZMFTOZMAP,
				"Warning: Didn't rename entity key '%s' to '%s' because the new key was already present (class "
				"'%s')\n",
				oldKey, newKey, block->GetString("classname"));
	}
	// Each sub-block is checked for the new key separately, so a clash in one does not stop the
	// rename in another.
	for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
		RenameEntityKey(sub, oldKey, newKey);
}

void ApplyKeyRenameTable(KeyValues* block, const EntityKeyRename_t* table, int count)
{
	if (!block || !table)
		return;
	// Rows apply in order, each to the result of those before it: a row A to B followed by a row B
	// to C would turn A into C.
	for (int i = 0; i < count; ++i)
	{
		const EntityKeyRename_t& row = table[i];
		if (!row.m_pszClassName || Z_stricmp_fast(row.m_pszClassName, block->GetString("classname")) == 0)
			RenameEntityKey(block, row.m_pszOldKey, row.m_pszNewKey);
	}
}

// The table is static and not the caller's to free; count may be null if the size is not wanted.
const EntityKeyRename_t* GetEntityKeyRenameTable(int* count)
{
	if (count)
		*count = int(sizeof(ENTITY_KEY_RENAMES) / sizeof(ENTITY_KEY_RENAMES[0]));
	return ENTITY_KEY_RENAMES;
}

// The leading :: is needed, because the plain name would find this member and not the free
// function. The wrapper hands over the converter's own material list and index, so callers name
// just the key and the extension.
void CZMFtoZMAP::ConvertResourceKey(KeyValues* block, const char* key, const char* newExtension)
{
	::ConvertResourceKey(block, key, newExtension, m_ReferencedMaterials, &m_ReferencedMaterialIndex);
}

void CZMFtoZMAP::ConvertModelReference(KeyValues* block, const char* key)
{
	::ConvertModelReference(block, key, m_ReferencedModels, &m_ReferencedModelIndex);
}

// parentEntity is set only while visiting direct children of an entity block, up to its first
// solid. Solids of the world therefore arrive with null and stay unnumbered.
void CZMFtoZMAP::ConvertEntityTree(KeyValues* block, KeyValues* parentEntity, ZmfEntityWalkState_t& state,
	bool hidden)
{
	if (!block)
		return;
	const uint32 token = EntityToken(block->GetName());
	// Once set by a "hidden" block, the flag is passed down to everything beneath it, at any
	// depth.
	bool subHidden = hidden;
	KeyValues* subParent = nullptr;
	if (token == MakeStringToken("entity").GetHashCode())
	{
		// Has to come before the children are walked: the numbering of solids reads the class name
		// and index key this call leaves in the block.
		ConvertEntityBlock(block, state, hidden);
		subParent = block;
	}
	else if (token == MakeStringToken("world").GetHashCode())
		ConvertWorld(block, m_bReferencedMap, m_bIs3DSkyboxMap);
	else if (token == MakeStringToken("solid").GetHashCode())
	{
		// Each brush entity is numbered once, at its first solid, in the order the walk meets them.
		if (parentEntity && parentEntity->GetInt("quarn1_brushmodel_index", -1) == -1)
		{
			// Looked up only while the index is absent or -1, so an index already set is kept.
			// With the counter at 0, a func_brush of three solids gets 0 and the next numbered
			// entity 1; a func_detail between them uses up no number.
			const uint32 classToken = EntityToken(parentEntity->GetString("classname"));
			bool numbered = true;
			for (uint32 excluded : UNNUMBERED_BRUSH_CLASSES)
				numbered = numbered && classToken != excluded;
			if (numbered)
				parentEntity->SetInt("quarn1_brushmodel_index", state.m_nBrushModelCount++);
		}
	}
	else if (token == MakeStringToken("hidden").GetHashCode())
		subHidden = true;

	for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
	{
		ConvertEntityTree(sub, subParent, state, subHidden);
		// The entity's first solid settled its number (or that it takes none): its later solids need not look again,
		// and looking would search the entity's keys past all its solids once per solid.
		if (subParent && EntityToken(sub->GetName()) == MakeStringToken("solid").GetHashCode())
			subParent = nullptr;
	}
}

void CZMFtoZMAP::ConvertEntityBlock(KeyValues* block, ZmfEntityWalkState_t& state, bool hidden)
{
	// The class name is kept aside: rules below may rename or replace the key.
	const CUtlString className(block->GetString("classname"));
	// Taken from the original name, so the rule at the end is picked by the old class whatever the
	// steps between do to the block.
	const uint32 classToken = EntityToken(className.Get());

	if (block->FindKey("targetname"))
		RegisterEntityName(block, nullptr, ENTITY_NAME_FIXUP_NONE);

	// A sprite's "model" names its material, which the sprite rule reads.
	if (classToken != MakeStringToken("env_sprite").GetHashCode())
		ConvertModelReference(block, "model");
	for (const char* key : ENTITY_MATERIAL_KEYS)
		ConvertResourceKey(block, key, "zmat");

	// The new value is the number 0, in place of the descriptive text.
	if (Z_stricmp_fast(block->GetString("Negated"), "Allow entities that match criteria") == 0)
		block->SetString("Negated", "0");

	ConvertSoundReferences(block);
	int renameCount = 0;
	const EntityKeyRename_t* renames = GetEntityKeyRenameTable(&renameCount);
	// Comes before the lookups by class below, so that those find keys under their new names.
	ApplyKeyRenameTable(block, renames, renameCount);

	// Find returns null for a class without such keys. The entry points into the list, which must
	// not grow while the loop runs.
	if (const ZmfClassKeyEntry_t* entry = m_ModelKeyIndex.Find(m_ModelKeys, className.Get()))
	{
		for (const CUtlString& key : entry->m_KeyNames)
			ConvertModelReference(block, key.Get());
	}
	if (const ZmfClassKeyEntry_t* entry = m_MaterialKeyIndex.Find(m_MaterialKeys, className.Get()))
	{
		for (const CUtlString& key : entry->m_KeyNames)
			ConvertResourceKey(block, key.Get(), "zmat");
	}
	// Texture keys take the extension "ztex", unlike the material keys above.
	if (const ZmfClassKeyEntry_t* entry = m_TextureKeyIndex.Find(m_TextureKeys, className.Get()))
	{
		for (const CUtlString& key : entry->m_KeyNames)
			ConvertResourceKey(block, key.Get(), "ztex");
	}
	if (const ZmfClassKeyEntry_t* entry = m_ParticleKeyIndex.Find(m_ParticleKeys, className.Get()))
	{
		for (const CUtlString& key : entry->m_KeyNames)
			ConvertParticleReference(block, key.Get());
	}

	// Comes last, so a rule sees renamed keys and references already converted, and its own
	// changes are not processed again by the steps above.
	if (EntityClassRule_t rule = FindEntityClassRule(classToken))
		rule(*this, block, state, hidden);
}
