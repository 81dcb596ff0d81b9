// The document's instance-data store and its after-load conversions (material replacement, model states).
#include <mapdoclib/document/mapdoc.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <datamodel/dmattribute.h>
#include <mapdoclib/bake/bakedlightinghandoff.h>
#include <mapdoclib/document/mapdocutilities.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

// Manages the lifetime of the document's instance-data store and passes load, save, registration
// and bake requests on to it. The store has to be created before the others have an effect, as
// they do nothing without it. The two conversions work on the document's world directly and do not
// use the store.
void CMapDoc::CreateNodeInstanceDataStore()
{
	// A repeated call keeps the existing store and whatever it has loaded.
	if (m_pNodeInstanceData)
		return;
	m_pNodeInstanceData = new CNodeInstanceDataStore();
	m_pNodeInstanceData->SetDocument(this);
	m_pNodeInstanceData->SetLightingSink(&GetBakedLightingHandOff());
}

void CMapDoc::DestroyNodeInstanceDataStore()
{
	delete m_pNodeInstanceData;
	// Reset so that later calls see no store and a new one can be created.
	m_pNodeInstanceData = nullptr;
}

void CMapDoc::LoadNodeInstanceData()
{
	if (m_pNodeInstanceData && m_pRootElement)
		m_pNodeInstanceData->Load(m_pRootElement->m_NodeInstanceData);
}

void CMapDoc::SetNodeInstancePathPresence(CMapNode* node, const CUtlVector<CMapInstancePath>& paths, bool present)
{
	// A node registered for its placements gets their stored records (those it was not handed yet).
	if (!m_pNodeInstanceData || !node)
		return;
	if (present)
		m_pNodeInstanceData->ApplyOnRegistration(node, paths);
	else
		m_pNodeInstanceData->ForgetPlacements(node, paths);
}

void CMapDoc::SaveNodeInstanceData(int flags)
{
	// Only the lowest bit of the flags reaches the store, as a bool.
	if (m_pNodeInstanceData && m_pRootElement)
		m_pNodeInstanceData->Save(m_pRootElement->FindAttribute("nodeInstanceData"), (flags & 1) != 0);
}

void CMapDoc::BakeNodeInstanceData(int flags)
{
	// The caller's flags are kept, and writing onto the nodes is always added.
	if (m_pNodeInstanceData)
		m_pNodeInstanceData->ReapplyAll(flags | CNodeInstanceDataStore::REAPPLY_ONTO_NODES);
}

void CMapDoc::ReplaceMaterialsFromFile(CUtlBuffer& file)
{
	CUtlVector<MaterialReplacement_t> replacements;
	// Only the unread part of the buffer is parsed: with the get position at 4 and the put
	// position at 100, 96 bytes starting at offset 4. With nothing unread the replacement list
	// stays empty.
	const int available = file.TellPut() - file.TellGet();
	if (available > 0)
		ParseMaterialReplacements(static_cast<const char*>(file.Base()) + file.TellGet(), available, &replacements);
	ApplyMaterialReplacements(m_pWorld, replacements);
}

void CMapDoc::ConvertModelStateEntities()
{
	KeyValues* gameInfo = g_pApplication ? g_pApplication->GetGameInfo() : nullptr;
	KeyValues* section = gameInfo ? gameInfo->FindKey("Dravik/ModelStateAutoConversionEntities") : nullptr;
	if (!section || !m_pWorld)
		return;
	// Each value in the section names one entity class, converted in the order listed; the keys'
	// own names are not used.
	for (KeyValues* key = section->GetFirstValue(); key; key = key->GetNextValue())
		ConvertModelStateOfClass(m_pWorld, key->GetString());
}
