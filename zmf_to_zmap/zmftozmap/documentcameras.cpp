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

static void ConvertOneVisGroup(CZMFtoZMAP* conv, KeyValues* block, CSelectionSetManager* manager)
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
	if (manager->FindSelectionSet(name.Get(), nullptr))
	{
		CUtlString unique;
		manager->MakeUniqueName(name.Get(), &unique);
		name = unique;
	}
	// Nested old groups become sets at the top of the tree too.
	CMapSelectionSet* set = manager->GetOrCreateSelectionSet(name.Get(), nullptr);
	conv->m_VisGroupSetsById.Insert(id, set);
	for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
		ConvertOneVisGroup(conv, sub, manager);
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
	CSelectionSetManager* manager = converter->m_pDoc->GetRootElement()->GetSelectionSetManager();
	for (KeyValues* block = visGroups->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
		ConvertOneVisGroup(converter, block, manager);
}
