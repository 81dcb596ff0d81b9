// The helper set of an entity as far as this branch's documents ask for it: they are made at helper level 0, so no
// helper is ever created and no entity has a model helper. The full helper set replaces this file when the helper
// kinds land.
#include <mapdoclib/entities/mapentity.h>

#include "mapentityclass.h"

#include <mapdoclib/document/mapdoc.h>

void CMapEntity::RebuildHelpers(bool flags)
{
	RebuildHelpersForClass(EntityClassOf(this), flags ? 1 : 0);
}

void CMapEntity::RebuildHelpersForClass(CGameDataClass* /*gameClass*/, int32 /*flags*/)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc || doc->GetHelperMode() == 0)
		return;
	MarkBoundsDirty(false);
}

void CMapEntity::AddBoundingBoxHelper(CGameDataClass*, CMapDoc*) {}

void CMapEntity::AddHelpers(CBaseHelper** helpers, int32 count, CMapDoc* doc)
{
	if (!helpers || count < 1)
		return;
	CMapGameDataNode::AddHelpers(helpers, count, doc);
}

CModelHelper* CMapEntity::FindModelHelper() const
{
	return nullptr;
}

void ValidateModelHelperStreams(CMapEntity*) {}

bool ModelHelperHasAnimGraph(const CModelHelper*)
{
	return false;
}

bool ModelHelperAnimGraphEnabled(const CModelHelper*)
{
	return false;
}

bool HelpersIntersectBox(CMapNode*, const Vector&, const QAngle&, const Vector&, const Vector&)
{
	return false;
}

void NotifyHelpersRenderAttributesChanged(CMapNode*) {}

void ExportModelHelperData(CMapEntity*, CMapEntityBuildRecord*) {}
