// Node bounds (marked dirty on change, recomputed bottom-up on demand) and the geometry queries answered from them.
#include <mapdoclib/nodes/mapnode.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/overlays/gatherwalkrecorder.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>

#include <cmath>

void CMapNode::MarkBoundsDirty(bool childrenOnly)
{
	// Up the tree until a node already carries the mark. An instance's bounds are made from the map it shows, so the
	// instances that show a node on the way are marked as that node is; a map that shows itself ends at its own mark.
	for (CMapNode* n = this; n; n = n->m_pParent)
	{
		const bool below = n != this || childrenOnly;
		if (n->m_nBoundsState == MAPNODE_BOUNDS_DIRTY || (n->m_nBoundsState == MAPNODE_BOUNDS_CHILDREN_DIRTY && below))
			return;
		n->SetBoundsState(below ? MAPNODE_BOUNDS_CHILDREN_DIRTY : MAPNODE_BOUNDS_DIRTY);
		if (n->m_bTargetingUntracked)
		{
			for (int i = 0; i < n->m_TargetingInstances.Count(); ++i)
			{
				if (CMapNode* instance = n->m_TargetingInstances[i].m_pInstance)
					instance->MarkBoundsDirty(below);
			}
		}
		else if (below)
		{
			// A mark of what lies below leaves every instance in the list (none reaches the dirty state).
			for (int i = 0; i < n->m_UnmarkedTargeting.Count(); ++i)
				n->m_UnmarkedTargeting[i]->MarkBoundsDirty(true);
		}
		else
		{
			// Each instance marked dirty leaves the list, and the marks reach the same nodes in any order.
			while (n->m_UnmarkedTargeting.Count() > 0)
				n->m_UnmarkedTargeting.Tail()->MarkBoundsDirty(false);
		}
	}
}

void CMapNode::SetBoundsState(int32 state)
{
	m_nBoundsState = state;
	if (!m_pTargetingHost)
		return;
	if (state == MAPNODE_BOUNDS_DIRTY)
		LeaveUnmarkedTargeting();
	else if (m_nUnmarkedTargetingSlot < 0)
	{
		m_nUnmarkedTargetingSlot = m_pTargetingHost->m_UnmarkedTargeting.Count();
		m_pTargetingHost->m_UnmarkedTargeting.AddToTail(this);
	}
}

void CMapNode::LeaveUnmarkedTargeting()
{
	const int slot = m_nUnmarkedTargetingSlot;
	if (slot < 0 || !m_pTargetingHost)
		return;
	CUtlVector<CMapNode*>& unmarked = m_pTargetingHost->m_UnmarkedTargeting;
	unmarked.FastRemove(slot);
	if (slot < unmarked.Count())
		unmarked[slot]->m_nUnmarkedTargetingSlot = slot;
	m_nUnmarkedTargetingSlot = -1;
}

// The union of the boxes a node's counted children add to its bounds. A child counts when it is shown and no instance
// shows it; its total box always joins, its world, display and local boxes only when it contributes to its parent's.
struct CMapNode::ChildBounds_t
{
	BoundingBox_t m_Total;
	BoundingBox_t m_World;
	BoundingBox_t m_Display;
	BoundingBox_t m_Local;
	// Whether each union took a box: an untouched union stays out of the join, so that it changes nothing.
	bool m_bTotal = false;
	bool m_bWorld = false;
	bool m_bLocal = false;
	// The parent's inverse matrix, worked out at the first contributing child: a leaf (most nodes of a map) needs none.
	bool m_bHaveWorldToLocal = false;
	matrix3x4_t m_WorldToLocal;

	// Joining the unions gives the boxes that joining each child's box in turn would: a union keeps, on every axis,
	// the first of the values that reach its extreme, and the node's own box comes before all of them either way.
	void JoinInto(BoundingBox_t& total, BoundingBox_t& world, BoundingBox_t& display, BoundingBox_t& local) const
	{
		if (m_bTotal)
			total.AddBox(m_Total);
		if (m_bWorld)
		{
			world.AddBox(m_World);
			display.AddBox(m_Display);
		}
		if (m_bLocal)
			local.AddBox(m_Local);
	}
};

void CMapNode::UpdateBounds(int32 notifyMode)
{
	if (m_nBoundsState == MAPNODE_BOUNDS_CLEAN)
		return;

	// Post-order over the dirty part of the subtree, each node with the mode its parent passes down. A node's frame
	// gathers what its children add to its bounds as the walk meets them, a clean child when it is listed and a dirty
	// one as soon as it is up to date: each child is read once, while the walk has it in cache, and not again by its
	// parent's step after the rest of the subtree has passed (on a large map, a cache miss per box read).
	struct Frame_t
	{
		CMapNode* m_pNode;
		int32 m_nMode;
		int32 m_nNext;
		bool m_bPreviewDone;
		// Pushed as a child of the frame below it, not as a node another one shows.
		bool m_bCountsInParent;
		ChildBounds_t m_Children;
	};
	const auto gather = [](ChildBounds_t& into, CMapNode* parent, CMapNode* child) {
		if (!child || !child->m_bVisible || GetTargetCount(child, 0) > 0)
			return;
		into.m_Total.AddBox(child->m_TotalBounds);
		into.m_bTotal = true;
		if (!child->ContributesToParentBounds())
			return;
		into.m_World.AddBox(child->m_WorldBounds);
		into.m_Display.AddBox(child->m_DisplayBounds);
		into.m_bWorld = true;
		if (!into.m_bHaveWorldToLocal)
		{
			parent->GetInverseLocalMatrix(into.m_WorldToLocal);
			into.m_bHaveWorldToLocal = true;
		}
		Vector mins, maxs;
		if (child->GetBoundsInSpace(into.m_WorldToLocal, mins, maxs))
		{
			into.m_Local.AddMinsMaxs(mins, maxs);
			into.m_bLocal = true;
		}
	};
	CUtlVector<Frame_t> stack;
	stack.AddToTail(Frame_t{this, notifyMode, 0, false, false, {}});
	while (stack.Count())
	{
		Frame_t& top = stack.Tail();
		CMapNode* n = top.m_pNode;
		const int32 passDown = n->m_nBoundsState == MAPNODE_BOUNDS_CHILDREN_DIRTY ? top.m_nMode : 0;
		if (top.m_nNext < n->m_Children.Count())
		{
			CMapNode* child = n->GetChild(top.m_nNext++);
			if (child && child->m_nBoundsState != MAPNODE_BOUNDS_CLEAN)
				stack.AddToTail(Frame_t{child, passDown, 0, false, true, {}});
			else
				gather(top.m_Children, n, child);
			continue;
		}
		if (!top.m_bPreviewDone)
		{
			top.m_bPreviewDone = true;
			CUtlVector<CMapNode*> preview;
			n->CollectPreviewNodes(&preview);
			for (CMapNode* p : preview)
			{
				if (p && p->m_nBoundsState != MAPNODE_BOUNDS_CLEAN)
					stack.AddToTail(Frame_t{p, passDown, 0, false, false, {}});
			}
			if (preview.Count())
				continue;
		}
		// The step pushes nothing, so the frame stays put while it runs.
		n->RecomputeOwnBounds(top.m_nMode, top.m_Children);
		const bool countsInParent = top.m_bCountsInParent;
		stack.RemoveMultiple(stack.Count() - 1, 1);
		if (countsInParent)
			gather(stack.Tail().m_Children, stack.Tail().m_pNode, n);
	}
}

void CMapNode::RecomputeOwnBounds(int32 notifyMode, const ChildBounds_t& children)
{
	if (m_nBoundsState == MAPNODE_BOUNDS_CLEAN)
		return;
	const BoundingBox_t oldWorld = m_WorldBounds;
	m_TotalBounds.Clear();
	m_WorldBounds.Clear();
	m_LocalBounds.Clear();
	m_DisplayBounds.Clear();
	ComputeOwnBounds(m_WorldBounds, m_LocalBounds);
	ComputeOwnTotalBounds(m_TotalBounds);
	children.JoinInto(m_TotalBounds, m_WorldBounds, m_DisplayBounds, m_LocalBounds);
	if (m_Helpers.Count())
	{
		BoundingBox_t boxes[4] = {m_TotalBounds, m_WorldBounds, m_LocalBounds, m_DisplayBounds};
		for (CBaseHelper* helper : m_Helpers)
			helper->AddToBounds(boxes[0], boxes[1], boxes[2], boxes[3]);
		m_TotalBounds = boxes[0];
		m_WorldBounds = boxes[1];
		m_LocalBounds = boxes[2];
		m_DisplayBounds = boxes[3];
	}

	// A node without extent stands at the point of its origin; an origin that is infinite or no number has no such
	// point, and the box stays empty rather than carry the value.
	if (!m_WorldBounds.IsValid())
	{
		m_WorldBounds.Clear();
		m_WorldBounds.AddPoint(m_vOrigin);
	}
	m_TotalBounds.AddBox(m_WorldBounds);
	if (!m_DisplayBounds.IsValid())
		m_DisplayBounds = m_WorldBounds;
	if (!m_LocalBounds.IsValid())
		m_LocalBounds.Init(Vector(0, 0, 0), Vector(0, 0, 0));

	if (notifyMode != 0 && m_nBoundsState == MAPNODE_BOUNDS_DIRTY && IsInBoundsIndex() && GetTargetCount(this, 0) <= 0)
	{
		if (CMapDoc* doc = GetMapDoc())
			doc->UpdateNodeBounds(this, oldWorld, m_WorldBounds, notifyMode == 2);
	}
	SetBoundsState(MAPNODE_BOUNDS_CLEAN);
}

void CMapNode::GetTotalBoundsMinsMaxs(Vector& mins, Vector& maxs) const
{
	mins = m_TotalBounds.m_vMinBounds;
	maxs = m_TotalBounds.m_vMaxBounds;
}

void CMapNode::GetWorldBoundsMinsMaxs(Vector& mins, Vector& maxs) const
{
	mins = m_WorldBounds.m_vMinBounds;
	maxs = m_WorldBounds.m_vMaxBounds;
}

void CMapNode::GetLocalBoundsMinsMaxs(Vector& mins, Vector& maxs) const
{
	mins = m_LocalBounds.m_vMinBounds;
	maxs = m_LocalBounds.m_vMaxBounds;
}

void CMapNode::GetDisplayBoundsMinsMaxs(Vector& mins, Vector& maxs) const
{
	mins = m_DisplayBounds.m_vMinBounds;
	maxs = m_DisplayBounds.m_vMaxBounds;
}

// Geometry queries -------------------------------------------------------------------------------------------------------

bool CMapNode::GetBoundsInSpace(const matrix3x4_t& m, Vector& mins, Vector& maxs)
{
	if (!m_LocalBounds.IsValid())
		return false;
	matrix3x4_t local, combined;
	GetLocalMatrix(local);
	ConcatMatrices3x4(m, local, combined);
	TransformAABB(combined, m_LocalBounds.m_vMinBounds, m_LocalBounds.m_vMaxBounds, mins, maxs);
	return true;
}

bool CMapNode::IntersectRay(const MapNodeRay_t& ray, MapNodeRayHit_t* hit)
{
	if (!m_WorldBounds.IsValid())
		return false;
	// Slab test of the segment start .. start + delta against the world box.
	float tMin = 0.0f, tMax = 1.0f;
	for (int axis = 0; axis < 3; ++axis)
	{
		const float s = ray.m_vStart[axis], d = ray.m_vDelta[axis];
		const float lo = m_WorldBounds.m_vMinBounds[axis], hi = m_WorldBounds.m_vMaxBounds[axis];
		if (d == 0.0f)
		{
			if (s < lo || s > hi)
				return false;
			continue;
		}
		float t0 = (lo - s) / d, t1 = (hi - s) / d;
		if (t0 > t1)
			std::swap(t0, t1);
		tMin = std::max(tMin, t0);
		tMax = std::min(tMax, t1);
		if (tMin > tMax)
			return false;
	}
	if (hit)
	{
		hit->m_flFraction = tMin;
		hit->m_pNode = this;
	}
	return true;
}

bool CMapNode::IntersectsOrientedBox(const matrix3x4_t& boxToWorld, const Vector& mins, const Vector& maxs)
{
	if (!m_WorldBounds.IsValid())
		return false;
	Vector worldMins, worldMaxs;
	TransformAABB(boxToWorld, mins, maxs, worldMins, worldMaxs);
	return m_WorldBounds.IntersectsMinsMaxs(worldMins, worldMaxs);
}

void CMapNode::MirrorAcrossPlane(const MapMirrorPlane_t& plane)
{
	const Vector& n = plane.m_vNormal;
	auto dot = [](const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
	auto reflect = [&](const Vector& a) {
		const float k = 2.0f * dot(n, a);
		return Vector(a.x - k * n.x, a.y - k * n.y, a.z - k * n.z);
	};
	const float k = 2.0f * (dot(n, m_vOrigin) - plane.m_flDist);
	const Vector origin(m_vOrigin.x - k * n.x, m_vOrigin.y - k * n.y, m_vOrigin.z - k * n.z);

	matrix3x4_t local;
	GetLocalMatrix(local);
	Vector x, y, z;
	MatrixGetAxes(local, &x, &y, &z);
	const Vector x2 = reflect(x), z2 = reflect(z);
	const Vector y2(z2.y * x2.z - z2.z * x2.y, z2.z * x2.x - z2.x * x2.z, z2.x * x2.y - z2.y * x2.x);
	matrix3x4_t rotation;
	MatrixFromAxesAndOrigin(Vector(0, 0, 0), x2, y2, z2, rotation);
	const QAngle angles = MatrixToAngles(rotation);

	StorePointOrigin(origin);
	for (CBaseHelper* helper : m_Helpers)
		helper->SetOrigin(GetOrigin());
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
	StorePointAngles(angles);
	for (CBaseHelper* helper : m_Helpers)
		helper->SetAngles(GetAngles());
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}


namespace
{
// Set on a thread while it records a walk (RecordMapGatherWalk): the leaves go to it instead of gathering.
thread_local IMapGatherRecorder* t_pGatherRecorder = nullptr;
} // namespace

void RecordMapGatherWalk(CMapNode* root, int32 flags, IMapGatherRecorder* recorder)
{
	if (!root || !recorder)
		return;
	IMapGatherRecorder* outer = t_pGatherRecorder;
	t_pGatherRecorder = recorder;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	root->GatherGeometryRecursive(nullptr, flags, false, identity, nullptr, nullptr, nullptr, nullptr);
	t_pGatherRecorder = outer;
}

void CMapNode::GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
	const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d)
{
	if (!IsVisible() || IsSuppressedByLayer())
		return;
	if ((flags & 0x80) && (IsAlwaysEditorOnly() || m_bEditorOnly))
		return;
	if (GathersOwnGeometry())
	{
		matrix3x4_t matrix;
		GetLocalMatrixScaled(matrix);
		if (hasInstanceTransform)
		{
			matrix3x4_t combined;
			ConcatMatrices3x4(instanceTransform, matrix, combined);
			matrix = combined;
		}
		// No query records exist yet to test boxes against or to add geometry to.
		const void* deformer = GetActiveDeformerForNode(this);
		if (IMapGatherRecorder* recorder = t_pGatherRecorder)
			recorder->RecordGatherStep(this, matrix, deformer);
		else
			GatherGeometry(query, flags, matrix, deformer, a, b, c, d);
	}
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		CMapNode* child = GetChild(i);
		// Every query walks the whole document: a leaf that adds nothing (a thousand overlays beside one floor) is
		// passed over without its visibility tests.
		if (!child || (!child->GathersOwnGeometry() && child->GetChildCount() == 0))
			continue;
		// Only ordinary instances keep a target out of the walk (they gather it themselves).
		if (!HasTargetReferences(child, 0))
			child->GatherGeometryRecursive(query, flags, hasInstanceTransform, instanceTransform, a, b, c, d);
	}
}
