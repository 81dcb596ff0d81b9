// What the world build collects from the nodes of a document (CMapNode::CollectWorldBuildData). The build's context
// (MapBuildContext_t) is the build's own; the nodes here read nothing from it.
#pragma once

#include <plinth0/utlvector.h>
#include <toolutils2/detailprops/detailpropgeometry.h>

struct MapBuildRecord_t
{
	// Every placed detail prop of the document in world space, one entry per model name, material group, fade sizes
	// and shadow flag; the world fills it.
	CUtlVector<DetailPropModelPoints_t> m_DetailProps;
};
