// Map document update steps 14 to 26: tile grids, proxy targets, sRGB colours, light keys, cube-map bounds, proxy
// instances, variable type names, fog lighting, snapshot paths and connection targets.
#include "mapupdate.h"

#include <mathlib/colorconversion.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

#include <cstring>

namespace
{
const CDmInternedName s_TileGrid("CDmeOrraTileGrid");
const CDmInternedName s_GroupProxy("CMapGroupProxy");
const CDmInternedName s_TileProxy("CMapTileProxy");
const CDmInternedName s_MeshDataStream("CDmePolygonMeshDataStream");
const CDmInternedName s_MapEntity("CMapEntity");
const CDmInternedName s_MapWorld("CMapWorld");
const CDmInternedName s_MapPrefab("CMapPrefab");
const CDmInternedName s_ProxyInstance("CMapProxyInstance");
const CDmInternedName s_VariableSet("CMapVariableSet");

// The index is the stored type number, so the order is part of the file format. Inserting or
// moving an entry would rename the types after it and break RESOURCE_VARIABLE_TYPE, which is the
// position of "resource".
const char* const s_VariableTypeNames[] = {"angle", "target_destination", "target_name_or_class", "target_source",
	"integer", "string", "string_instanced", "choices", "flags", "color255", "color1", "color_hdr", "sound", "vector",
	"npcclass", "filterclass", "float", "scene", "side", "sidelist", "vecline", "axis", "pointentityclass",
	"node_dest", "script", "scriptlist", "instance_file", "instance_variable", "instance_parm", "boolean", "node_id",
	"resource", "tag_list", "tag_list_dynamic", "world_point", "local_point", "localaxis", "node_id_List",
	"gameunitclass", "gameitemclass", "sequence", "text_block", "model_bone", "model_attachment", "propdataname"};
constexpr int RESOURCE_VARIABLE_TYPE = 31;

// Pairs a file extension with the word that follows "resource:" in a type name.
struct ResourceKind_t
{
	const char* m_pExtension;
	const char* m_pKind;
};
const ResourceKind_t s_ResourceKinds[] = {{"ztex", "texture"}, {"zmat", "material"}, {"zmesh", "mesh"},
	{"zpcf", "particle"}, {"zmdl", "model"}, {"zphzc", "collisionmesh"}, {"zsky", "sky"}, {"zmap", "map"},
	{"zpost", "postprocessing"}};

// The extension's letters packed into an integer, the first in the lowest byte. Five letters need more than
// 32 bits, so those kinds never equal a stored 32-bit subtype.
int64 ResourceKindCode(const char* extension)
{
	// "ztex" gives 0x7865747A: z (0x7A) in the lowest byte, then t, e and x. The cast to unsigned
	// char stops a letter above 0x7F from spreading its sign into the higher bytes.
	uint64 code = 0;
	for (int i = 0; extension[i]; ++i)
		code |= static_cast<uint64>(static_cast<unsigned char>(extension[i])) << (8 * i);
	return static_cast<int64>(code);
}

// Returns null when there is no root, no "world" attribute of element type, or a handle that does
// not resolve, so callers need a single test.
CDmElement* GetWorld(CDmElement** ppRoot)
{
	CDmElement* pRoot = ppRoot ? *ppRoot : nullptr;
	const CDmAttribute* pWorld = FindTypedAttribute(pRoot, "world", AT_ELEMENT);
	return pWorld ? ResolveElement(pWorld->GetValue<DmElementHandle_t>()) : nullptr;
}

// Replaces a direct element reference by the node id of its target. An integer id that is already
// there wins and is not recalculated.
void ProxyTarget(CDmElement* pElement, const char* idName, const char* targetName)
{
	if (!FindTypedAttribute(pElement, idName, AT_INT))
	{
		// -1 is stored both when the target cannot be resolved and when it has no "nodeID".
		int value = -1;
		const CDmAttribute* pTarget = FindTypedAttribute(pElement, targetName, AT_ELEMENT);
		if (const CDmElement* pGroup = pTarget ? ResolveElement(pTarget->GetValue<DmElementHandle_t>()) : nullptr)
			value = pGroup->GetValue<int>("nodeID", -1);
		pElement->SetValue<int>(idName, value);
	}
	// The reference is dropped in every case, so the id has to be read from the target before this
	// point.
	pElement->RemoveAttribute(targetName);
}
} // namespace

// Expands each cell id into a triple of 2, the id and -1, so the ids 7, 9 become 2, 7, -1, 2, 9,
// -1. A reader of the new array has to step by three.
bool UpdateZmapV14_TileGridCellConfiguration(CDmElement* pElement)
{
	CDmAttribute* pCells =
		IsElementType(pElement, s_TileGrid) ? FindTypedAttribute(pElement, "cellsNodeID", AT_INT_ARRAY) : nullptr;
	if (!pCells)
		return true;
	// The result is built in a separate list because CopyArray overwrites the same array that the
	// loop reads.
	CUtlVector<int> list;
	for (const int id : pCells->ArrayStorage<int>())
	{
		list.AddToTail(2);
		list.AddToTail(id);
		list.AddToTail(-1);
	}
	pCells->SetName("cellConfiguration");
	CDmArrayRef<int>(pCells).CopyArray(list.Base(), list.Count());
	return true;
}

// Depends on step 8, which renames the stored "id" of nodes to "nodeID". Before that rename the
// lookup would find nothing and store -1.
bool UpdateZmapV15_ProxyTargetNodeIds(CDmElement* pElement)
{
	if (IsElementType(pElement, s_GroupProxy))
		ProxyTarget(pElement, "targetGroupNodeID", "targetGroup");
	else if (IsElementType(pElement, s_TileProxy))
		ProxyTarget(pElement, "targetTileSetNodeID", "targetTileSet");
	return true;
}

// Encodes linear colour values as sRGB in two places, vertex tint streams and tile grid blend
// colours. Alpha is left as it is in both. The conversion is not repeatable: a second run would
// brighten the colours again.
bool UpdateZmapV16_SrgbColors(CDmElement* pElement)
{
	if (IsElementType(pElement, s_MeshDataStream))
	{
		const char* semantic = GetKeyText(pElement, "semanticName");
		CDmArrayRef<Vector4D> data(FindTypedAttribute(pElement, "data", AT_VECTOR4_ARRAY));
		if (semantic && Z_stricmp_fast(semantic, "VertexPaintTintColor") == 0 && data.IsValid())
			for (int i = 0; i < data.Count(); ++i)
			{
				const Vector4D v = data[i];
				data.Set(i, Vector4D(LinearToSRGB(v.x), LinearToSRGB(v.y), LinearToSRGB(v.z), v.w));
			}
	}
	else if (IsElementType(pElement, s_TileGrid))
	{
		CDmArrayRef<Color> colors(FindTypedAttribute(pElement, "blendColor", AT_COLOR_ARRAY));
		// Works on the 0 to 1 range and truncates on the way back, so an encoded 0.7366 gives
		// 187.8 and is stored as 187.
		auto encode = [](int c) { return static_cast<int>(LinearToSRGB(static_cast<float>(c) / 255.0f) * 255.0f); };
		for (int i = 0; i < colors.Count(); ++i)
		{
			const Color c = colors[i];
			colors.Set(i, Color(encode(c.r()), encode(c.g()), encode(c.b()), c.a()));
		}
		if (Z_stricmp_fast(pElement->GetName(), "baseLayer") == 0)
			if (CDmAttribute* pName = pElement->FindAttribute("name"))
				pName->SetValueFromString("defaultLayer");
	}
	return true;
}

// Packs each transition value into the red channel of a colour with green at 255 and the rest at
// zero. The two old attributes are removed afterwards.
bool UpdateZmapV17_BlendTransitionColors(CDmElement* pElement)
{
	const CDmAttribute* pTransition =
		IsElementType(pElement, s_TileGrid) ? FindTypedAttribute(pElement, "blendTransition", AT_INT_ARRAY) : nullptr;
	if (!pTransition)
		return true;
	// This is a copy, so the values do not depend on the old attribute's storage while a new
	// attribute is added to the same element.
	const CUtlVector<int> transition = pTransition->ArrayStorage<int>();
	CDmArrayRef<Color> colors(pElement, "blendTransitionAndPath", true);
	if (colors.IsValid())
	{
		CUtlVector<Color> list;
		// Only the low eight bits survive: 200 stays 200, but 300 becomes 44.
		for (const int t : transition)
			list.AddToTail(Color(t & 0xFF, 255, 0, 0));
		colors.CopyArray(list.Base(), list.Count());
	}
	pElement->RemoveAttribute("blendTransition");
	pElement->RemoveAttribute("blendMaxPathOpacity");
	return true;
}

// Passes the global light's specular angles on to the light info entities below the world, as
// separate day and night keys.
bool UpdateZmapV18_SpecularDirections(CDmElement** ppRoot, bool)
{
	CDmElement* pWorld = GetWorld(ppRoot);
	if (!pWorld)
		return true;
	CElementVisitor_OrraLightFinder finder;
	VisitElementChildren(pWorld, finder);
	// This direction stands unless the global light has a "specularangles" string.
	CUtlSymbolLarge direction = g_pDataModel->GetSymbol("64 283 0");
	if (const CDmAttribute* pAngles =
			FindTypedAttribute(GetEntityKeys(finder.m_pGlobalLight), "specularangles", AT_STRING))
		direction = pAngles->GetValue<CUtlSymbolLarge>();
	for (CDmElement* pInfo : finder.m_LightInfos)
	{
		CDmElement* pKeys = GetEntityKeys(pInfo);
		if (!pKeys)
			continue;
		// Day and night are tested separately, so an info entity that has one of them keeps it and
		// gains only the other.
		for (const char* key : {"specular_direction_day", "specular_direction_night"})
			if (!FindTypedAttribute(pKeys, key, AT_STRING))
				pKeys->SetValue<CUtlSymbolLarge>(key, direction);
	}
	return true;
}

// Moves each bound to its new key independently, so an entity with only one of the old keys has
// just that one converted.
bool UpdateZmapV19_CubemapBoxBounds(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || !IsClass(pKeys, "env_cubemap_box"))
		return true;
	const char* const renames[][2] = {{"boxproject_mins", "box_mins"}, {"boxproject_maxs", "box_maxs"}};
	for (const auto& rename : renames)
	{
		const CDmAttribute* pOld = FindTypedAttribute(pKeys, rename[0], AT_STRING);
		if (!pOld)
			continue;
		// The symbol is held by value, so it outlives the removal of the old key. A value already
		// stored under the new name is overwritten.
		const CUtlSymbolLarge text = pOld->GetValue<CUtlSymbolLarge>();
		pKeys->SetValue<CUtlSymbolLarge>(rename[1], text);
		pKeys->RemoveAttribute(rename[0]);
	}
	return true;
}

// Cleans the visibility lists first, while a node's index still leads to its flag, and then
// removes the references to proxy instances from the graph as a whole.
bool UpdateZmapV20_RemoveProxyInstances(CDmElement** ppRoot, bool)
{
	CDmElement* pRoot = ppRoot ? *ppRoot : nullptr;
	if (!pRoot)
		return true;
	const CDmAttribute* pVisAttr = FindTypedAttribute(pRoot, "visbility", AT_ELEMENT);
	CDmElement* pVis = pVisAttr ? ResolveElement(pVisAttr->GetValue<DmElementHandle_t>()) : nullptr;
	if (pVis && pVis->FindAttribute("nodes") && pVis->FindAttribute("hiddenFlags"))
	{
		CDmElementArrayRef nodes(FindTypedAttribute(pVis, "nodes", AT_ELEMENT_ARRAY));
		CDmArrayRef<int> flags(FindTypedAttribute(pVis, "hiddenFlags", AT_INT_ARRAY));
		// The backward walk keeps unvisited indices valid, and the count test below covers a flag
		// list that is shorter than the node list.
		for (int i = nodes.Count() - 1; i >= 0; --i)
		{
			if (!IsElementType(ResolveElement(nodes[i]), s_ProxyInstance))
				continue;
			nodes.Remove(i);
			if (i < flags.Count())
				flags.Remove(i);
		}
	}
	RemoveReferencesToElementType(pRoot, s_ProxyInstance.Get());
	return true;
}

// Merges sky and directional light into one "light_environment". The directional light is the
// target if there is one; otherwise the sky entity is converted in place.
bool UpdateZmapV21_LightEnvironment(CDmElement** ppRoot, bool)
{
	CDmElement* pWorld = GetWorld(ppRoot);
	if (!pWorld)
		return true;
	CElementVisitor_LightEnvironment finder;
	VisitElementChildren(pWorld, finder);
	CDmElement* pTarget = finder.m_pDirectionalKeys ? finder.m_pDirectionalKeys : finder.m_pSkyKeys;
	if (!pTarget)
		return true;
	CUtlSymbolLarge skyColor, skyIntensity, skyBlack;
	auto keep = [&](const char* name)
	{
		const char* text = GetKeyText(finder.m_pSkyKeys, name);
		return text ? g_pDataModel->GetSymbol(text) : CUtlSymbolLarge();
	};
	// The sky's values are saved before any write, because without a directional light the target
	// is the sky itself and its "color" is about to be replaced. A missing key is remembered as an
	// empty symbol.
	if (finder.m_pSkyKeys)
	{
		skyColor = keep("color");
		skyIntensity = keep("intensity");
		skyBlack = keep("lower_hemisphere_is_black");
	}
	// A sky on its own contributes no direct light. With the color "10 20 30" it ends up with
	// "skycolor" holding that text and "color" black.
	if (!finder.m_pDirectionalKeys)
		SetKeyText(pTarget, "color", "0 0 0");
	SetKeyText(pTarget, "classname", "light_environment");
	if (finder.m_pSkyKeys)
	{
		pTarget->SetValue<CUtlSymbolLarge>("skycolor", skyColor);
		pTarget->SetValue<CUtlSymbolLarge>("skyintensity", skyIntensity);
		pTarget->SetValue<CUtlSymbolLarge>("lower_hemisphere_is_black", skyBlack);
	}
	return true;
}

// Replaces numeric type and subtype arrays by one array of names. Both old arrays must be present;
// if one is missing, the element keeps what it has.
bool UpdateZmapV22_VariableTypeNames(CDmElement* pElement)
{
	const CDmAttribute* pTypes =
		IsElementType(pElement, s_VariableSet) ? FindTypedAttribute(pElement, "variableTypes", AT_INT_ARRAY) : nullptr;
	const CDmAttribute* pSubTypes = FindTypedAttribute(pElement, "variableSubTypes", AT_INT_ARRAY);
	if (!pTypes || !pSubTypes)
		return true;
	const CUtlVector<int> types = pTypes->ArrayStorage<int>();
	const CUtlVector<int> subTypes = pSubTypes->ArrayStorage<int>();
	CDmArrayRef<CUtlSymbolLarge> names(pElement, "variableTypeNames", true);
	if (names.IsValid())
	{
		CUtlVector<CUtlSymbolLarge> list;
		for (int i = 0; i < types.Count(); ++i)
		{
			const int t = types[i];
			// A number outside the table becomes an empty name, so the new array keeps one entry
			// for each old type.
			const char* base = t >= 0 && t < static_cast<int>(std::size(s_VariableTypeNames)) ? s_VariableTypeNames[t] : "";
			const char* kind = nullptr;
			// A missing subtype matches no kind.
			if (t == RESOURCE_VARIABLE_TYPE && i < subTypes.Count())
			{
				const int64 subType = subTypes[i];
				for (const ResourceKind_t& row : s_ResourceKinds)
					if (ResourceKindCode(row.m_pExtension) == subType)
					{
						kind = row.m_pKind;
						break;
					}
			}
			char buf[64];
			if (kind)
				FormatString64(buf, "%s:%s", base, kind);
			// buf is filled only when a kind was found, so it must not be read otherwise. Type 31
			// with the code of "ztex" gives "resource:texture"; with an unknown code it gives
			// plain "resource".
			list.AddToTail(g_pDataModel->GetSymbol(kind ? buf : base));
		}
		names.CopyArray(list.Base(), list.Count());
	}
	pElement->RemoveAttribute("variableTypes");
	pElement->RemoveAttribute("variableSubTypes");
	return true;
}

// Derives the integer "fog_lighting" key from older switches. If neither of the branches below
// applies, the key is left exactly as it was, present or absent.
bool UpdateZmapV23_FogLighting(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || !(IsClass(pKeys, "light_environment") || IsClass(pKeys, "light_spot") ||
					  IsClass(pKeys, "light_ortho") || IsClass(pKeys, "light_omni")))
		return true;
	const bool bOmni = IsClass(pKeys, "light_omni");
	const bool bKeyExists = FindTypedAttribute(pKeys, "fog_lighting", AT_INT) != nullptr;
	const CDmAttribute* pFog = pElement->FindAttribute("volumefogenabled");
	bool bChosen = false;
	int value = 0;
	// An omni light that already has the key is reset to 0 without a look at the other switches.
	if (bKeyExists && bOmni)
		bChosen = true;
	else if (pFog)
	{
		const CDmAttribute* pShadows = FindTypedAttribute(pElement, "castshadows", AT_BOOL);
		const bool bShadows = pShadows && pShadows->GetValue<bool>();
		// The result is 1 only for a light that is not omni, has no integer key yet, and has both
		// shadows and volume fog switched on. All other combinations store 0.
		value = !bKeyExists && !bOmni && bShadows && pFog->GetValue<bool>() ? 1 : 0;
		bChosen = true;
	}
	if (bChosen)
		pKeys->SetValue<int>("fog_lighting", value);
	pKeys->RemoveAttribute("volumefogenabled");
	return true;
}

bool UpdateZmapV24_SnapshotExtension(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || !IsClass(pKeys, "info_particle_system") || !KeyHasNonEmptyText(pKeys, "snapshot_file"))
		return true;
	// The path is edited in its own buffer and written back as a whole, so the text from the key
	// is not modified in place.
	CBufferString path(GetKeyText(pKeys, "snapshot_file"));
	path.SetExtension("zsnap");
	SetKeyText(pKeys, "snapshot_file", path.Get());
	return true;
}

// Reads the array that step 9 fills, and accepts the same three node types as that step.
// Connections without an integer "targetType" do not gain one.
bool UpdateZmapV25_ConnectionTargetType(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_MapEntity) && !IsElementType(pElement, s_MapWorld) &&
		!IsElementType(pElement, s_MapPrefab))
		return true;
	if (const CDmAttribute* pData = FindTypedAttribute(pElement, "connectionsData", AT_ELEMENT_ARRAY))
		for (const DmElementHandle_t h : pData->ArrayStorage<DmElementHandle_t>())
			if (CDmAttribute* pType = FindTypedAttribute(ResolveElement(h), "targetType", AT_INT))
				pType->SetValue<int>(7);
	return true;
}

bool UpdateZmapV26_SecondaryLightColors(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys)
		return true;
	auto copyWhenMissing = [pKeys](const char* to, const char* from)
	{
		// A target key that exists as a string is kept even if it is empty, and an empty source is
		// not copied.
		if (!FindTypedAttribute(pKeys, to, AT_STRING) && KeyHasNonEmptyText(pKeys, from))
			SetKeyText(pKeys, to, GetKeyText(pKeys, from));
	};
	if (IsClass(pKeys, "env_global_light"))
		copyWhenMissing("ambientcolor3", "ambientcolor2");
	else if (IsClass(pKeys, "ent_orra_lightinfo"))
	{
		copyWhenMissing("shadow_secondary_color_day", "shadow_color_day");
		copyWhenMissing("shadow_secondary_color_night", "shadow_color_night");
	}
	return true;
}
