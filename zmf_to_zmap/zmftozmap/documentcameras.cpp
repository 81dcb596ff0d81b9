// The old map's stored cameras, and its visibility groups as stored selection sets.
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <string>
#include <unordered_map>

static Vector ReadBracketedVector(KeyValues* block, const char* key)
{
	Vector v(0.0f, 0.0f, 0.0f);
	const char* text = block->GetString(key, "");
	if (text && *text)
		std::sscanf(text, "[%f %f %f]", &v.x, &v.y, &v.z);
	// NaN and infinities are no place a camera can stand or look at: those axes read as 0, as a missing number does.
	for (int i = 0; i < 3; ++i)
		v[i] = KeyFiniteOr(v[i], 0.0f);
	return v;
}

void CZMFtoZMAP::ConvertCameras(KeyValues* cameras)
{
	if (!cameras || !m_pDoc || !m_pDoc->GetRootElement())
		return;
	CMapRootElement* root = m_pDoc->GetRootElement();
	CStoredCameras* stored = g_pDataModel->GetElement<CStoredCameras>(root->m_h3DCameras);
	if (!stored)
		return;
	// Every value goes through its attribute: a value set on the member alone counts as never set and is not saved.
	const int activeCamera = cameras->GetInt("activecamera", 0);
	stored->SetValue<int>("activecamera", activeCamera);
	CDmArrayAttributeOp<DmElementHandle_t> list(stored->FindAttribute("cameras"));
	for (KeyValues* block = cameras->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		const DmElementHandle_t handle = g_pDataModel->CreateElement("CStoredCamera", nullptr, root->GetFileId());
		CStoredCamera* camera = g_pDataModel->GetElement<CStoredCamera>(handle);
		if (!camera)
			continue;
		const int index = list.Count();
		list.InsertBefore(index, handle);
		camera->SetValue<Vector>("position", ReadBracketedVector(block, "position"));
		camera->SetValue<Vector>("lookat", ReadBracketedVector(block, "look"));
		if (index == activeCamera)
			root->SetValue<DmElementHandle_t>("defaultcamera", handle);
	}
}

namespace
{
// The names of the document's stored sets, compared as the selection-set manager compares them (letter case
// ignored), each naming the set the manager's search would find first. A search of the manager walks every set, so
// asking it for each of a map's visibility groups would cost the square of their number.
class CZmfSetNameIndex
{
public:
	explicit CZmfSetNameIndex(CSelectionSetManager* manager) : m_pManager(manager)
	{
		CUtlVector<CMapSelectionSet*> sets;
		manager->CollectAllSets(&sets);
		for (CMapSelectionSet* set : sets)
			m_Sets.emplace(Key(set->GetName()), set);
	}
	bool Has(const char* name) const { return m_Sets.count(Key(name)) != 0; }
	// The set of that name, made at the top of the tree when there is none.
	CMapSelectionSet* GetOrCreate(const char* name)
	{
		const auto found = m_Sets.find(Key(name));
		if (found != m_Sets.end())
			return found->second;
		CMapSelectionSet* set = m_pManager->CreateStoredSelectionSet(name, nullptr, nullptr);
		if (set)
			m_Sets.emplace(Key(set->GetName()), set);
		return set;
	}
	CSelectionSetManager* Manager() const { return m_pManager; }

private:
	static std::string Key(const char* name)
	{
		std::string key(name ? name : "");
		for (char& c : key)
			c = Z_ToLowerAscii(c);
		return key;
	}

	CSelectionSetManager* m_pManager;
	std::unordered_map<std::string, CMapSelectionSet*> m_Sets;
};
} // namespace

static void ConvertOneVisGroup(CZMFtoZMAP* conv, KeyValues* block, CZmfSetNameIndex& sets)
{
	if (Z_stricmp_fast(block->GetName(), "visgroup") != 0)
		return;
	const int32 id = block->GetInt("visgroupid", -1);
	if (id <= 0)
	{
		Warning("Encounter visgroup with no id, skipping\n");
		return;
	}
	if (conv->m_VisGroupSetsById.HasElement(id))
	{
		Warning("Multiple VisGroups with the same id: %i\n", id);
		return;
	}
	CUtlString name(block->GetString("name", "unnamed"));
	if (sets.Has(name.Get()))
	{
		CUtlString unique;
		sets.Manager()->MakeUniqueName(name.Get(), &unique);
		name = unique;
	}
	// Nested old groups become sets at the top of the tree too.
	CMapSelectionSet* set = sets.GetOrCreate(name.Get());
	conv->m_VisGroupSetsById.Insert(id, set);
	for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
		ConvertOneVisGroup(conv, sub, sets);
}

void ConvertVisGroups(CZMFtoZMAP* converter, KeyValues* visGroups)
{
	if (!visGroups)
	{
		Warning("CZMFtoZMAP: missing visgroups key\n");
		return;
	}
	if (!converter->m_pDoc || !converter->m_pDoc->GetRootElement())
		return;
	CZmfSetNameIndex sets(converter->m_pDoc->GetRootElement()->GetSelectionSetManager());
	for (KeyValues* block = visGroups->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
		ConvertOneVisGroup(converter, block, sets);
}
