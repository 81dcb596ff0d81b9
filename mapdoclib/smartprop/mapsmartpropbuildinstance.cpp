// Build output of a smart-prop instance: its parts placed through the instance path, with the node's attributes.
#include <mapdoclib/smartprop/mapsmartpropbuild.h>

#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapbuildrecords.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <smartprops/smartproppartset.h>

namespace
{
// Turns the parts of one smart-prop instance into entity tables, model build records and child
// build records. The three collectors walk the parts by index and take each part's world
// transform, scale and optional lattice from PlacePart, so their outputs agree on placement. The
// entity and model collectors also read the node's attributes once through GetBuildSettings and
// hand the same settings to each part. The model and child collectors append to the caller's
// vectors without clearing them.
SmartPropPlacedPart_t PlacePart(const CMapSmartPropInstance& instance, const SmartPropPart_t& part,
	CLatticeDeformer& storage)
{
	CTransform root;
	instance.GetInstanceTransform(root);
	SmartPropPlacedPart_t placed;
	// The deformer may live in the caller's storage, so storage has to outlast the returned
	// placement.
	placed.m_pDeformer = instance.GetPartDeformer(part, storage);
	part.ComputeWorldTransform(root, placed.m_pDeformer, placed.m_Transform, placed.m_vScale);
	return placed;
}
} // namespace

void CMapSmartProp::GetBuildSettings(SmartPropBuildSettings_t& out) const
{
	// These are node-wide values; the part's own are combined with them later. When drawing, for
	// instance, a node alpha of 128 and a tint alpha of 128 give 128 * 128 / 255 = 64.
	out.m_nAlpha = m_nRenderAlpha;
	out.m_flCullDistance = m_flCullDistance;
	out.m_flFadeStartDistance = m_flFadeStartDistance;
	out.m_LightingOriginName = m_LightingOriginName;
	out.m_nDisableShadows = m_nDisableShadows;
	out.m_nBakedLightingMode = m_nPropBakedLightingMode;
	out.m_nLightmapScaleBias = m_nPropLightmapScaleBias;
	out.m_bBakeLightingDoubleSided = m_bPropBakeLightingDoubleSided;
	out.m_bEmissiveLightingEnabled = m_bPropEmissiveLightingEnabled;
	out.m_flEmissiveLightingBoost = m_flPropEmissiveLightingBoost;
	out.m_nCollisionMode = m_nPropCollisionMode;
	out.m_bIsVisOccluder = m_bPropIsVisOccluder;
	out.m_bRenderToCubeMaps = m_bPropRenderToCubemaps;
	out.m_bDisabledInLowQuality = m_bPropDisabledInLowQuality;
	out.m_bBakeToWorld = m_bPropBakeToWorld;
	out.m_bDisableMerging = m_bPropDisableMerging;
	out.m_bRenderWithDynamic = m_bPropRenderWithDynamic;
}

void CollectSmartPropEntityKeyValues(const CMapSmartPropInstance& instance, KeyValues3& outArray)
{
	const CMapSmartProp* node = instance.GetSmartProp();
	if (!node)
		return;
	SmartPropBuildSettings_t settings;
	node->GetBuildSettings(settings);
	const char* parentName = FindSmartPropParentName(node);
	const GameData* gameData = GetActiveGameConfig();
	for (int i = 0; i < instance.GetPartCount(); ++i)
	{
		const SmartPropPart_t& part = *instance.GetPart(i);
		CLatticeDeformer storage;
		AppendSmartPropPartEntityTable(gameData, part, PlacePart(instance, part, storage), settings, parentName, node,
			outArray);
	}
}

void CollectSmartPropModelKeyValues(const CMapSmartPropInstance& instance, CUtlVector<ModelBuildRecord_t*>& records,
	CUtlVector<const SmartPropPart_t*>* parts)
{
	const CMapSmartProp* node = instance.GetSmartProp();
	// Part i is paired with item i below, so with unequal counts nothing is written at all.
	if (!node || instance.GetPartCount() != instance.GetItemCount())
		return;
	SmartPropBuildSettings_t settings;
	node->GetBuildSettings(settings);
	const GameData* gameData = GetActiveGameConfig();
	for (int i = 0; i < instance.GetPartCount(); ++i)
	{
		const SmartPropPart_t& part = *instance.GetPart(i);
		if (!IsSmartPropModelPart(part))
			continue;
		auto* record = new ModelBuildRecord_t();
		// The index is the position in the caller's vector, not the part number: if it already
		// holds 5 records, the first model part gets 5, whatever parts were skipped. The record is
		// heap allocated and is left to the caller to free.
		record->m_nIndex = records.AddToTail(record);
		if (parts)
			parts->AddToTail(&part);
		CLatticeDeformer storage;
		FillSmartPropModelBuildRecord(gameData, part, PlacePart(instance, part, storage), settings, *record);
		// A part without an item keeps its record, but gets no vertex streams or material
		// overrides.
		if (const CSmartPropResourceItem* item = instance.GetItem(i))
		{
			instance.CollectModelVertexStreams(part, item, record->m_DrawCallStreams);
			item->CollectMaterialOverrides(part, record);
		}
	}
}

void CollectSmartPropChildBuildData(const CMapSmartPropInstance& instance, CUtlVector<ChildBuildRecord_t>& out)
{
	if (instance.GetPartCount() != instance.GetItemCount())
		return;
	const GameData* gameData = GetActiveGameConfig();
	for (int i = 0; i < instance.GetPartCount(); ++i)
	{
		const CSmartPropResourceItem* item = instance.GetItem(i);
		CBaseToolsModelInstance* modelInstance = item ? item->GetModelInstance() : nullptr;
		if (!modelInstance)
			continue;
		const SmartPropPart_t& part = *instance.GetPart(i);
		CLatticeDeformer storage;
		const SmartPropPlacedPart_t placed = PlacePart(instance, part, storage);
		// Growing the vector can move its elements, so this reference is good only until the next
		// append.
		ChildBuildRecord_t& record = out[out.AddToTail()];
		record.m_pModelInstance = modelInstance;
		record.m_pClass = FindSmartPropPartClass(gameData, part);
		record.m_Transform = placed.m_Transform;
		record.m_vScale = placed.m_vScale;
		// Only fully deformed parts carry a lattice; the others are described by transform and
		// scale alone. The lattice is copied by value because storage ends with this loop pass.
		if (part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL && placed.m_pDeformer)
		{
			record.m_Deformer = *placed.m_pDeformer;
			record.m_bHasDeformer = true;
		}
	}
}
