// Map document update steps 2 to 13: node types and identity, mesh data, the visibility manager, the root selection
// set, entity connections and prefab variables, and the first light, sky and flag key rewrites.
#include "mapupdate.h"

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>

namespace
{
// Element types are interned once here and compared through IsElementType. A step that takes a
// single element checks the type before it changes anything and returns true for a type it does
// not handle, so true from an early exit means there was nothing to convert.
const CDmInternedName s_VisibilityMgr("CVisibilityMgr");
const CDmInternedName s_MapSolid("CMapSolid");
const CDmInternedName s_DravikMesh("CDravikMesh");
const CDmInternedName s_RootElement("CMapRootElement");
const CDmInternedName s_SelectionSet("CMapSelectionSet");
const CDmInternedName s_ExtraVertexStream("CDmExtraVertexStream");
const CDmInternedName s_MeshDataStream("CDmePolygonMeshDataStream");
const CDmInternedName s_EditGameClassProps("EditGameClassProps");
const CDmInternedName s_MapEntity("CMapEntity");
const CDmInternedName s_MapWorld("CMapWorld");
const CDmInternedName s_MapPrefab("CMapPrefab");

// The node types whose stored id and name step 8 rewrites.
const CDmInternedName s_IdentityNodes[] = {CDmInternedName("CImagePlaneNode"), CDmInternedName("CManifestInstance"),
	CDmInternedName("CMapCordon"), CDmInternedName("CMapEntity"), CDmInternedName("CMapGameDataNode"),
	CDmInternedName("CMapGroup"), CDmInternedName("CMapMesh"), CDmInternedName("CMapPrefab"),
	CDmInternedName("CMapTerrain"), CDmInternedName("CMapTerrainCell"), CDmInternedName("CMapWorld"),
	CDmInternedName("CTerrainSelection"), CDmInternedName("CVisibilityMgr")};

// Adds one for each reference whose attribute has an owner, so two attributes of one element that
// both refer to h count as two. Step 4 depends on the exact count.
int CountReferringElements(DmElementHandle_t h)
{
	int count = 0;
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(h); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
		if (pAttr && pAttr->GetOwner())
			++count;
	}
	return count;
}

// Moves each component one place down, drops x and puts zero in w: (0.1, 0.2, 0.3, 0.4) becomes
// (0.2, 0.3, 0.4, 0). A second run would shift again and lose 0.2 as well, so a stream must pass
// through here only once.
void ShiftVector4ArrayLeft(CDmAttribute* pAttr)
{
	CDmArrayRef<Vector4D> array(pAttr);
	for (int i = 0; i < array.Count(); ++i)
	{
		const Vector4D v = array[i];
		array.Set(i, Vector4D(v.y, v.z, v.w, 0.0f));
	}
}
} // namespace

bool UpdateZmapV2_MapClassToMapNode(CDmElement** ppRoot, bool)
{
	RenameElementTypeRecursive(ppRoot ? *ppRoot : nullptr, "MapClass", "MapNode");
	return true;
}

// Collects the meshes in one walk and edits them after the walk has ended. In each mesh only the
// base state named "bind" is welded.
bool UpdateZmapV3_WeldBindPositions(CDmElement** ppRoot, bool)
{
	CElementVisitor_DmeMeshFinder finder;
	VisitElementGraph(ppRoot ? *ppRoot : nullptr, finder);
	for (CDmElement* pMesh : finder.m_Meshes)
	{
		const CDmAttribute* pStates = FindTypedAttribute(pMesh, "baseStates", AT_ELEMENT_ARRAY);
		if (!pStates)
			continue;
		for (const DmElementHandle_t h : pStates->ArrayStorage<DmElementHandle_t>())
		{
			CDmElement* pState = ResolveElement(h);
			if (!pState || Z_stricmp_fast(pState->GetName(), "bind") != 0)
				continue;
			CDmArrayRef<Vector> positions(FindTypedAttribute(pState, "position$0", AT_VECTOR3_ARRAY));
			CDmArrayRef<int> indices(FindTypedAttribute(pState, "position$0Indices", AT_INT_ARRAY));
			// The positions and the indices that select them are handed over as a pair. If either
			// array is absent or has another type, the state is left alone.
			if (positions.IsValid() && indices.IsValid())
				WeldPositions(positions, indices);
			// The first state named "bind" ends the search, whether or not its arrays could be
			// welded.
			break;
		}
	}
	return true;
}

// A node in this list with exactly one counted reference has no other holder, since the list
// itself supplies that reference, so its entry is dropped. Nodes and flags are parallel arrays:
// with nodes A, B, C and flags 0, 1, 0, a B that is listed only here takes its 1 along and leaves
// A, C with 0, 0.
bool UpdateZmapV4_PruneVisibilityNodes(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_VisibilityMgr) || !pElement->FindAttribute("nodes") ||
		!pElement->FindAttribute("hiddenFlags"))
		return true;
	CDmElementArrayRef nodes(FindTypedAttribute(pElement, "nodes", AT_ELEMENT_ARRAY));
	CDmArrayRef<int> flags(FindTypedAttribute(pElement, "hiddenFlags", AT_INT_ARRAY));
	// Going from the end keeps the indices still to be visited valid after a removal.
	for (int i = nodes.Count() - 1; i >= 0; --i)
	{
		const DmElementHandle_t h = nodes[i];
		// An entry whose handle does not resolve stays in the list together with its flag.
		if (!ResolveElement(h) || CountReferringElements(h) != 1)
			continue;
		nodes.Remove(i);
		// A flag list shorter than the node list has no entry to remove.
		if (i < flags.Count())
			flags.Remove(i);
	}
	return true;
}

// Turns a solid into a mesh node by lifting the inner "dmemesh" out of the element between them.
// The whole chain is resolved before the first change, so a solid with a broken link keeps its
// type and attributes.
bool UpdateZmapV5_SolidsToMeshes(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_MapSolid))
		return true;
	const CDmAttribute* pMeshAttr = FindTypedAttribute(pElement, "mesh", AT_ELEMENT);
	const CDmElement* pMesh = pMeshAttr ? ResolveElement(pMeshAttr->GetValue<DmElementHandle_t>()) : nullptr;
	if (!IsElementType(pMesh, s_DravikMesh))
		return true;
	const CDmAttribute* pDmeMeshAttr = FindTypedAttribute(pMesh, "dmemesh", AT_ELEMENT);
	CDmElement* pDmeMesh = pDmeMeshAttr ? ResolveElement(pDmeMeshAttr->GetValue<DmElementHandle_t>()) : nullptr;
	if (!pDmeMesh)
		return true;
	pElement->SetType("CMapMesh");
	// The inner mesh is attached to the node before "mesh", the link through which it was found,
	// is removed.
	pElement->SetValue<DmElementHandle_t>("dmemesh", pDmeMesh->GetHandle());
	pElement->RemoveAttribute("mesh");
	// States that carry the flag get it cleared; states without it do not gain one.
	if (const CDmAttribute* pStates = FindTypedAttribute(pDmeMesh, "baseStates", AT_ELEMENT_ARRAY))
		for (const DmElementHandle_t h : pStates->ArrayStorage<DmElementHandle_t>())
			if (CDmAttribute* pFlip = FindTypedAttribute(ResolveElement(h), "flipVCoordinates", AT_BOOL))
				pFlip->SetValue<bool>(false);
	return true;
}

// Moves the selection sets that are direct children of the world into a new set held by the root.
// Sets nested deeper in the world are not looked for.
bool UpdateZmapV6_RootSelectionSet(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_RootElement))
		return true;
	const CDmAttribute* pWorldAttr = FindTypedAttribute(pElement, "world", AT_ELEMENT);
	CDmElement* pWorld = pWorldAttr ? ResolveElement(pWorldAttr->GetValue<DmElementHandle_t>()) : nullptr;
	if (!pWorld)
		return true;
	// The new set gets the root's file id, so both belong to the same file.
	const DmElementHandle_t hSet = g_pDataModel->CreateElement("CMapSelectionSet", "RootSelectionSet",
		pElement->GetFileId());
	CDmElement* pSet = ResolveElement(hSet);
	if (!pSet)
		return true; // the world's children stay where they are
	CopyPassMark(pSet, pElement);
	// This happens before any child is examined, so a world without selection sets still gives the
	// root an empty set.
	pElement->SetValue<DmElementHandle_t>("rootSelectionSet", hSet);
	CDmElementArrayRef setChildren(pSet, "children", true);
	CDmElementArrayRef worldChildren(FindTypedAttribute(pWorld, "children", AT_ELEMENT_ARRAY));
	// Indices are gathered in rising order and removed from the highest down. With children a, S1,
	// b, S2 the list is 1, 3: index 3 goes first, so 1 still points at S1, and the new set
	// receives S1, S2 in their old order.
	CUtlVector<int> moved;
	for (int i = 0; i < worldChildren.Count(); ++i)
	{
		if (IsElementType(ResolveElement(worldChildren[i]), s_SelectionSet))
		{
			setChildren.AddToTail(worldChildren[i]);
			moved.AddToTail(i);
		}
	}
	for (int i = moved.Count() - 1; i >= 0; --i)
		worldChildren.Remove(moved[i]);
	return true;
}

// The same blend data comes in two layouts: an extra stream holds an attribute named after the
// semantic, while a mesh data stream gives the semantic as a string and keeps its values in
// "data".
bool UpdateZmapV7_ShiftBlendParams(CDmElement* pElement)
{
	if (IsElementType(pElement, s_ExtraVertexStream))
	{
		const CDmAttribute* pData = FindTypedAttribute(pElement, "m_pVertexData", AT_ELEMENT);
		CDmElement* pVertexData = pData ? ResolveElement(pData->GetValue<DmElementHandle_t>()) : nullptr;
		if (CDmAttribute* pParams = FindTypedAttribute(pVertexData, "VertexPaintBlendParams", AT_VECTOR4_ARRAY))
			ShiftVector4ArrayLeft(pParams);
	}
	else if (IsElementType(pElement, s_MeshDataStream))
	{
		const CDmAttribute* pSemantic = FindTypedAttribute(pElement, "semanticName", AT_STRING);
		if (pSemantic && std::strcmp(pSemantic->GetValue<CUtlSymbolLarge>().String(), "VertexPaintBlendParams") == 0)
			if (CDmAttribute* pData = FindTypedAttribute(pElement, "data", AT_VECTOR4_ARRAY))
				ShiftVector4ArrayLeft(pData);
	}
	return true;
}

// Step 15 looks up "nodeID" on the nodes handled here, so this rename has to come before it.
// Renaming the attribute keeps the stored number.
bool UpdateZmapV8_NodeIdsAndNames(CDmElement* pElement)
{
	for (const CDmInternedName& type : s_IdentityNodes)
	{
		if (!IsElementType(pElement, type))
			continue;
		pElement->RemoveAttribute("mapNodeName");
		if (CDmAttribute* pId = FindTypedAttribute(pElement, "id", AT_INT))
			pId->SetName("nodeID");
		if (std::strcmp(pElement->GetName(), "unnamed") == 0)
			pElement->SetName("");
		return true;
	}
	if (IsElementType(pElement, s_EditGameClassProps))
	{
		const char* name = pElement->GetName();
		if (*name && std::strcmp(name, "unnamed") != 0)
		{
			// The symbol is taken before SetName clears the element's name, because name points at
			// that text.
			const CUtlSymbolLarge nameSymbol = g_pDataModel->GetSymbol(name);
			pElement->SetValue<CUtlSymbolLarge>("targetname", nameSymbol);
			pElement->SetName("");
		}
	}
	return true;
}

// Moves the connections from the key element to the node itself, then, for prefabs only, turns the
// list of overridden keys into parallel name and value arrays.
bool UpdateZmapV9_ConnectionsAndPrefabOverrides(CDmElement* pElement)
{
	const bool bPrefab = IsElementType(pElement, s_MapPrefab);
	if (!bPrefab && !IsElementType(pElement, s_MapEntity) && !IsElementType(pElement, s_MapWorld))
		return true;
	CDmElement* pKeys = GetEntityKeys(pElement);
	if (pKeys)
	{
		if (const CDmAttribute* pConnections = pKeys->FindAttribute("connections"))
		{
			CDmAttribute* pData = pElement->FindAttribute("connectionsData");
			if (!pData)
				pData = pElement->CreateAttribute("connectionsData", AT_ELEMENT_ARRAY);
			if (pData && pData->GetType() == AT_ELEMENT_ARRAY)
			{
				pData->SetElementTypeSymbol(CDmElement::GetStaticTypeSymbol());
				CUtlVector<DmElementHandle_t> entries;
				// A handle that does not resolve is stored as an invalid one instead of being
				// skipped, so the later connections keep their positions.
				if (pConnections->GetType() == AT_ELEMENT_ARRAY)
					for (const DmElementHandle_t h : pConnections->ArrayStorage<DmElementHandle_t>())
						entries.AddToTail(ResolveElement(h) ? h : DMELEMENT_HANDLE_INVALID);
				CDmElementArrayRef(pData).CopyArray(entries.Base(), entries.Count());
			}
		}
		// The old attribute goes even when "connectionsData" exists with another type and nothing
		// was copied.
		pKeys->RemoveAttribute("connections");
	}
	if (!bPrefab)
		return true;
	CDmArrayRef<CUtlSymbolLarge> names(pElement, "variableOverrideNames", true);
	CDmArrayRef<CUtlSymbolLarge> values(pElement, "variableOverrideValues", true);
	const CDmAttribute* pOverrideKeys = FindTypedAttribute(pElement, "variableOverrideKeys", AT_STRING_ARRAY);
	if (pKeys && pOverrideKeys)
	{
		const CUtlVector<CUtlSymbolLarge> keys = pOverrideKeys->ArrayStorage<CUtlSymbolLarge>();
		names.EnsureCapacity(names.Count() + keys.Count());
		values.EnsureCapacity(values.Count() + keys.Count());
		for (const CUtlSymbolLarge& key : keys)
		{
			if (!*key.String())
				continue;
			// Each name is followed by exactly one value, so equal indices stay paired. Keys
			// "speed", "", "color" with speed set to "5" and no color give the names "speed",
			// "color" and the values "5" and an empty symbol.
			names.AddToTail(key);
			const char* value = GetKeyText(pKeys, key.String());
			values.AddToTail(value ? g_pDataModel->GetSymbol(value) : CUtlSymbolLarge());
		}
	}
	if (pKeys && KeyHasNonEmptyText(pKeys, "targetname"))
		pElement->SetValue<CUtlSymbolLarge>("targetName", g_pDataModel->GetSymbol(GetKeyText(pKeys, "targetname")));
	// The removals come last because the names, values and target name above are read through
	// these attributes and pKeys.
	pElement->RemoveAttribute("variableOverrideKeys");
	pElement->RemoveAttribute("entity_properties");
	return true;
}

bool UpdateZmapV10_LightClassNames(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys)
		return true;
	if (IsClass(pKeys, "light"))
		SetKeyText(pKeys, "classname", "light_omni");
	else if (IsClass(pKeys, "light_sun"))
		SetKeyText(pKeys, "classname", "light_directional");
	if (const char* text = GetKeyText(pKeys, "bouncescale"))
	{
		int v[4];
		// Only text with four integers is converted, and only the fourth counts: "255 255 255 51"
		// becomes "0.200000". Any other text is replaced by "1.0".
		if (std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4)
		{
			char buf[64];
			FormatString64(buf, "%f", static_cast<float>(v[3]) / 255.0f);
			SetKeyText(pKeys, "bouncescale", buf);
		}
		else
			SetKeyText(pKeys, "bouncescale", "1.0");
	}
	return true;
}

bool UpdateZmapV11_SkyMaterialExtension(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || !IsClass(pKeys, "env_sky"))
		return true;
	if (const char* text = GetKeyText(pKeys, "skyname"))
	{
		CBufferString path(text);
		path.SetExtension(".zmat");
		SetKeyText(pKeys, "skyname", path.Get());
	}
	return true;
}

// Relies on step 10 having renamed "light" and "light_sun", since the old class names are not
// accepted here. "_light" itself stays in place.
bool UpdateZmapV12_LightColorAndBrightness(CDmElement* pElement)
{
	CDmElement* pKeys = IsElementType(pElement, s_MapEntity) ? GetEntityKeys(pElement) : nullptr;
	if (!pKeys || !(IsClass(pKeys, "light_omni") || IsClass(pKeys, "light_spot") || IsClass(pKeys, "light_directional")))
		return true;
	const char* text = GetKeyText(pKeys, "_light");
	if (!text)
		return true;
	// Numbers absent from the text keep these defaults. "255 240 200 510" gives the color "255 240
	// 200" and the brightness 2.000000, while "255 240 200" alone gives 1.000000.
	int r = 0, g = 0, b = 0, a = 255;
	std::sscanf(text, "%d %d %d %d", &r, &g, &b, &a);
	char buf[64];
	FormatString64(buf, "%d %d %d", r, g, b);
	SetKeyText(pKeys, "color", buf);
	FormatString64(buf, "%f", static_cast<float>(a) / 255.0f);
	SetKeyText(pKeys, "brightness", buf);
	return true;
}

bool UpdateZmapV13_SpawnFlagsAndGridSpacing(CDmElement* pElement)
{
	if (IsElementType(pElement, s_MapEntity))
	{
		// The symbol table matches names with regard to case, so this is a key of its own beside "spawnflags".
		CDmElement* pKeys = GetEntityKeys(pElement);
		if (pKeys && GetKeyText(pKeys, "spawnFlags"))
			pKeys->RemoveAttribute("spawnFlags");
	}
	else if (IsElementType(pElement, s_RootElement))
	{
		if (CDmAttribute* pGrid = FindTypedAttribute(pElement, "gridspacing", AT_INT))
		{
			// The number is held in a local across the type change and written back as a float, so
			// 64 becomes 64.0 whatever ChangeType does with the old data. If the change is
			// refused, nothing is written.
			const int value = pGrid->GetValue<int>();
			if (pGrid->ChangeType(AT_FLOAT))
				pGrid->SetValue<float>(static_cast<float>(value));
		}
	}
	return true;
}
