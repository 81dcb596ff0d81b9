// The model helper following the entity's keys (appearance, render and bake settings), drawing its model, and its
// ray-trace and asset answers.
#include <mapdoclib/entities/modelhelper.h>

#include "modelhelperinternal.h"

#include <mapdoclib/entities/baseentitystandins.h>

#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/entities/parsekeyhelper.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <raytrace/raytrace.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlstringtoken.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
// Render attribute tokens of the texture-based animation.
constexpr uint32 kPositionKeysAttribute = 0xae96e881u;
// Render reads these three together: the two textures and the size vector are set only while a
// position texture is held.
constexpr uint32 kRotationKeysAttribute = 0x4c1d2578u;
constexpr uint32 kAnimationSizeAttribute = 0x0e24ad71u;

// Key names compare without regard to case, so "Skin" and "skin" are one key; a null key matches
// nothing.
bool KeyIs(const char* key, const char* name)
{
	return key && !strcasecmp(key, name);
}

// Null stands for a missing variable, metadata that is not a table, or a table without the member,
// so callers need a single test. The const_cast is there because GetMetadata is called on a
// non-const variable; nothing is written through it here.
KeyValues3* MetadataMember(const CGameDataVariable* variable, const char* member)
{
	if (!variable)
		return nullptr;
	KeyValues3& metadata = const_cast<CGameDataVariable*>(variable)->GetMetadata();
	return metadata.IsTable() ? metadata.FindMemberNoHint(member) : nullptr;
}

// The key parser reads "nan" as a number; a fade distance, the lighting boost or the preview sequence keeps its value
// rather than hand it to the model instance's fading and the render attributes.
bool ParseModelKeyFloat(CParseKeyHelper& parse, const char* name, float* out)
{
	float value = *out;
	if (!parse.ParseFloat32(name, &value))
		return false;
	if (!std::isnan(value))
		*out = value;
	// True means the key was this one, even when a NaN was dropped. OnKeyValueChanged relies on
	// that to end its search for the key, so false here would send a recognised key on to the
	// later cases.
	return true;
}

// A variable without the flag counts as not being a preview animation.
bool IsPreviewAnimationVariable(const CGameDataVariable* variable)
{
	const KeyValues3* flag = MetadataMember(variable, "is_preview_animation");
	return flag && flag->GetBool(false);
}
} // namespace

// --- Preview animation --------------------------------------------------------------------------------------------

CUtlString GetEntityPreviewAnimation(CMapNode* node)
{
	CMapGameDataNode* entity = ModelHelperGameDataNode(node);
	const CGameDataClass* gameClass = ModelHelperGameClass(node);
	// Without a game class there is no metadata to tell which keys name animations, so the answer
	// is empty text rather than a guess from key names.
	if (!entity || !gameClass)
		return CUtlString("");
	const char* best = nullptr;
	int64 bestPriority = 0;
	for (int i = 0; i < gameClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = gameClass->GetVariable(i);
		if (!IsPreviewAnimationVariable(variable))
			continue;
		// Empty keys are passed over before priorities are compared, so an unset variable of high
		// priority does not hide a lower one that has a value.
		const char* value = ModelHelperKeyText(entity, variable->GetName());
		if (!value || !*value)
			continue;
		const KeyValues3* priorityValue = MetadataMember(variable, "preview_animation_priority");
		// A missing priority counts as 0. With filled variables of priority 0, 5 and 5 in class
		// order, the first is taken because nothing is chosen yet, the second because 5 > 0, and
		// the third is skipped because 5 <= 5.
		const int64 priority = priorityValue ? priorityValue->GetInt(0) : 0;
		// A negative priority never wins; the first of equal priorities does.
		if (priority < 0 || (best && priority <= bestPriority))
			continue;
		best = value;
		bestPriority = priority;
	}
	return CUtlString(best ? best : "");
}

// --- Appearance ---------------------------------------------------------------------------------------------------

bool CModelHelper::UsesAnimGraph() const
{
	// Both conditions must hold: a model with a graph and the entity's own key set. The key is
	// read from the entity here, not from m_bUseAnimGraph, so the answer follows the entity's
	// stored value.
	CMapGameDataNode* entity = ModelHelperGameDataNode(Owner());
	return ModelHasAnimGraph() && entity && entity->GetKeyValueBool("use_animgraph", false);
}

// Pushes the appearance keys into the instance as a whole; OnKeyValueChanged calls it again when
// SetAnimGraph reports success. An absent "skin", "bodygroups" or "model_state" key leaves what
// the instance has, while the tint and the material override also have an outcome for a missing
// key.
void CModelHelper::ApplyEntityAppearance()
{
	CMapGameDataNode* entity = ModelHelperGameDataNode(Owner());
	if (!entity)
		return;
	if (m_pInstance)
	{
		if (entity->GetKeyValue("skin"))
		{
			m_pInstance->SetSkin(ModelHelperKeyText(entity, "skin"));
			MarkRaytraceDirty();
			NotifyAssetReferencesChanged();
		}
		ApplyBodyGroups();
		ApplyDirectLightTint();
		ApplyModelState();
	}
	// Kept outside the instance test because the override is resolved from the owner's key and
	// held by the helper itself, so it is up to date even before an instance exists.
	UpdateMaterialOverride();
}

void CModelHelper::ApplyBodyGroups()
{
	CMapGameDataNode* entity = ModelHelperGameDataNode(Owner());
	// A missing key returns here, whereas a key that is present but empty or unreadable goes on
	// with an empty choice list.
	if (!entity || !m_pInstance || !entity->GetKeyValue("bodygroups"))
		return;
	KeyValues3 groups;
	CUtlString error;
	CUtlVector<ModelBodyGroupChoice_t> choices;
	// Each member of the table is one choice: a table with head = 1 and hat = 0 gives the pairs
	// (head, 1) and (hat, 0). A member that is not a number falls back to choice 0.
	if (LoadKV3Text_NoHeader(&groups, &error, ModelHelperKeyText(entity, "bodygroups")) && groups.IsTable())
	{
		for (int i = 0; i < groups.GetMemberCount(); ++i)
		{
			ModelBodyGroupChoice_t& choice = choices[choices.AddToTail()];
			choice.m_Name = groups.GetMemberNameText(i);
			choice.m_nChoice = int32(groups.GetMember(i)->GetInt(0));
		}
	}
	// Bounds, ray-trace data and asset references are invalidated only when the instance answers
	// true, so setting the same groups again need not cause a rebuild.
	if (m_pInstance->SetBodyGroups(choices))
	{
		Owner()->MarkBoundsDirty(false);
		MarkRaytraceDirty();
		NotifyAssetReferencesChanged();
	}
}

void CModelHelper::ApplyDirectLightTint()
{
	CMapGameDataNode* entity = ModelHelperGameDataNode(Owner());
	if (!entity || !m_pInstance || !(m_nFlags & MODELHELPER_LIGHT_MODE_TINT))
		return;
	// Only the low byte counts, so 258 acts as 2. A missing key also acts as 2 and takes m_Tint3;
	// 1 takes m_Tint1, 3 takes m_Tint2, and other values leave the tint white. Note that the tint
	// numbers do not follow the key's values.
	const int32 directLight = entity->GetKeyValueInt("directlight", 2) & 0xff;
	Color tint(255, 255, 255, 255);
	if (directLight == 1)
		tint = m_Tint1;
	else if (directLight == 2)
		tint = m_Tint3;
	else if (directLight == 3)
		tint = m_Tint2;
	m_pInstance->SetTint(tint);
}

void CModelHelper::ApplyModelState()
{
	CMapGameDataNode* entity = ModelHelperGameDataNode(Owner());
	if (!entity || !m_pInstance || !entity->GetKeyValue("model_state"))
		return;
	if (m_pInstance->SetModelState(ModelHelperKeyText(entity, "model_state")))
	{
		MarkRaytraceDirty();
		NotifyAssetReferencesChanged();
	}
}

// Resolves "materialoverride" to a loaded material and keeps it in two forms: the handle, which is
// used to detect a change, and m_OverrideMaterial, which BuildRaytraceData hands to the material
// lookup. Both must change together.
void CModelHelper::UpdateMaterialOverride()
{
	CMapGameDataNode* entity = ModelHelperGameDataNode(Owner());
	if (!entity)
		return;
	ToolResourceHandle_t material = nullptr;
	CResourceNameTyped name;
	const char* text = ModelHelperKeyText(entity, "materialoverride");
	// The type is checked on the name as written, before the typed name is built, so a texture
	// name is not turned into a material. An empty, mistyped, unusable or unfindable name leaves
	// the handle null, which removes the current override.
	if (text && *text && ResourceTypeCodeFromName(text) == ResourceTypeCodeFromExtension("zmat") &&
		MakeTypedResourceName(Owner(), text, "zmat", name))
		material = FindLoadedResource(name, "CModelHelper::UpdateMaterialOverride");
	// An unchanged handle ends here, which spares the render, ray-trace and asset updates below.
	if (material == m_hMaterialOverride.Get())
		return;
	m_hMaterialOverride.Set(material);
	if (material)
		m_OverrideMaterial.SetByName(name.GetName());
	else
		m_OverrideMaterial.Reset();
	MarkRenderDirty(1);
	MarkRaytraceDirty();
	NotifyAssetReferencesChanged();
}

void CModelHelper::FindSkinnedPhysicsMesh()
{
	// Reset first, so that each early return below leaves "no mesh" rather than the index found
	// for an earlier model.
	m_nSkinnedPhysicsMesh = -1;
	const CGameDataClass* gameClass = ModelHelperGameClass(Owner());
	const CGameDataVariable* variable = gameClass ? gameClass->FindVariable("model") : nullptr;
	const KeyValues3* keyName = MetadataMember(variable, "skinned_physics_mesh_key_name");
	const CModelAccess* model = GetModel();
	if (!keyName || !keyName->IsString() || !model || !model->m_pKeyValues)
		return;

	// Walk the model's key-value data through the dotted names; the last one gives the mesh name text.
	CUtlString path(keyName->GetString(""));
	KeyValues3* node = model->m_pKeyValues;
	const char* text = nullptr;
	const char* start = path.Get();
	// For "physics.cloth.mesh" the parts are "physics", "cloth" and "mesh"; start becomes null
	// after the last part, and only then is the text taken. A missing member or a value that is
	// not a table in between makes node null and ends the walk without text.
	while (node && start)
	{
		const char* dot = strchr(start, '.');
		CUtlString part(start, dot ? int(dot - start) : int(strlen(start)));
		node = node->IsTable() ? node->FindMemberNoHint(part.Get()) : nullptr;
		start = dot ? dot + 1 : nullptr;
		if (node && !start)
			text = node->IsString() ? node->GetString("") : nullptr;
	}
	if (!text || !*text)
		return;
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		const CRenderMesh* mesh = model->GetEntry(i);
		// The text may be any part of the mesh name, matched with case. The first physics mesh
		// that contains it wins, so the order of the model's meshes matters when several do.
		if (mesh->m_bPhysics && strstr(mesh->m_Name.Get(), text))
		{
			m_nSkinnedPhysicsMesh = i;
			return;
		}
	}
}

// --- Key changes --------------------------------------------------------------------------------------------------

void CModelHelper::OnKeyValueChanged(const char* key, const char* value)
{
	if (!key)
		return;
	if (!value)
		value = "";
	CMapNode* owner = Owner();

	if (const CGameDataClass* gameClass = ModelHelperGameClass(owner))
	{
		if (const CGameDataVariable* variable = gameClass->FindVariable(key))
		{
			// The type decides before the name does, so a graph parameter whose key happens to be
			// called "skin" goes to the graph and not to the skin case below.
			if (variable->GetType() == GDVT_ANIMGRAPH_ENUM)
			{
				if (m_pInstance)
					m_pInstance->SetAnimGraphParameter(key, value, 1);
				return;
			}
			if (variable->GetType() == GDVT_ANIMGRAPH)
			{
				// After a successful graph change the appearance keys are pushed into the instance
				// again, not just the graph.
				if (m_pInstance && m_pInstance->SetAnimGraph(value))
					ApplyEntityAppearance();
				return;
			}
			if (IsPreviewAnimationVariable(variable))
			{
				if (m_pInstance && !UsesAnimGraph())
				{
					// The choice is made anew over all preview variables instead of playing the
					// changed value, since another variable may have the higher priority.
					m_pInstance->SetSequence(GetEntityPreviewAnimation(owner).Get());
					if (HasSkinnedPhysicsMesh())
						owner->NotifyDocumentChanged(2);
				}
				return;
			}
		}
	}

	if (KeyIs(key, "skin"))
	{
		if (m_pInstance && ModelHelperGameDataNode(owner))
		{
			m_pInstance->SetSkin(value);
			MarkRaytraceDirty();
			NotifyAssetReferencesChanged();
		}
		return;
	}
	if (KeyIs(key, "bodygroups"))
		return ApplyBodyGroups();
	if (KeyIs(key, "model_state"))
		return ApplyModelState();

	// The helper is bound to this one key and value, and each Parse call names the key it is for.
	// The two fade distances do not return when matched: they fall through the later cases and
	// leave at the last return, without marking the drawing dirty.
	CParseKeyHelper parse(owner, key, value);
	ParseModelKeyFloat(parse, "fademindist", &m_flFadeMinDist);
	ParseModelKeyFloat(parse, "fademaxdist", &m_flFadeMaxDist);
	// A value that does not parse keeps the current one.
	uint32 culling = uint32(m_nObjectCulling);
	// Values 0 to 3 are kept and anything larger is stored as 4, so 9 becomes 4.
	if (parse.ParseUint32("object_culling", &culling))
	{
		m_nObjectCulling = culling <= 3 ? int32(culling) : 4;
		return;
	}

	if (KeyIs(key, "model"))
	{
		// An editor model or a model named by the declaration is not driven by the entity's key,
		// so the change is ignored.
		if (!m_bIsEditorModel && !m_bModelNamedByDeclaration)
		{
			CResourceNameTyped typed;
			CUtlString typedName;
			if (*value && !IsUnsafeResourcePath(value))
			{
				CUtlString text(value);
				const char* dot = strrchr(value, '.');
				// An ".mdl" ending is cut off before the name gets its type: "props/crate.mdl" is
				// looked up as "props/crate" with the "zmdl" type. Without this, the comparison
				// below would see a different name for the model already shown.
				if (dot && !strcasecmp(dot, ".mdl"))
					text.Set(value, int(dot - value));
				if (typed.SetNameChecked(text.Get(), ResourceTypeCodeFromExtension("zmdl")))
					typedName = typed.GetName();
			}
			const CModelAccess* model = GetModel();
			// The comparison uses the typed name but SetModel gets the key's raw text. An empty
			// key with no model compares equal and does nothing; an empty key while a model is
			// shown differs and is passed on.
			if (strcmp(typedName.Get(), model ? model->GetName() : ""))
				SetModel(value, m_nFlags, nullptr, nullptr);
		}
		return;
	}
	if (KeyIs(key, "directlight"))
		return ApplyDirectLightTint();
	// Reached for a class that does not flag "defaultanim" as a preview animation; a flagged one
	// was handled above by priority.
	if (KeyIs(key, "defaultanim"))
	{
		if (m_pInstance && !UsesAnimGraph())
			m_pInstance->SetSequence(value);
		return;
	}

	// With the graph in use the sequence is emptied; otherwise the preview animation is chosen
	// again. There is no return here, so the key runs on through the remaining cases, none of
	// which match it.
	if (parse.ParseBool("use_animgraph", &m_bUseAnimGraph) && m_pInstance)
	{
		m_pInstance->SetSequence(UsesAnimGraph() ? "" : GetEntityPreviewAnimation(owner).Get());
		if (HasSkinnedPhysicsMesh())
			owner->NotifyDocumentChanged(2);
	}

	int32 lod = 0;
	if (parse.ParseInt32("lodlevel", &lod))
	{
		if (m_pInstance)
		{
			if (const CModelAccess* model = GetModel())
			{
				// The upper end is limited to what the model has: with a highest level of 3, a key
				// of 7 shows level 3. Without a model the value is passed on unchanged.
				const int32 highest = model->GetHighestLOD();
				if (lod > highest)
					lod = highest;
			}
			m_pInstance->SetLOD(lod);
		}
		return;
	}
	parse.ParseInt32("solid", &m_nSolid);

	bool dirty = false;
	if (KeyIs(key, "disableshadows"))
	{
		// Only the low byte is stored. GetRaytraceEnvironmentFlags tells 1 and 2 apart and treats
		// other values as adding nothing, so the ray-trace data must be renewed along with the
		// drawing.
		m_nDisableShadows = uint8(Z_StringToInt32(value, 0) & 0xff);
		MarkRaytraceDirty();
		dirty = true;
	}
	else
	{
		if (parse.ParseUint8("lightmapstatic", &m_nLightmapStatic))
			return;
		if (parse.ParseBool("bakelightdoublesided", &m_bBakeLightDoubleSided))
		{
			// The setting is part of the ray-trace flags but not of what Render draws, hence a
			// ray-trace update and no redraw.
			MarkRaytraceDirty();
			return;
		}
		parse.ParseBool("rendertocubemaps", &m_bRenderToCubeMaps);
		parse.ParseBool("renderwithdynamic", &m_bRenderWithDynamic);
		if (parse.ParseBool("disableinlowquality", &m_bDisableInLowQuality))
		{
			MarkRaytraceDirty();
			dirty = true;
		}
	}

	// When dirty is set, or one of the two emissive keys matches, the block is skipped and control
	// goes straight to the final MarkRenderDirty. The order of the operands matters, as each parse
	// also stores its value.
	if (!dirty && !parse.ParseBool("emissive", &m_bEmissive) &&
		!ParseModelKeyFloat(parse, "emissive_lighting_boost", &m_flEmissiveLightingBoost))
	{
		if (KeyIs(key, "lightingorigin"))
		{
			// The position is asked of the owner rather than parsed from the key's text.
			if (owner)
				owner->GetLightingOriginPosition(&m_vLightingOrigin, false);
		}
		else if (KeyIs(key, "materialoverride"))
		{
			UpdateMaterialOverride();
			return;
		}
		else
		{
			// Starts at 1 so that the stored lighting is cleared only when the key really gives 0.
			int32 bake = 1;
			if (parse.ParseInt32("bakelighting", &bake))
			{
				if (bake == 0)
					ClearPerVertexLighting();
				return;
			}
			const bool positionKeys = KeyIs(key, "texture_based_animation_position_keys");
			if (positionKeys || KeyIs(key, "texture_based_animation_rotation_keys"))
			{
				ToolResourceHandle_t texture = nullptr;
				CResourceNameTyped name;
				// An empty value or a name of another type leaves the texture null. Setting that
				// drops the held texture, and for the position keys it also switches the
				// texture-based animation off in Render.
				if (*value && ResourceTypeCodeFromName(value) == ResourceTypeCodeFromExtension("ztex") &&
					MakeTypedResourceName(owner, value, "ztex", name))
				{
					if (IToolResourceSystem* resources = GetToolResourceSystem())
						texture = resources->FindResource(name.GetName(), true);
				}
				(positionKeys ? m_hPositionKeys : m_hRotationKeys).Set(texture);
			}
			else
			{
				if (ParseModelKeyFloat(parse, "texture_based_animation_preview_sequence", &m_flPreviewSequence))
					MarkRenderDirty(1);
				return;
			}
		}
	}
	MarkRenderDirty(1);
}

// --- Drawing ------------------------------------------------------------------------------------------------------

void CModelHelper::Render(CToolRenderContext* context)
{
	CMapNode* owner = Owner();
	if (!context || context->GetSceneViewKind() != 5)
		return;
	// An editor model is left out of the view that belongs to its own node, where it would
	// otherwise be drawn from its own place.
	if (m_bIsEditorModel && context->GetViewNode() == owner)
		return;
	// Opens the picking scope under the owner, so what the instance draws is picked as that node.
	// It must be closed by EndPicking, so the code between must not return.
	context->BeginPicking(owner, 0, nullptr);
	if (m_pInstance)
	{
		// The position texture alone decides whether the animation is on; a missing rotation
		// texture is replaced by the scene system's default one.
		if (m_hPositionKeys.IsValid())
		{
			RenderTextureValue_t position;
			position.m_pTexture = m_hPositionKeys.Get();
			m_RenderParameters.Textures().SetTexture(kPositionKeysAttribute, position);
			RenderTextureValue_t rotation;
			IToolSceneSystem* scene = GetToolSceneSystem();
			rotation.m_pTexture = m_hRotationKeys.IsValid() ? m_hRotationKeys.Get()
															: (scene ? scene->GetDefaultTexture() : nullptr);
			m_RenderParameters.Textures().SetTexture(kRotationKeysAttribute, rotation);
			ToolTextureDesc_t desc;
			IToolRenderDevice* device = GetToolRenderDevice();
			const float height =
				device && device->DescribeTexture(m_hPositionKeys.Get(), desc) ? float(desc.m_nHeight) : 0.0f;
			// The texture height times the preview sequence, the same in all four components:
			// height 64 and sequence 2 give 128. If the texture cannot be described the height is
			// 0, and so is the size.
			const float size = height * m_flPreviewSequence;
			m_RenderParameters.Vectors().Set(kAnimationSizeAttribute, RenderVectorValue_t::FromFloats(size, size, size, size));
			m_pInstance->SetRenderParameters(&m_RenderParameters);
		}
		else
		{
			// Clears the values of an earlier position texture and detaches them from the
			// instance, which would otherwise go on drawing with the animation.
			m_RenderParameters.Reset(true, true);
			m_pInstance->SetRenderParameters(nullptr);
		}
		m_pInstance->Render(context);
	}
	context->EndPicking();
}

// --- Ray tracing and assets ---------------------------------------------------------------------------------------

uint32 CModelHelper::GetRaytraceEnvironmentFlags()
{
	CMapNode* owner = Owner();
	uint32 flags = owner ? owner->GetRaytraceEnvironmentFlags() : 0u;
	// The two constants differ only in bit 0x4000, which the static prop class leaves out.
	flags |= m_bIsStaticPropClass ? 0x80b0000u : 0x80b4000u;
	// Value 1 sets 0x8000 and 0x2000, value 2 only 0x2000.
	if (m_nDisableShadows == 1)
		flags |= 0xa000u;
	else if (m_nDisableShadows == 2)
		flags |= 0x2000u;
	if (m_bDisableInLowQuality)
		flags |= 0x80u;
	if (m_bBakeLightDoubleSided)
		flags |= 0x2u;
	return flags;
}

RayTracingEnvironment* CModelHelper::GetRaytraceGeometry()
{
	if (!m_pInstance)
		return nullptr;
	const CMapNode* owner = Owner();
	// The argument is true without an owner or when the owner's edit override flag is 0.
	return m_pInstance->GetRaytraceGeometry(!owner || owner->GetEditOverrideFlag() == 0);
}

namespace
{
// The handle under a material name that something alive holds: the lists of a ray-trace instance borrow their
// entries, so a material is never loaded here for them. Null when none of the holders has it.
ResourceHandle_t FindHeldMaterial(const char* name, ResourceHandle_t overrideMaterial,
	const MaterialRemapTable& helperRemaps, const CModelOverrideData* record,
	const CUtlVector<ResourceHandle_t>& modelMaterials)
{
	if (!name || !*name)
		return nullptr;
	// Names must match exactly, including case; a null handle is rejected before its name is asked
	// for.
	auto named = [name](ResourceHandle_t handle) { return handle && !strcmp(GetResourceHandleName(handle), name); };
	if (named(overrideMaterial))
		return overrideMaterial;
	// The search goes from the most specific holder to the least: the override was tried above,
	// then come the helper's remaps, the instance record's remaps and last the model's own
	// materials. Without a record the second table is null, which the loop condition skips.
	for (const MaterialRemapTable* table : {&helperRemaps, record ? &record->GetMaterialRemap() : nullptr})
	{
		for (int32 i = 0; table && i < table->GetCount(); ++i)
		{
			if (named(table->GetMaterial(i)))
				return table->GetMaterial(i);
		}
	}
	for (ResourceHandle_t material : modelMaterials)
	{
		if (named(material))
			return material;
	}
	return nullptr;
}
} // namespace

void CModelHelper::BuildRaytraceData(const CMapInstancePath& path, RayTraceMaterialReplacements_t& replacements)
{
	const CModelAccess* model = GetModel();
	if (!model)
		return;
	// The record belongs to one path through the map's instances, so the same helper can give
	// different materials for two instances of its owner. It stays null without an owner.
	const CModelOverrideData* record = nullptr;
	if (const CMapNode* owner = Owner())
	{
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(owner, idPath);
		record = FindInstanceData(idPath);
	}
	CUtlVector<ResourceHandle_t> materials;
	model->GetAllMaterials(materials);
	for (ResourceHandle_t material : materials)
	{
		if (!material)
			continue;
		// If the model's material A is remapped to B, the effective name is B's, its handle is
		// found in the remap table, and the pair (A, B) is added. An effective name that is still
		// A's own is found in the model's list at the latest.
		const char* effective = GetEffectiveMaterial(GetResourceHandleName(material), true, record);
		AddMaterialReplacement(replacements, material,
			FindHeldMaterial(effective, m_OverrideMaterial.Get(), m_MaterialRemaps, record, materials));
	}
}

void CModelHelper::CollectAssetReferences(MapAssetReferenceList_t* collector)
{
	// Editor models contribute no references, and neither does a table that does not include
	// generated content.
	if (m_bIsEditorModel || !collector || !collector->m_pTable || !collector->m_pTable->IncludesGeneratedContent())
		return;
	CUtlVector<CUtlString> materials;
	CollectMaterialReferences(&materials);
	for (const CUtlString& material : materials)
	{
		CResourceNameTyped name;
		if (!material.IsEmpty() && name.SetName(material.Get()))
			collector->m_pTable->RegisterResource(1, name);
	}
}

// --- Registration -------------------------------------------------------------------------------------------------

// The four kinds are registered in the helper table in their fixed places; their create function is this one.
void CModelHelper::RegisterHelperKinds()
{
	for (const char* kind : {"model", "editormodel", "studio", "studioprop"})
		SetEntityHelperCreateFunction(kind, &CModelHelper::Create);
}

// --- Animation graph choices --------------------------------------------------------------------------------------

namespace
{
// The two lists run in parallel: entry i of the texts labels entry i of the values, so both must
// grow together.
void AddChoice(CUtlVector<CUtlString>* values, CUtlVector<CUtlString>* texts, const char* value, const char* text)
{
	values->AddToTail(CUtlString(value));
	texts->AddToTail(CUtlString(text));
}
} // namespace

// The asset system that relates graphs to models is not part of this program: a model with animation data offers
// no graphs.
void GetAnimGraphChoicesForNode(const CMapNode* node, CUtlVector<CUtlString>* values, CUtlVector<CUtlString>* texts)
{
	const CModelHelper* helper = GetFirstModelHelper(node);
	const CModelAccess* model = helper ? helper->GetModel() : nullptr;
	// Nothing is added for a node without a model or for a model without sequences, so the
	// caller's lists stay as they were.
	if (!values || !texts || !model || model->GetSequenceCount() == 0)
		return;
	AddChoice(values, texts, "", "No matching animgraphs.");
}

void GetAnimGraphParameterChoicesForNode(const CMapNode* node, const char* key, CUtlVector<CUtlString>* values,
	CUtlVector<CUtlString>* texts)
{
	if (!values || !texts)
		return;
	const CModelHelper* helper = GetFirstModelHelper(node);
	const CDravikModelInstance* instance = helper ? helper->GetInstance() : nullptr;
	// Each case from here on offers at least one choice, whose value is empty: a note when there
	// is no graph or no such parameter, and the default otherwise. Choices are appended, so the
	// lists are not cleared first.
	if (!instance || !instance->GetModel() || !instance->HasAnimGraphInstance())
	{
		AddChoice(values, texts, "", "No Animgraph Selected");
		return;
	}
	const CUtlVector<CUtlString>* found = instance->GetAnimGraphParameterValues(key);
	if (!found)
	{
		AddChoice(values, texts, "", "Missing Parameter");
		return;
	}
	AddChoice(values, texts, "", "Default Value");
	// A parameter value serves as its own label.
	for (const CUtlString& value : *found)
		AddChoice(values, texts, value.Get(), value.Get());
}
