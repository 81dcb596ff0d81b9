// The overlay's part of procedural pass 3: one job per instance path, which projects the instance when it is dirty
// and applies the instance's vertex paint.
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/overlays/staticoverlayworldgather.h>
#include <mathlib/matrix3x4.h>

#include <algorithm>
#include <unordered_set>

namespace
{
// Geometry query flags of the projection by mode: 0x01 meshes, 0x02 and 0x04 the two kinds of model instances,
// 0x08 no culling by bounds, 0x10 no tool materials, 0x20 no non-solid materials, 0x80 no editor-only nodes.
struct OverlayGatherFlagsRow_t
{
	StaticOverlayProjectionMode_t m_Mode;
	int32 m_nFlags;
};
constexpr OverlayGatherFlagsRow_t s_OverlayGatherFlags[] = {
	{STATIC_OVERLAY_PROJECT_WORLD, 0xB1},
	{STATIC_OVERLAY_PROJECT_MODELS, 0xB6},
	{STATIC_OVERLAY_PROJECT_TARGETS, 0xB7},
};
constexpr int32 kOverlayGatherAll = 0xB7;
constexpr int32 kOverlayGatherNoCulling = 0x08;

// True when the gather of another target walks into the node: every node from the node up to that target is one
// the walk enters (visible, not held back by its layer, not editor-only since target projection always leaves
// those out, and not the target of an instance, which the walk passes by).
bool IsReachedThroughAnotherTarget(const CMapNode* node, const std::unordered_set<const CMapNode*>& targets)
{
	const CMapNode* child = node;
	while (const CMapNode* parent = child->GetParent())
	{
		if (CMapNode::HasTargetReferences(child, 0))
			return false;
		if (!parent->IsVisible() || parent->IsSuppressedByLayer() || parent->IsEditorOnly())
			return false;
		if (targets.count(parent))
			return true;
		child = parent;
	}
	return false;
}

// Each target's geometry is gathered once: a node listed twice, or lying below another target (a mesh picked with
// its group), would give two surfaces on one spot, and a translucent overlay would show at twice its opacity.
void KeepTargetsGatheredOnce(CUtlVector<CMapNode*>& targets)
{
	std::unordered_set<const CMapNode*> all(targets.begin(), targets.end());
	std::unordered_set<const CMapNode*> kept;
	int next = 0;
	for (int i = 0; i < targets.Count(); ++i)
	{
		CMapNode* node = targets[i];
		if (!kept.insert(node).second || IsReachedThroughAnotherTarget(node, all))
			continue;
		targets[next++] = node;
	}
	targets.RemoveMultiple(next, targets.Count() - next);
}

int32 OverlayGatherFlags(StaticOverlayProjectionMode_t mode, float projectionFar)
{
	int32 flags = kOverlayGatherAll;
	for (const OverlayGatherFlagsRow_t& row : s_OverlayGatherFlags)
	{
		if (row.m_Mode == mode)
			flags = row.m_nFlags;
	}
	// A target overlay without depth still finds its targets: their bounds cannot be culled against a flat box.
	if (mode == STATIC_OVERLAY_PROJECT_TARGETS && !(projectionFar > 0.0f))
		flags |= kOverlayGatherNoCulling;
	return flags;
}

class CStaticOverlayInstanceUpdateJob final : public IProceduralUpdateJob
{
public:
	CStaticOverlayInstanceUpdateJob(CStaticOverlayInstanceData* data, CMapStaticOverlay* overlay, CMapNode* searchRoot,
		CNodeInstanceDataStore* store, const matrix3x4_t& localMatrix, const CUtlVector<CMapNode*>& targets)
		: m_pData(data), m_pOverlay(overlay), m_pSearchRoot(searchRoot), m_pStore(store), m_LocalMatrix(localMatrix)
	{
		m_nMode = overlay->GetProjectionMode();
		m_Settings.m_flProjectionFar = overlay->GetProjectionFar();
		m_Settings.m_bProjectOnBackFaces = overlay->GetProjectOnBackFaces();
		m_Settings.m_flBackFacingAngle = overlay->GetBackFacingAngle();
		m_Settings.m_bUseBaseNormals = overlay->GetUseBaseNormals();
		m_Settings.m_nGatherFlags = OverlayGatherFlags(m_nMode, m_Settings.m_flProjectionFar);
		m_Targets = targets;
		if (m_nMode != STATIC_OVERLAY_PROJECT_TARGETS && searchRoot)
			m_pWorldGather = CStaticOverlayWorldGather::Join(searchRoot, m_Settings.m_nGatherFlags);
	}

	void Prepare() override {}
	void Execute() override
	{
		const CDravikPolyMesh& mesh = m_pOverlay->GetMesh();
		const CNodeInstanceRenderData* renderData = m_pOverlay->FindInstanceData(m_pData->GetInstancePath());
		// The adjust values are read when the job runs, so an edit made after queueing still reaches the surface.
		StaticOverlayProjectionSettings_t settings = m_Settings;
		settings.m_nMaterialAdjustWord = PackMaterialAdjustParams(m_pOverlay);
		if (m_nMode == STATIC_OVERLAY_PROJECT_TARGETS)
			m_pData->ProjectOntoTargets(mesh, renderData, m_Targets, m_LocalMatrix, settings);
		else if (m_pWorldGather)
			m_pData->ProjectOntoWorld(mesh, renderData, *m_pWorldGather, m_LocalMatrix, settings);
		else
			m_pData->ProjectOntoWorld(mesh, renderData, m_pSearchRoot, m_LocalMatrix, settings);

		if (!m_pStore)
			return;
		const CNodeInstanceData* paint = m_pStore->Find(m_pOverlay, m_pData->GetInstancePath());
		if (!paint)
			return;
		// A stored record may carry fewer colours than positions or the reverse: only points with both are used.
		const CUtlVector<Vector4D>& colors = paint->GetVertexColors();
		const CUtlVector<Vector>& positions = paint->GetVertexPositions();
		const int32 count = std::min(colors.Count(), positions.Count());
		m_pData->ApplyVertexPaint(count, colors.Base(), positions.Base());
	}
	void Finish() override {}

private:
	CStaticOverlayInstanceData* m_pData;
	CMapStaticOverlay* m_pOverlay;
	CMapNode* m_pSearchRoot;
	CNodeInstanceDataStore* m_pStore;
	matrix3x4_t m_LocalMatrix;
	StaticOverlayProjectionMode_t m_nMode;
	StaticOverlayProjectionSettings_t m_Settings;
	CUtlVector<CMapNode*> m_Targets;
	// The world walk shared with the pass's other overlays of the same search root and flags.
	std::shared_ptr<CStaticOverlayWorldGather> m_pWorldGather;
};
} // namespace

void CMapStaticOverlay::CreateInstanceUpdateJobs(CMapNode* searchRoot, CUtlVector<IProceduralUpdateJob*>* jobs)
{
	SyncInstanceData();
	matrix3x4_t local;
	GetLocalMatrix(local);
	CMapDoc* doc = GetMapDoc();
	CNodeInstanceDataStore* store = doc ? doc->GetNodeInstanceDataStore() : nullptr;

	CUtlVector<CMapNode*> targets;
	if (m_ProjectionMode == STATIC_OVERLAY_PROJECT_TARGETS)
	{
		CMapWorld* world = GetWorld();
		if (!world)
			return;
		searchRoot = world;
		for (int32 id : m_ProjectionTargets)
		{
			if (CMapNode* node = world->FindNodeByNodeID(id))
				targets.AddToTail(node);
		}
		KeepTargetsGatheredOnce(targets);
	}
	else if (!searchRoot)
		return;

	for (CStaticOverlayInstanceData* data : m_OverlayInstances)
		jobs->AddToTail(new CStaticOverlayInstanceUpdateJob(data, this, searchRoot, store, local, targets));
	MarkRenderDirty(1);
}
