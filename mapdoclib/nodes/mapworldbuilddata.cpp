// The world's part of the world build: the detail props its document places.
#include <mapdoclib/nodes/mapworld.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/nodes/mapbuildrecord.h>

void CMapWorld::CollectWorldBuildData(MapBuildContext_t* /*context*/, MapBuildRecord_t* record)
{
	CMapDoc* doc = GetMapDoc();
	CDetailPropObjectManager* objects = doc ? doc->GetDetailPropObjects() : nullptr;
	if (!objects || !record)
		return;
	objects->CollectDetailProps(&record->m_DetailProps);
}
