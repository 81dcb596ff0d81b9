// What an instance shows, asked by the node core: bounds, picking, geometry and the walks that collect nodes with
// the instance paths or node-id paths they are seen through. Each is carried through the instance into its target.
// A map that shows itself (an instance inside the contents it shows) is walked once: the walk stops at an instance
// already on it, with one warning naming the instance.
#include <mapdoclib/instances/mapinstance.h>

#include <mapdoclib/instances/mapinstancehittest.h>
#include "../nodes/mapdoclog.h"
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/boxqueries.h>
#include <mathlib/matrix3x4.h>
#include <new>
#include <unordered_set>

namespace
{
// The instances whose contents are being walked on this thread. It is never destroyed, and it lets its memory go
// whenever no walk is under way: a document destroyed at exit, after the thread's own objects, still walks, and a
// thread that ends holds nothing. A set, not a list searched per step: every instance of a chain of nested instances
// enters the walk in turn, so that a search of those already on it cost the square of the chain's depth per walk.
using ContentWalk_t = std::unordered_set<const CMapInstance*>;
ContentWalk_t& ContentWalk()
{
	alignas(ContentWalk_t) thread_local unsigned char t_Storage[sizeof(ContentWalk_t)];
	thread_local ContentWalk_t* t_pWalk = nullptr;
	if (!t_pWalk)
		t_pWalk = new (t_Storage) ContentWalk_t();
	return *t_pWalk;
}

// (instance local matrix) times (inverse local matrix of the target): the target's space seen from the instance's
// parent.
void TargetToInstanceParent(const CMapNode* instance, const CMapNode* target, matrix3x4_t& out)
{
	matrix3x4_t local, targetInverse;
	instance->GetLocalMatrix(local);
	target->GetInverseLocalMatrix(targetInverse);
	ConcatMatrices3x4(local, targetInverse, out);
}

const Vector kEmptyInstanceExtent(16.0f, 16.0f, 16.0f);
} // namespace

bool CMapInstance::EnterContentWalk() const
{
	if (!ContentWalk().insert(this).second)
	{
		WarnShowsItself();
		return false;
	}
	return true;
}

void CMapInstance::LeaveContentWalk() const
{
	ContentWalk_t& walk = ContentWalk();
	walk.erase(this);
	if (walk.empty())
		ContentWalk_t().swap(walk);
}

void CMapInstance::WarnShowsItself() const
{
	if (m_bWarnedShowsItself)
		return;
	m_bWarnedShowsItself = true;
	Log_Warning(GetMapDocLogChannel(), "Instance '%s' (node %d) is inside the contents it shows; it is shown once.\n",
		GetName(), GetNodeID());
}

bool CMapInstance::ShowsItself() const
{
	// Inside the target's subtree, directly or through further instances: walking up from the instance (and from the
	// root of an instance's map on to the instances that show it) reaches the target.
	return m_pCachedTarget && IsNodeUnderInstanceTarget(this, this, true);
}

// --- Bounds ----------------------------------------------------------------------------------------------------------

void CMapInstance::CollectPreviewNodes(CUtlVector<CMapNode*>* out)
{
	if (m_pCachedTarget && !ShowsItself())
		out->AddToTail(m_pCachedTarget);
}

void CMapInstance::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	const bool showsItself = ShowsItself();
	if (showsItself)
		WarnShowsItself();
	if (!m_pCachedTarget || showsItself)
	{
		// An empty instance is a 32-unit cube about its origin. So is one whose contents hold itself: its bounds
		// would have to contain themselves.
		local.AddMinsMaxs(-kEmptyInstanceExtent, kEmptyInstanceExtent);
		matrix3x4_t m;
		GetLocalMatrix(m);
		Vector mins, maxs;
		TransformAABB(m, -kEmptyInstanceExtent, kEmptyInstanceExtent, mins, maxs);
		world.AddMinsMaxs(mins, maxs);
		return;
	}
	if (!m_bShowContents)
		return;

	matrix3x4_t toWorld, inverseLocal, toLocal;
	TargetToInstanceParent(this, m_pCachedTarget, toWorld);
	GetInverseLocalMatrix(inverseLocal);
	ConcatMatrices3x4(inverseLocal, toWorld, toLocal);
	auto addNode = [&](CMapNode* node) {
		Vector mins, maxs;
		node->GetWorldBoundsMinsMaxs(mins, maxs);
		Vector worldMins, worldMaxs;
		TransformAABB(toWorld, mins, maxs, worldMins, worldMaxs);
		world.AddMinsMaxs(worldMins, worldMaxs);
		Vector localMins, localMaxs;
		if (node->GetBoundsInSpace(toLocal, localMins, localMaxs))
			local.AddMinsMaxs(localMins, localMaxs);
	};

	CUtlVector<CMapNode*> children;
	m_pCachedTarget->GetChildren(&children);
	if (children.Count() == 0)
	{
		if (m_pCachedTarget->GetWorldBounds().IsValid())
			addNode(m_pCachedTarget);
		return;
	}
	for (CMapNode* child : children)
	{
		if (!child || !child->IsNotProxy() || !child->IsVisible() ||
			CMapNode::HasTargetReferences(child, MAPINSTANCE_KIND_ORDINARY))
			continue;
		addNode(child);
	}
}

void CMapInstance::ComputeOwnTotalBounds(BoundingBox_t& total)
{
	if (!m_pCachedTarget || !m_bShowContents || ShowsItself())
		return;
	const BoundingBox_t& box = m_pCachedTarget->GetTotalBounds();
	if (!box.IsValid())
		return;
	matrix3x4_t toWorld;
	TargetToInstanceParent(this, m_pCachedTarget, toWorld);
	Vector mins, maxs;
	TransformAABB(toWorld, box.m_vMinBounds, box.m_vMaxBounds, mins, maxs);
	total.Init(mins, maxs);
}

// --- Picking ---------------------------------------------------------------------------------------------------------

void CMapInstance::HitTestWithIdPath(CHitTestContext* results, CHitTestContext* query, const CMapNodeIdPath& idPath)
{
	CHitTestContext* context = query ? query : results;
	if (!context || !results)
		return;
	if (!context->HasFlag(HITTEST_INCLUDE_HIDDEN_CONTENTS) && !IsShowingContents())
		return;

	if (!m_pCachedTarget)
	{
		if (context->HasFlag(HITTEST_SKIP_EMPTY_INSTANCES))
			return;
		matrix3x4_t local, inverseLocal;
		GetLocalMatrix(local);
		GetInverseLocalMatrix(inverseLocal);
		context->TransformQuery(inverseLocal);
		Vector mins, maxs;
		GetLocalBoundsMinsMaxs(mins, maxs);
		HitTestRayList_t rays;
		rays.AddVectorToTail(context->GetRays());
		for (const SweptRay& ray : rays)
		{
			SweptRay swept;
			swept.Init(ray.m_Start, ray.m_Start + ray.m_Delta);
			RayBoxTrace trace;
			if (!ClipRayToBox(swept, mins, maxs, 0.0f, trace) || !trace.m_nHit)
				continue;
			context->AddHit(trace.m_flFraction, this, 0, trace.m_vEndPos, trace.m_vPlaneNormal, 0, nullptr, 0);
			if (context->HasFlag(HITTEST_FIRST_HIT_ONLY))
				break;
		}
		context->TransformQuery(local);
		return;
	}

	if (!EnterContentWalk())
		return;
	const bool passThrough = m_bActivated || context->HasFlag(HITTEST_PASS_THROUGH_INSTANCES);
	CHitTestContext copy;
	copy.CopyQueryFrom(*context);
	if (!passThrough)
		copy.SetFlags(copy.GetFlags() | HITTEST_THROUGH_CLOSED_INSTANCE);

	matrix3x4_t toParent, toTarget;
	TargetToInstanceParent(this, m_pCachedTarget, toParent);
	InvertAffineMatrix3x4(toParent, toTarget);
	copy.TransformQuery(toTarget);
	const int resultsBefore = results->GetHits().Count();
	CMapNodeIdPath extended;
	CMapNodeIdPath::CopyAndAppend(&extended, idPath, GetNodeID());
	HitTestNodeRecursive(m_pCachedTarget, results, &copy, extended, true);
	copy.TransformQuery(toParent);
	LeaveContentWalk();

	// Seen from outside a closed instance, whatever lies in it is the instance.
	if (!passThrough)
	{
		for (int i = resultsBefore; i < results->GetHits().Count(); ++i)
			results->GetHits()[i].m_pObject = this;
	}
	for (const HitTestRecord_t& record : copy.GetHits())
	{
		if (passThrough)
			context->AddHitRecordWithPath(record, this);
		else
			context->AddHit(record.m_flDistance, this, record.m_nSubId, record.m_vPosition, record.m_vDirection,
				record.m_nPart, record.m_pExtra, record.m_nExtraValue);
	}
}

// --- Geometry --------------------------------------------------------------------------------------------------------

void CMapInstance::GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
	const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d)
{
	if (!m_pCachedTarget || !IsVisible() || !m_bShowContents)
		return;
	if (!EnterContentWalk())
		return;
	matrix3x4_t step, transform;
	TargetToInstanceParent(this, m_pCachedTarget, step);
	if (hasInstanceTransform)
		ConcatMatrices3x4(instanceTransform, step, transform);
	else
		transform = step;
	m_pCachedTarget->GatherGeometryRecursive(query, flags, true, transform, a, b, c, d);
	LeaveContentWalk();
}

// --- Walks -----------------------------------------------------------------------------------------------------------

void CMapInstance::CollectDescendantsWithInstancePaths(CUtlVector<CMapNode*>* nodes,
	CUtlVector<CMapInstancePath>* paths, const CMapInstancePath& current, bool skipProxies)
{
	CMapEntityIONode::CollectDescendantsWithInstancePaths(nodes, paths, current, skipProxies);
	if (!m_pCachedTarget)
		return;
	if (skipProxies && m_pCachedTarget->IsKindOfMapClass("CMapProxyInstance"))
		return;
	if (!EnterContentWalk())
		return;
	CMapInstancePath extended = current;
	extended.AddToTail(this);
	nodes->AddToTail(m_pCachedTarget);
	paths->AddToTail(extended);
	m_pCachedTarget->CollectDescendantsWithInstancePaths(nodes, paths, extended, skipProxies);
	LeaveContentWalk();
}

void CMapInstance::CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
	CUtlVector<CMapNode*>* nodes)
{
	if (!m_pCachedTarget || !EnterContentWalk())
		return;
	MapNodeIdList_t extended = prefix;
	extended.AddToTail(m_pCachedTarget->GetNodeID());
	paths->AddToTail(extended);
	if (nodes)
		nodes->AddToTail(m_pCachedTarget);
	m_pCachedTarget->CollectIdPaths(extended, paths, nodes);
	LeaveContentWalk();
}

CMapNode* CMapInstance::FindChildByIdPath(MapNodeIdList_t& idPath, void* instancePath)
{
	if (idPath.IsEmpty())
		return nullptr;
	const int32 id = idPath[idPath.Count() - 1];
	idPath.RemoveFromTail();
	if (!m_pCachedTarget || m_pCachedTarget->GetNodeID() != id)
		return nullptr;
	if (instancePath)
		static_cast<CMapInstancePath*>(instancePath)->AddToTail(this);
	if (idPath.IsEmpty())
		return m_pCachedTarget;
	if (!EnterContentWalk())
		return nullptr;
	CMapNode* found = m_pCachedTarget->FindChildByIdPath(idPath, instancePath);
	LeaveContentWalk();
	return found;
}
