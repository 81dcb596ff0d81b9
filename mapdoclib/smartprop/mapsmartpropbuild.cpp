// Entity tables, model build records and material overrides of smart-prop parts.
#include <mapdoclib/smartprop/mapsmartpropbuild.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <gamedata/kv3gamedatatransfer.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapbuildrecords.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mathlib/quaternion.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartproppartset.h>

#include <cstdlib>
#include <cstring>

// Turns a placed smart-prop part into what the map build takes: an entity key table or a model
// build record. The part's game class decides between them: a known class that is no static prop
// gets an entity table, while a static prop or an unknown class is refused there and has the
// static-prop keys written into its record instead. Keys authored on the part are read through
// this lookup, which gives null when the keys are no table or lack the name. Material overrides
// are added to a record separately, from the draw calls of the part's model.
const KeyValues3* FindSmartPropPartKey(const SmartPropPart_t& part, const char* name)
{
	return part.m_Keys.IsTable() ? const_cast<KeyValues3&>(part.m_Keys).FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
}

namespace
{
bool PartKeyBool(const SmartPropPart_t& part, const char* name, bool defaultValue)
{
	const KeyValues3* value = FindSmartPropPartKey(part, name);
	// The default covers a missing key and is also handed to GetBool for a key that is there.
	return value ? value->GetBool(defaultValue) : defaultValue;
}

float PartKeyFloat(const SmartPropPart_t& part, const char* name, float defaultValue)
{
	const KeyValues3* value = FindSmartPropPartKey(part, name);
	// Here the default serves a missing key only; a present one is always cast.
	return value ? float(value->CastToFloat64()) : defaultValue;
}

// Finds or creates, so writing a name twice replaces the value instead of adding a second member.
KeyValues3* Member(KeyValues3& table, const char* name)
{
	return table.FindOrCreateMember(KV3MemberName_t(name));
}

// values must point to at least three floats.
void SetVectorMember(KeyValues3& table, const char* name, const float* values, KV3SubType_t subType)
{
	Member(table, name)->SetFloatArray(3, values, subType);
}

// The OR of the class's spawnflags choices whose text is one of the part's flag names.
uint32 ComputeSpawnFlags(const CGameDataClass* gameClass, const SmartPropPart_t& part)
{
	const KeyValues3& names = part.GetEntitySpawnFlags();
	const CGameDataVariable* variable = gameClass->FindVariable("spawnflags");
	const CGameDataItemSet* items = variable ? variable->GetItemSet() : nullptr;
	// A class without spawnflags choices, or a part without a list of names, has no flags.
	if (!items || !names.IsArray())
		return 0;
	KeyValues3& list = const_cast<KeyValues3&>(names);
	uint32 flags = 0;
	for (const CGameDataItem& item : items->m_Items)
	{
		const char* text = item.m_FriendlyName.Get() ? item.m_FriendlyName.Get() : "";
		for (int i = 0; i < list.GetArrayElementCount(); ++i)
		{
			const KeyValues3* name = list.GetArrayElement(i);
			const char* nameText = name && name->IsString() ? name->GetString() : nullptr;
			// Entries that are not strings are passed over, not treated as an error.
			if (!nameText || Z_stricmp_fast(nameText, text) != 0)
				continue;
			// A choice without a numeric flag has its value text parsed. Base 0 takes the notation
			// from the prefix: "16" and "0x10" both give 16, while "010" is octal and gives 8.
			flags |= item.m_nFlagValue ? uint32(item.m_nFlagValue) : uint32(strtoul(item.m_Value.Get(), nullptr, 0));
			// One match settles this choice; a name listed twice changes nothing.
			break;
		}
	}
	return flags;
}

// Copies at most MODEL_BUILD_NAME_LENGTH - 1 characters and always ends the text, so a longer name
// is cut: a length of 4 would keep "abc" of "abcdef". Null gives an empty name. Bytes behind the
// terminator keep their old content.
void CopyCut(char (&out)[MODEL_BUILD_NAME_LENGTH], const char* text)
{
	const size_t length = text ? strnlen(text, MODEL_BUILD_NAME_LENGTH - 1) : 0;
	if (length)
		memcpy(out, text, length);
	out[length] = 0;
}

// The static-prop keys in the record's key table, in their written order.
void WriteStaticPropKeys(const SmartPropPart_t& part, const SmartPropBuildSettings_t& settings, KeyValues3& keys)
{
	char colour[48];
	snprintf(colour, sizeof(colour), "%i %i %i", part.m_TintColor.r(), part.m_TintColor.g(), part.m_TintColor.b());
	Member(keys, "rendercolor")->SetString(colour);
	// Multiplied before dividing, as these are integers: 128 * 128 / 255 gives 64, whereas 128 /
	// 255 first would give 0.
	Member(keys, "renderamt")->SetInt(part.m_TintColor.a() * settings.m_nAlpha / 255);
	// Without a cull distance both keys stay out. A negative fade start is written unchanged,
	// still relative.
	if (settings.m_flCullDistance > 0.0f)
	{
		Member(keys, "fademindist")->SetFloat(settings.m_flFadeStartDistance);
		Member(keys, "fademaxdist")->SetFloat(settings.m_flCullDistance);
	}
	Member(keys, "lightingorigin")->SetString(settings.m_LightingOriginName.Get() ? settings.m_LightingOriginName.Get() : "");
	// A part that casts no shadows overrides the node's setting with 1.
	Member(keys, "disableshadows")->SetInt(part.GetCastShadows() ? settings.m_nDisableShadows : 1);
	Member(keys, "bakelighting")->SetInt(settings.m_nBakedLightingMode);
	Member(keys, "lightmapscalebias")->SetInt(settings.m_nLightmapScaleBias);
	Member(keys, "bakelightdoublesided")->SetBool(settings.m_bBakeLightingDoubleSided);
	Member(keys, "emissive")->SetBool(settings.m_bEmissiveLightingEnabled);
	Member(keys, "emissive_lighting_boost")->SetFloat(settings.m_flEmissiveLightingBoost);
	// Minus one, the default choice, writes no key.
	if (settings.m_nCollisionMode >= 0)
		Member(keys, "solid")->SetInt(settings.m_nCollisionMode);
	const char* surface = part.GetSurfacePropertyOverride();
	if (surface && *surface)
		Member(keys, "surface_property_override")->SetString(surface);
	Member(keys, "visoccluder")->SetBool(settings.m_bIsVisOccluder);
	Member(keys, "rendertocubemaps")->SetBool(settings.m_bRenderToCubeMaps);
	Member(keys, "disableinlowquality")->SetBool(settings.m_bDisabledInLowQuality);
	Member(keys, "baketoworld")->SetBool(settings.m_bBakeToWorld);
	Member(keys, "disablemerging")->SetBool(settings.m_bDisableMerging);
	Member(keys, "renderwithdynamic")->SetBool(settings.m_bRenderWithDynamic);
	Member(keys, "lodlevel")->SetInt(part.GetLodLevel());
	// The detail settings come from the part's own keys and are stored under other names; a part
	// without them gets false and 0.
	Member(keys, "clutterinstance")->SetBool(PartKeyBool(part, "detailObject", false));
	Member(keys, "clutterFadeStartSize")->SetFloat(PartKeyFloat(part, "detailFadeStartSize", 0.0f));
	Member(keys, "clutterFadeEndSize")->SetFloat(PartKeyFloat(part, "detailFadeEndSize", 0.0f));
	Member(keys, "disableDynamicDeformable")->SetBool(PartKeyBool(part, "disableDynamicDeformable", false));
}
} // namespace

void ModelBuildRecord_t::SetClassName(const char* name)
{
	CopyCut(m_szClassName, name);
}

void ModelBuildRecord_t::SetModelName(const char* name)
{
	CopyCut(m_szModelName, name);
}

// Null without game data or for an unknown class, which the two callers below read differently: no
// entity table, but static-prop keys in the record.
const CGameDataClass* FindSmartPropPartClass(const GameData* gameData, const SmartPropPart_t& part)
{
	return gameData ? gameData->FindClass(part.GetEntityClassName()) : nullptr;
}

// Needs both a non-empty resource name and the model type; a name of another type does not count.
bool IsSmartPropModelPart(const SmartPropPart_t& part)
{
	const CResourceNameTyped& name = part.GetResourceName();
	return name.GetName() && *name.GetName() && name.IsOfType(SmartPropModelTypeCode());
}

// Appends one element to outArray and returns true, or returns false with outArray untouched. The
// part's authored keys are copied first and the placement written over them, so an authored
// origin, angles, scales or spawnflags never survives.
bool AppendSmartPropPartEntityTable(const GameData* gameData, const SmartPropPart_t& part,
	const SmartPropPlacedPart_t& placed, const SmartPropBuildSettings_t& settings, const char* parentName,
	const CMapNode* idNode, KeyValues3& outArray)
{
	if (!part.HasEntityKeys())
		return false;
	const CGameDataClass* gameClass = FindSmartPropPartClass(gameData, part);
	if (!gameClass || gameClass->IsStaticProp())
		return false;

	// Done only after the refusals above; anything else outArray held is replaced by an empty
	// array.
	if (!outArray.IsArray())
		outArray.SetToEmptyArray();
	KeyValues3* element = outArray.ArrayAddToTail();
	element->SetToEmptyTable();
	KeyValues3& values = *Member(*element, "values");
	values.CopyFrom(part.GetEntityKeys());
	if (!values.IsTable())
		values.SetToEmptyTable();

	// Model, tint and skin are written only where the class declares such a variable.
	if (IsSmartPropModelPart(part) && gameClass->FindVariable("model"))
		Member(values, "model")->SetString(part.GetResourceName().GetName(), KV3_SUBTYPE_STRING);
	if (gameClass->FindVariable("rendercolor"))
		Member(values, "rendercolor")->SetColor(part.m_TintColor);
	const char* group = part.GetMaterialGroup();
	if (group && *group && gameClass->FindVariable("skin"))
		Member(values, "skin")->SetString(group);
	// A node setting of 0 writes nothing, so an authored disableShadows key stays as it is.
	if (!part.GetCastShadows())
		Member(values, "disableShadows")->SetInt(1, KV3_SUBTYPE_INT32);
	else if (settings.m_nDisableShadows != 0)
		Member(values, "disableShadows")->SetInt(settings.m_nDisableShadows, KV3_SUBTYPE_INT32);

	const Vector& origin = placed.m_Transform.m_vPosition;
	const float originValues[3] = {origin.x, origin.y, origin.z};
	SetVectorMember(values, "origin", originValues, KV3_SUBTYPE_VECTOR);
	const QAngle angles = QuaternionToAngles(placed.m_Transform.m_orientation);
	const float angleValues[3] = {angles.x, angles.y, angles.z};
	SetVectorMember(values, "angles", angleValues, KV3_SUBTYPE_QANGLE);
	const float scaleValues[3] = {placed.m_vScale.x, placed.m_vScale.y, placed.m_vScale.z};
	SetVectorMember(values, "scales", scaleValues, KV3_SUBTYPE_VECTOR);
	Member(values, "spawnflags")->SetUInt64(ComputeSpawnFlags(gameClass, part), KV3_SUBTYPE_UINT32);

	// The given parent is a fallback: it needs a class whose parentname is a target destination,
	// and a parentname authored on the part wins.
	const CGameDataVariable* parentVariable = gameClass->FindVariable("parentname");
	if (parentName && *parentName && parentVariable && parentVariable->GetType() == GDVT_TARGET_DESTINATION &&
		!values.FindMemberNoHint(KV3MemberName_t("parentname")))
		Member(values, "parentname")->SetString(parentName);
	if (idNode)
		SetDravikUniqueIdMember(&values, idNode);
	// Comes last, when the table already holds the part's keys and the placement.
	ImprintGameDataDefaults(values, gameClass, true);
	return true;
}

// Fills the record in place without clearing it first. m_bHasDeformation is only ever set here, so
// a record should come in fresh.
void FillSmartPropModelBuildRecord(const GameData* gameData, const SmartPropPart_t& part,
	const SmartPropPlacedPart_t& placed, const SmartPropBuildSettings_t& settings, ModelBuildRecord_t& record)
{
	const char* className = part.GetEntityClassName();
	record.SetClassName(className);
	record.SetModelName(part.GetResourceName().GetName());
	const CGameDataClass* gameClass = FindSmartPropPartClass(gameData, part);
	// The exact opposite of the class test in AppendSmartPropPartEntityTable, so a part's settings
	// end up in one form or the other.
	const bool staticPropKeys = !gameClass || gameClass->IsStaticProp();

	record.m_vOrigin = placed.m_Transform.m_vPosition;
	record.m_Angles = QuaternionToAngles(placed.m_Transform.m_orientation);
	record.m_vScales = placed.m_vScale;
	// The full name goes here, while the record's fixed-length model name may have been cut.
	Member(record.m_Keys, "model")->SetString(part.GetResourceName().GetName());
	if (part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL && placed.m_pDeformer)
	{
		// Copied, so the record does not hold on to the placed part's deformer pointer.
		record.m_Deformation = *placed.m_pDeformer;
		record.m_bHasDeformation = true;
	}
	if (staticPropKeys)
		WriteStaticPropKeys(part, settings, record.m_Keys);
}

void CSmartPropResourceModel::CollectMaterialOverrides(const SmartPropPart_t& part, ModelBuildRecord_t* record) const
{
	const CModelAccess* model = GetModelData();
	if (!model || !record)
		return;
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		const CRenderMesh* mesh = model->GetEntry(i);
		// Skipped meshes still count in i, so m_nMeshIndex refers to the model's whole mesh list.
		if (mesh->m_nEnabled != 1)
			continue;
		for (int32 j = 0; j < mesh->GetDrawCallCount(); ++j)
		{
			const char* material = GetResourceHandleName(mesh->GetDrawCall(j)->m_hMaterial);
			const CUtlString drawn = RemapMaterial(part, material);
			Vector tint(1.0f, 1.0f, 1.0f);
			// White is set again because a failed lookup may have written to tint.
			if (!GetMaterialTint(part, drawn.Get(), tint))
				tint = Vector(1.0f, 1.0f, 1.0f);
			// An empty remap result means the material stays.
			const bool replaced = !drawn.IsEmpty() && strcmp(drawn.Get(), material) != 0;
			// Draw calls that keep their material and are tinted white need no entry.
			if (!replaced && tint == Vector(1.0f, 1.0f, 1.0f))
				continue;
			ModelBuildMaterialOverride_t& entry = record->m_MaterialOverrides[record->m_MaterialOverrides.AddToTail()];
			entry.m_nMeshIndex = i;
			entry.m_nDrawCall = j;
			// An empty name marks an entry that changes the tint alone.
			entry.m_MaterialName = replaced ? drawn.Get() : "";
			entry.m_vTint = tint;
		}
	}
}

// The nearest entity above the node decides: its target name if its class is a solid class,
// otherwise an empty string, without looking further up. Never null for a missing parent, and the
// empty result counts as "no parent" in AppendSmartPropPartEntityTable.
const char* FindSmartPropParentName(const CMapNode* node)
{
	for (const CMapNode* above = node ? node->GetParent() : nullptr; above; above = above->GetParent())
	{
		// Tested before the cast, so the world ends the walk whether or not it is an entity
		// itself.
		if (above->IsKindOfMapClass("CMapWorld"))
			return "";
		const CMapEntity* entity = dynamic_cast<const CMapEntity*>(above);
		// Ancestors that are no entities are passed through.
		if (!entity)
			continue;
		const CGameDataClass* gameClass = entity->GetClass();
		return gameClass && gameClass->GetClassType() == GDCT_SOLIDCLASS ? entity->GetTargetName() : "";
	}
	return "";
}
