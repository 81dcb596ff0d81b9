// The KeyValues3 light export of a document.
#include <mapdoclib/document/maplightexport.h>

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocutilities.h>
#include <mapdoclib/document/mapskylightexport.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <plinth0/utlstring.h>

#include <unordered_map>

namespace
{
// Turns the lights of a document into a KeyValues3 table, with the help of one registered builder
// that the walk and the entry writer share through this pointer. ExportLightsKV3 prepares the
// table and runs WalkDocumentLights, which gets a description for each light instance from the
// builder, works out its flags and hands both to a visitor. The export's visitor calls
// AppendLight, which writes one array entry and numbers it within its baked-shadow slot. The
// builder has to be set beforehand, since the walk visits nothing without one.
IMapLightDescriptionBuilder* g_pLightDescriptionBuilder = nullptr;

// Running numbers of the lights of each baked-shadow slot, for one export; 32 bits, so no slot wraps.
using SlotCounters_t = std::unordered_map<int32, uint32>;

// The description is taken by value because its cookie index is cleared before saving. The builder
// can't be null here: the walk ends before its first visit when none is set.
void AppendLight(KeyValues3* lights, MapLightExportDesc_t desc, uint32 flags, SlotCounters_t& counters,
	IMapLightDescriptionBuilder* builder)
{
	KeyValues3* entry = lights->ArrayAddToTail();
	entry->SetToEmptyTable();
	if (desc.m_Barn.m_nCookie >= 0)
	{
		const char* name = builder->GetCookieName(desc.m_Barn.m_nCookie);
		entry->FindOrCreateMember("light_cookie")->SetString(name ? name : "");
		// The cookie travels by name; the description never holds its index.
		desc.m_Barn.m_nCookie = -1;
	}
	CUtlString error;
	// The entry is already in the array at this point, so a failed save has to take the last
	// element off again. Leaving here also keeps the slot's counter untouched, so the written
	// lights are numbered without gaps.
	if (!desc.m_Barn.SaveToKV3(entry->FindOrCreateMember("barn"), &error))
	{
		lights->RemoveArrayElements(lights->GetArrayElementCount() - 1, 1);
		return;
	}
	entry->FindOrCreateMember("path_trace_light_flags")->SetInt64(flags, KV3_SUBTYPE_UINT32);
	entry->FindOrCreateMember("baked_shadow_index")->SetInt(desc.m_nBakedShadowIndex);
	// A missing counter starts at zero, so lights in slots 2, 2 and 5 get the numbers 0, 1 and 0.
	// Slot -1 gets no number.
	if (desc.m_nBakedShadowIndex != -1)
		entry->FindOrCreateMember("baked_shadow_light_id")->SetInt64(counters[desc.m_nBakedShadowIndex]++,
			KV3_SUBTYPE_UINT32);
	if (desc.m_bHasIlluminationVolume)
	{
		KeyValues3* volume = entry->FindOrCreateMember("illumination_volume");
		volume->SetToEmptyTable();
		const float orientation[4] = {desc.m_qVolumeOrientation.x, desc.m_qVolumeOrientation.y,
			desc.m_qVolumeOrientation.z, desc.m_qVolumeOrientation.w};
		const float center[3] = {desc.m_vVolumeCenter.x, desc.m_vVolumeCenter.y, desc.m_vVolumeCenter.z};
		const float extent[3] = {desc.m_vVolumeExtent.x, desc.m_vVolumeExtent.y, desc.m_vVolumeExtent.z};
		volume->SetMemberFloatArray("m_qOrientation", 4, orientation);
		volume->SetMemberFloatArray("m_vCenter", 3, center);
		volume->SetMemberFloatArray("m_vExtent", 3, extent);
	}
}
} // namespace

void SetMapLightDescriptionBuilder(IMapLightDescriptionBuilder* builder)
{
	g_pLightDescriptionBuilder = builder;
}

IMapLightDescriptionBuilder* GetMapLightDescriptionBuilder()
{
	return g_pLightDescriptionBuilder;
}

void WalkDocumentLights(const CMapDoc* doc, bool bakeAll, MapLightVisitor_t visit, void* context)
{
	IMapLightDescriptionBuilder* builder = g_pLightDescriptionBuilder;
	if (!builder || !doc)
		return;
	CUtlVector<LightInstance_t> instances;
	CollectLightInstances(doc, &instances);
	for (const LightInstance_t& instance : instances)
	{
		MapLightExportDesc_t desc;
		if (!builder->BuildLightDescription(instance.m_pNode, instance.m_Path, &desc))
			continue;
		const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(instance.m_pNode);
		const bool enabled = !entity || entity->GetKeyValueInt("enabled", 1) != 0;
		// A disabled light of kind 1 is dropped, one of kind 3 is still visited but loses its
		// baked part, and other kinds go on unchanged.
		if (!enabled && desc.m_nKind == 1)
			continue;
		if (!enabled && desc.m_nKind == 3)
			desc.m_bBaked = false;

		const uint32 shadows = desc.m_bCastsShadows ? uint32(MAP_LIGHT_EXPORT_SHADOWS) : 0u;
		uint32 flags = shadows;
		if (!bakeAll && (desc.m_nKind == 1 || desc.m_nKind == 3))
			flags |= MAP_LIGHT_EXPORT_DIRECT | MAP_LIGHT_EXPORT_INDIRECT;
		if (desc.m_bBaked)
		{
			// A baked, shadow-casting light with multiplier 2 makes two visits: the doubled colour
			// with the baked and shadow flags, then the plain colour without the baked flag. With
			// multiplier 1 a single visit carries everything.
			if (desc.m_flIntensityMultiplier != 1.0f)
			{
				// The baked part carries the scaled colour as a light of its own, ahead of the light itself.
				MapLightExportDesc_t scaled = desc;
				scaled.m_Barn.m_vColor = scaled.m_Barn.m_vColor * desc.m_flIntensityMultiplier;
				visit(context, scaled, MAP_LIGHT_EXPORT_BAKED | shadows);
			}
			else
				flags |= MAP_LIGHT_EXPORT_BAKED;
		}
		visit(context, desc, flags);
	}
}

bool ExportLightsKV3(const CMapDoc* doc, KeyValues3* table, bool bakeAll)
{
	if (!doc || !doc->GetWorld() || !table)
		return false;
	if (!table->IsTable())
		table->SetToEmptyTable();
	// The sky lighting comes from the sky-light helper, which the entity helpers provide; without one it stays
	// empty.
	WriteImageBasedLighting(doc, table->FindOrCreateMember("ibl"));
	KeyValues3* lights = table->FindOrCreateMember("lights");
	// Lights of an earlier export into the same table are dropped here, while unrelated members of
	// an existing table stay.
	lights->SetToEmptyArray();

	struct Export_t
	{
		KeyValues3* m_pLights;
		SlotCounters_t m_Counters;
	} context{lights, {}};
	WalkDocumentLights(doc, bakeAll,
		[](void* p, const MapLightExportDesc_t& desc, uint32 flags) {
			auto* e = static_cast<Export_t*>(p);
			AppendLight(e->m_pLights, desc, flags, e->m_Counters, g_pLightDescriptionBuilder);
		},
		&context);
	// Success doesn't mean that lights were found: without a builder the array is simply empty.
	return true;
}
