// The map reference: an owner that is not a node of another map file holds that file through it (a tile grid's base
// map). It forwards the file manager's save steps to the loaded root and tells its owner when the file comes and goes.
#include <mapdoclib/tiles/grasstilemgr.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/instances/mapprefab.h>

CMapReference::~CMapReference()
{
	// Only the file manager's record goes: the owner is being torn down and is not told.
	m_pOwner = nullptr;
	GetMapFileManager().RemoveReference(this);
	m_pRoot = nullptr;
}

void CMapReference::PreSaveMapFile(bool /*flag*/)
{
	if (m_pRoot)
		PreSaveMapRoot(m_pRoot);
}

void CMapReference::PostSaveMapFile()
{
	if (m_pRoot)
		PostSaveMapRoot(m_pRoot);
}

bool CMapReference::QueryHost()
{
	CMapDoc* doc = m_pOwner ? m_pOwner->GetMapDoc() : nullptr;
	return doc ? doc->QueryHost() : false;
}

bool CMapReference::IsReferencedBy(const void* other)
{
	CMapDoc* doc = m_pOwner ? m_pOwner->GetMapDoc() : nullptr;
	return doc && other == static_cast<const void*>(static_cast<IMapFileReference*>(doc));
}

void CMapReference::OnMapFileLoaded(CMapRootElement* root, int reason)
{
	m_pRoot = root;
	if (m_pOwner)
		m_pOwner->OnReferencedMapLoaded(this, root, reason);
}

void SetMapReferencePath(IMapFileReference* reference, const char* path)
{
	if (!reference)
		return;
	GetMapFileManager().RemoveReference(reference);
	if (path && *path)
		GetMapFileManager().LoadMapFile(reference, path);
}
