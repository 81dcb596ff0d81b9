// The geometry post-pass of the old-map walk: displacement meshes welded into terrain, then the passes that need
// every node.
#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/meshmerge.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <quarn1importlib/importsettings.h>

namespace
{
constexpr const char* GEOMETRY_DISPLACEMENT_SET = "zmf displacements";
constexpr int GEOMETRY_SMOOTH_EDGES = 2;
constexpr uint8 GEOMETRY_ONLY_BAKED_SHADOWS = 3;
constexpr SelectionMode_t GEOMETRY_SELECTION_ADD = 2;
} // namespace

// Works in a fixed order: displacement meshes are welded and set up, then water, overlays and
// light probe volumes follow. The three lists at the end are cleared even when there is no
// document.
void CZMFtoZMAP::PostProcessGeometry()
{
	if (m_pDoc)
	{
		CMapRootElement* root = m_pDoc->GetRootElement();
		CSelectionSetManager* sets = root ? root->GetSelectionSetManager() : nullptr;
		CMapSelectionSet* displacementSet = nullptr;
		// With instances merged, or without a root element, the pointer stays null and the welded
		// meshes join no set.
		if (sets && !ShouldMergeInstances())
			displacementSet = sets->GetOrCreateSelectionSet(GEOMETRY_DISPLACEMENT_SET, nullptr);

		// A vector of CMapMesh pointers does not convert to one of CMapNode pointers, so the list
		// is copied; the member is then emptied before the merge runs.
		CUtlVector<CMapNode*> displacementMeshes;
		for (CMapMesh* mesh : m_DisplacementMeshes)
			displacementMeshes.AddToTail(mesh);
		m_DisplacementMeshes.RemoveAll();
		CUtlVector<CMapNode*> welded;
		MergeOpenEdgesAndMeshes(*m_pDoc, displacementMeshes, &welded);

		for (CMapNode* node : welded)
		{
			CMapMesh* mesh = dynamic_cast<CMapMesh*>(node);
			if (!mesh)
				continue;
			mesh->SetAttributeValueFromString("visexclude", "1");
			mesh->CenterPivotOnMesh();
			PolygonMeshHandleList_t edges;
			mesh->GetMesh().GetAllEdges(edges);
			mesh->GetMesh().AssignSmoothingModeToEdges(edges, GEOMETRY_SMOOTH_EDGES);
			mesh->SetDisableShadows(GEOMETRY_ONLY_BAKED_SHADOWS);
			if (displacementSet)
			{
				CObjectSelectionSet selection(mesh);
				displacementSet->AddItemsFromSelection(&selection, GEOMETRY_SELECTION_ADD, 0);
			}
		}

		CreateFuncWaterEntities();
		PlaceStaticOverlays();
		FitLightProbeVolumes();
		// Has to come after the loop that fills the set: when nothing was welded, the displacement
		// set created above is still empty.
		if (sets)
			sets->RemoveEmptySelectionSets();
	}
	m_CreatedNodes.RemoveAll();
	m_StaticOverlays.RemoveAll();
	m_LightProbeVolumes.RemoveAll();
}
