// The tile mesh's stored face element: written from the face records just before a save, read back once after a
// load. Stored data is outside input: every array is read only to its own length and bad indices are skipped.
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tilemeshdata.h>
#include <mapdoclib/tiles/tilemeshface.h>

#include <datamodel/dmelementfactory.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

// Converts face records to flat parallel arrays and back. Writing collects the live records, sorts
// them by face index and emits one entry per face in each plain array, while configurations and
// properties become variable-length runs in the same face order. Reading first finds or creates
// the records, then applies properties, and finally assigns tile sets, materials, configurations
// and tints. Everything depends on position i meaning the same face in every array, so a skipped
// face must still use up its runs. The manager's tile set slots have to be set before reading,
// because configurations are resolved through them.
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeTileMesh, CDmeTileMesh, CDmElement, 0)

void CDmeTileMesh::OnConstruction()
{
	m_FaceIds.Init(this, "faceIds");
	m_TileSetAssignments.Init(this, "tileSetAssignments");
	m_MaterialSetAssignments.Init(this, "materialSetAssignments");
	m_FaceTintColors.Init(this, "faceTintColors");
	m_TileConfiguration.Init(this, "tileConfiguration");
	m_PropertyNameIndices.Init(this, "propertyNameIndices");
	m_PropertyValueIndices.Init(this, "propertyValueIndices");
	m_PropertyStrings.Init(this, "propertyStrings");
}

namespace
{
// The end mark of a face's run of properties in both index lists.
constexpr int32 kPropertyRunEnd = -1;

// Case-sensitive pool of distinct strings in order of first use. Indices are full ints: a pool past 65,535 strings
// keeps counting instead of running into the end mark.
class CTileMeshStringPool
{
public:
	// Returns the existing index for a known string: adding "open", "closed", "open" gives 0, 1,
	// 0. Null is pooled as an empty string.
	int32 Add(const char* text)
	{
		const auto [it, added] = m_Index.emplace(text ? text : "", static_cast<int32>(m_Strings.size()));
		// Pointers to the map's keys stay valid when an unordered_map rehashes, so the ordered
		// list can refer to them without copying the text.
		if (added)
			m_Strings.push_back(&it->first);
		return it->second;
	}
	int32 Count() const { return static_cast<int32>(m_Strings.size()); }
	const char* Get(int32 i) const { return m_Strings[static_cast<size_t>(i)]->c_str(); }

private:
	std::unordered_map<std::string, int32> m_Index;
	std::vector<const std::string*> m_Strings;
};

// Never returns null, which matters because SetProperty treats a null value as a request to remove
// the property.
const char* PoolString(const CDmeTileMesh* element, int32 index)
{
	if (index < 0 || index >= element->m_PropertyStrings.Count())
		return "";
	const CUtlSymbolLarge& symbol = element->m_PropertyStrings[index];
	return symbol.IsValid() && symbol.String() ? symbol.String() : "";
}
} // namespace

void WriteTileMeshData(CTileMeshFaceManager* manager, CDmeTileMesh* element)
{
	if (!manager || !element)
		return;
	const CDravikPolyMesh* mesh = manager->GetMesh();
	CUtlVector<TileMeshFaceEntry_t> stored;
	for (int32 i = 0; mesh && i < manager->GetFaceCount(); ++i)
	{
		const CTileMeshFace* face = manager->GetFace(i);
		// Leaves out records whose face is gone and records that the handle map no longer returns,
		// so a face index is not stored twice.
		if (!manager->IsLiveFace(face->GetFaceHandle()) || manager->FindFace(face->GetFaceHandle()) != face)
			continue;
		stored.AddToTail({mesh->GetFaceRecordIndex(face->GetFaceHandle()), face});
	}
	if (stored.Count() > 1)
	{
		// Sorting by face index makes the stored order independent of the record list, which
		// removals reorder.
		std::sort(stored.begin(), stored.end(),
			[](const TileMeshFaceEntry_t& a, const TileMeshFaceEntry_t& b) { return a.m_nIndex < b.m_nIndex; });
	}

	const int32 n = stored.Count();
	CUtlVector<int> faceIds;
	CUtlVector<int> tileSets;
	CUtlVector<int> materialSets;
	CUtlVector<Color> tints;
	CUtlVector<int32> configuration;
	BuildTileConfigurationArray(stored, &configuration);
	CUtlVector<int> names;
	CUtlVector<int> values;
	CTileMeshStringPool pool;
	for (const TileMeshFaceEntry_t& entry : stored)
	{
		const CTileMeshFace* face = entry.m_pFace;
		faceIds.AddToTail(entry.m_nIndex);
		tileSets.AddToTail(face->GetTileSetMapIndex());
		materialSets.AddToTail(face->GetMaterialSetIndex());
		tints.AddToTail(face->GetTintColor());
		for (const TileMeshFaceProperty_t& property : face->GetProperties())
		{
			// Names and values share one pool. A face with color = red followed by a face without
			// properties gives strings {color, red}, names {0, -1, -1} and values {1, -1, -1}.
			names.AddToTail(pool.Add(property.m_Name.Get()));
			values.AddToTail(pool.Add(property.m_Value.Get()));
		}
		names.AddToTail(kPropertyRunEnd);
		values.AddToTail(kPropertyRunEnd);
	}
	CUtlVector<CUtlSymbolLarge> strings;
	for (int32 i = 0; i < pool.Count(); ++i)
		strings.AddToTail(DmInternString(pool.Get(i)));

	element->m_FaceIds.CopyArray(faceIds.Base(), n);
	element->m_TileSetAssignments.CopyArray(tileSets.Base(), n);
	element->m_MaterialSetAssignments.CopyArray(materialSets.Base(), n);
	element->m_FaceTintColors.CopyArray(tints.Base(), n);
	element->m_TileConfiguration.CopyArray(configuration.Base(), configuration.Count());
	element->m_PropertyStrings.CopyArray(strings.Base(), strings.Count());
	element->m_PropertyNameIndices.CopyArray(names.Base(), names.Count());
	element->m_PropertyValueIndices.CopyArray(values.Base(), values.Count());
}

void ReadTileMeshData(CTileMeshFaceManager* manager, CDmeTileMesh* element, CTileSetMapManager* mapManager)
{
	if (!manager || !element || !manager->GetMesh())
		return;
	const CDravikPolyMesh& mesh = *manager->GetMesh();
	const int32 n = element->m_FaceIds.Count();
	CUtlVector<CTileMeshFace*> records;
	records.SetCount(n);
	for (int32 i = 0; i < n; ++i)
	{
		// An id outside the mesh's faces names nothing: no record is made for it.
		const FaceHandle_t face = mesh.GetFaceByRecordIndex(element->m_FaceIds[i]);
		// A null entry keeps the position of an id that names no live face, so later entries still
		// line up with their own data.
		records[i] = manager->IsLiveFace(face) ? manager->FindOrCreateFace(face, mapManager) : nullptr;
	}

	// The two index lists are read in pairs, so a longer list is cut to the length of the shorter.
	const int32 slots = std::min(element->m_PropertyNameIndices.Count(), element->m_PropertyValueIndices.Count());
	for (int32 j = 0, i = 0; j < slots && i < n; ++j)
	{
		const int32 name = element->m_PropertyNameIndices[j];
		const int32 value = element->m_PropertyValueIndices[j];
		// A negative index in either list ends the run and moves on to the next face, even if the
		// current one has no record.
		if (name < 0 || value < 0)
		{
			++i;
			continue;
		}
		if (records[i])
			records[i]->SetProperty(PoolString(element, name), PoolString(element, value));
	}

	const int32 configurationCount = element->m_TileConfiguration.Count();
	const int* configuration = element->m_TileConfiguration.Base();
	// Each face needs at least its count entry, so an array shorter than the number of faces
	// cannot be complete and is ignored as a whole.
	bool useConfiguration = configurationCount >= n;
	int32 cursor = 0;

	CUtlVector<CMapTileObject*> maps;
	manager->GetTileSetMaps(&maps, nullptr);
	TileInstanceDesc_t desc;
	for (int32 j = 0; j < n; ++j)
	{
		desc.Clear();
		if (useConfiguration)
		{
			// A count that is negative or runs past the end stops the walk: later faces get no configuration.
			const int32 k = cursor < configurationCount ? configuration[cursor] : -1;
			// Comparing k with what remains avoids adding an unchecked stored value to the cursor.
			// With {2, 17, 40, 0} and two faces, the first takes 17 and 40, the cursor moves to 3,
			// and the second has an empty list.
			if (k < 0 || k > configurationCount - cursor - 1)
				useConfiguration = false;
			else
			{
				desc.ReadNodeList(configuration + cursor + 1, k);
				cursor += 1 + k;
			}
		}
		// Tested only after the cursor has moved, so a face without a record still consumes its
		// node list.
		CTileMeshFace* record = records[j];
		if (!record)
			continue;
		// The tile set index must be set first: changing it clears the tile instances and resets
		// the material set, which would undo the assignments that follow.
		if (j < element->m_TileSetAssignments.Count())
			record->SetTileSetMapIndex(element->m_TileSetAssignments[j]);
		if (j < element->m_MaterialSetAssignments.Count())
			record->SetMaterialSetIndex(element->m_MaterialSetAssignments[j]);
		const int32 slot = record->GetTileSetMapIndex();
		if (slot >= 0 && slot < maps.Count())
			record->SetTileConfiguration(desc, maps[slot]);
		if (j < element->m_FaceTintColors.Count())
			record->SetTintColor(element->m_FaceTintColors[j]);
	}

	if (!manager->GetNode() || !manager->GetNode()->IsInManagedWorld())
		UpdateAllTileFaces(manager, TILE_PICK_KEEP_CURRENT);
}
