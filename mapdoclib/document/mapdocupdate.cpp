// Procedural updates in four passes, frame-update nodes, deferred post-load steps, changed bounds and the frame.
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/changedboxindex.h>
#include <mapdoclib/document/proceduraljobs.h>
#include <mapdoclib/document/physicssystem.h>
#include <mapdoclib/document/mapdocphysics.h>

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/particleshost.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/boundingboxchangerenderable.h>
#include <plinth0/commandline.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>
#include <particleslib/particlemgr.h>
#include <plinth0/parallelprocessor.h>
#include <plinth0/threadpool.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <climits>

namespace
{
int s_nParallelProceduralOverride = -1;

// Whether procedural jobs may run in parallel: a command-line setting, read once (default on), unless overridden.
bool ParallelProceduralJobs()
{
	if (s_nParallelProceduralOverride >= 0)
		return s_nParallelProceduralOverride != 0;
	static const bool s_bParallel = CommandLine()->ParmValueInt("-dravik_parallel_procedural", 1) != 0;
	return s_bParallel;
}

bool IsNonEmptyBox(const BoundingBox_t& box)
{
	return box.m_vMinBounds.x < box.m_vMaxBounds.x && box.m_vMinBounds.y < box.m_vMaxBounds.y &&
		   box.m_vMinBounds.z < box.m_vMaxBounds.z;
}
} // namespace

void SetParallelProceduralJobsOverride(int mode)
{
	s_nParallelProceduralOverride = mode;
}

bool CMapDoc::MarkProceduralObjectDirty(CMapNode* node)
{
	if (!node || !m_pWorld || !m_pRootElement || !m_bProceduralUpdatesEnabled)
		return false;
	const int pass = node->GetProceduralUpdatePass();
	if (pass < 0 || pass > 3)
		return false;
	if (node->GetProceduralState() != 0)
		return true;
	node->SetProceduralState(1);
	m_DirtyProcedural[pass].Insert(node);
	return true;
}

void CMapDoc::TakeDirtyProceduralObjects(int pass, CUtlVector<CMapNode*>* out)
{
	if (pass < 0 || pass > 3)
		return;
	m_DirtyProcedural[pass].TakeAll(out);
}

void CMapDoc::ClearDirtyProceduralObjects()
{
	for (CMapNodeQueue& set : m_DirtyProcedural)
		set.RemoveAll();
}

void CMapDoc::UpdateDirtyProceduralObjects(CMapDoc* doc, bool duringLoad)
{
	if (!doc)
		return;
	const bool parallel = ParallelProceduralJobs();
	doc->BeginVisibilityChangeBatch();
	if (!duringLoad)
		DispatchChangedBounds(doc);
	int total = 0;
	for (const CMapNodeQueue& set : doc->m_DirtyProcedural)
		total += set.Count();
	float fraction = 0.0f;
	if (duringLoad)
		PostMapLoadProgress(12, fraction);

	CUtlVector<CMapNode*> updated;
	for (int pass = 0; pass < 4; ++pass)
	{
		CUtlVector<CMapNode*> nodes;
		doc->TakeDirtyProceduralObjects(pass, &nodes);
		const float share = total ? float(nodes.Count()) / float(total) : 0.0f;
		CUtlVector<IProceduralUpdateJob*> jobs;
		jobs.EnsureCapacity(nodes.Count() * 4 > 32 ? nodes.Count() * 4 : 32);
		for (CMapNode* node : nodes)
		{
			node->SetProceduralState(2);
			node->CreateProceduralUpdateJobs(&jobs);
		}
		if (jobs.Count())
		{
			// Jobs trace against the world: it is brought up to date before the first prepares.
			if (doc->m_pWorld)
				doc->m_pWorld->UpdateRayTracingEnvironment();
			for (IProceduralUpdateJob* job : jobs)
				job->Prepare();
		}
		if (duringLoad)
		{
			fraction += share * 0.25f;
			PostMapLoadProgress(12, fraction);
		}
		if (jobs.Count() >= 2 && parallel)
		{
			auto execute = [](IProceduralUpdateJob*& job) { job->Execute(); };
			CParallelProcessor<IProceduralUpdateJob*, CFuncJobItemProcessor<IProceduralUpdateJob*, decltype(execute)>>
				processor{CFuncJobItemProcessor<IProceduralUpdateJob*, decltype(execute)>(execute)};
			processor.Run(jobs.Base(), jobs.Count(), -1, INT_MAX, g_pThreadPool, "UpdateDirtyProceduralObjects");
		}
		else
		{
			for (IProceduralUpdateJob* job : jobs)
				job->Execute();
		}
		if (duringLoad)
		{
			fraction += share * 0.5f;
			PostMapLoadProgress(12, fraction);
		}
		for (IProceduralUpdateJob* job : jobs)
			job->Finish();
		if (duringLoad)
		{
			fraction += share * 0.25f;
			PostMapLoadProgress(12, fraction);
		}
		for (CMapNode* node : nodes)
			node->SetProceduralState(0);
		updated.AddVectorToTail(nodes);
		if (!duringLoad)
		{
			if (doc->m_pWorld)
				doc->m_pWorld->EnsureBoundsUpToDate(1);
			DispatchChangedBounds(doc);
			if (updated.Count())
			{
				EventProceduralObjectsUpdated_t event;
				event.m_pNodes = &updated;
				doc->PostEvent(event);
			}
		}
		for (IProceduralUpdateJob* job : jobs)
			delete job;
	}
	doc->EndVisibilityChangeBatch();
}

void CMapDoc::RegisterFrameUpdateNode(CMapNode* node)
{
	m_FrameUpdateNodes.Insert(node);
}

bool CMapDoc::IsFrameUpdateNodeRegistered(const CMapNode* node) const
{
	return m_FrameUpdateNodes.Contains(node);
}

bool CMapDoc::UpdateFrameUpdateNodes()
{
	bool redraw = false;
	CUtlVector<CMapNode*> done;
	CUtlVector<CMapNode*> nodes;
	m_FrameUpdateNodes.CopyTo(&nodes);
	for (CMapNode* node : nodes)
	{
		const int result = node->FrameUpdateNode();
		redraw = redraw || (result & 0x02) != 0;
		if (result & 0x01)
			done.AddToTail(node);
	}
	for (CMapNode* node : done)
		m_FrameUpdateNodes.Remove(node);
	return redraw;
}

void CMapDoc::DeferUntilLoaded(CMapNode* node)
{
	if (node && m_pWorld && m_pWorld->GetLoadingDepth() > 0)
		m_DeferredPostLoad.Insert(node);
}

void CMapDoc::RunDeferredPostLoadSteps()
{
	CHistory* history = GetActiveHistory();
	const bool pause = history->GetPauseFlag() == 0 && history->GetUndoDoc();
	if (pause)
		history->SetPauseFlag(1);
	PostMapLoadProgress(11, 0.0f);
	CUtlVector<CMapNode*> nodes;
	m_DeferredPostLoad.TakeAll(&nodes);
	for (int i = 0; i < nodes.Count(); ++i)
	{
		PostMapLoadProgress(11, float(i) / float(nodes.Count()));
		nodes[i]->PostLoadInDocument();
	}
	PostMapLoadProgress(11, 1.0f);
	if (pause)
		history->SetPauseFlag(0);
}

// Changed bounds ------------------------------------------------------------------------------------------------------------

void CMapDoc::AddBoundsListener(IMapBoundsListener* listener)
{
	if (listener && m_BoundsListeners.Find(listener) < 0)
		m_BoundsListeners.AddToTail(listener);
}

void CMapDoc::RemoveBoundsListener(IMapBoundsListener* listener)
{
	m_BoundsListeners.FindAndFastRemove(listener);
}

void CMapDoc::RecordChangedBounds(const BoundingBox_t& box)
{
	if (m_BoundsListeners.Count() && box.IsValid())
		m_ChangedBoxes.AddToTail(box);
}

void CMapDoc::RecordNodeBoundsChange(CMapNode* node, const BoundingBox_t& oldBox, const BoundingBox_t& newBox,
	bool changed)
{
	if (!node || !m_BoundsListeners.Count() || node->IsEditorOnly())
		return;
	if (!changed && oldBox.IsEqualTolerance(newBox, 0.03125f))
		return;
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(node, &paths, 0);
	for (CMapInstancePath& path : paths)
	{
		if (path.Tail() == node)
			path.RemoveTail();
		matrix3x4_t transform;
		path.GetTransform(transform);
		BoundingBox_t oldWorld = oldBox;
		BoundingBox_t newWorld = newBox;
		if (oldWorld.IsValid())
			TransformAABB(transform, oldBox.m_vMinBounds, oldBox.m_vMaxBounds, oldWorld.m_vMinBounds,
				oldWorld.m_vMaxBounds);
		if (newWorld.IsValid())
			TransformAABB(transform, newBox.m_vMinBounds, newBox.m_vMaxBounds, newWorld.m_vMinBounds,
				newWorld.m_vMaxBounds);
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(node, idPath);
		const uint32 key = idPath.Hash();
		const int found = m_BoundsChangeIndex.Find(key);
		if (found >= 0)
			m_BoundsChanges[m_BoundsChangeIndex.Element(found)].m_New = newWorld;
		else
		{
			m_BoundsChangeIndex.Insert(key, m_BoundsChanges.Count());
			m_BoundsChanges.AddToTail(MapBoundsChange_t{oldWorld, newWorld});
		}
	}
}

void CMapDoc::DispatchChangedBounds(CMapDoc* doc)
{
	if (!doc)
		return;
	CUtlVector<BoundingBox_t> boxes;
	boxes.AddVectorToTail(doc->m_ChangedBoxes);
	for (const MapBoundsChange_t& change : doc->m_BoundsChanges)
	{
		if (IsNonEmptyBox(change.m_Old))
			boxes.AddToTail(change.m_Old);
		if (IsNonEmptyBox(change.m_New))
			boxes.AddToTail(change.m_New);
	}
	if (!boxes.Count())
		return;
	// Each watched region hears of the first changed box it touches; the region's layout is the listener's, which
	// says whether a box touches it and may bound the boxes that can.
	CChangedBoxIndex index;
	index.Build(boxes.Base(), boxes.Count());
	for (IMapBoundsListener* listener : doc->m_BoundsListeners)
	{
		// A listener that can name the regions near each box is asked only about those, in the order of its list.
		CUtlVector<MapBoundsRegionAt_t> near;
		if (GetWatchedRegionsNearBoxes(listener, boxes.Base(), boxes.Count(), &near))
		{
			for (const MapBoundsRegionAt_t& at : near)
			{
				const int found = index.FindFirst(listener, at.m_Region);
				if (found >= 0)
					listener->OnRegionChanged(at.m_Region, boxes[found]);
			}
			continue;
		}
		CUtlVector<MapBoundsRegion_t> regions;
		listener->GetWatchedRegions(&regions);
		for (const MapBoundsRegion_t& region : regions)
		{
			const int found = index.FindFirst(listener, region);
			if (found >= 0)
				listener->OnRegionChanged(region, boxes[found]);
		}
	}
	doc->m_ChangedBoxes.RemoveAll();
	doc->m_BoundsChanges.RemoveAll();
	doc->m_BoundsChangeIndex.RemoveAll();
}

void CMapDoc::GetChangedBounds(CUtlVector<MapBoundsChange_t>* out) const
{
	out->AddVectorToTail(m_BoundsChanges);
	for (const BoundingBox_t& box : m_ChangedBoxes)
		out->AddToTail(MapBoundsChange_t{BoundingBox_t(), box});
}

// The frame -------------------------------------------------------------------------------------------------------------------

void CMapDoc::FrameUpdate(float time, bool simulateParticlesAsync, bool tickThinkers)
{
	if (!(m_nFlags & MAPDOC_FLAG_NO_EXTERNAL_MAPS))
		m_ExternalMaps.Update(time, 0);
	const float delta = time - m_flLastFrameTime;
	m_flLastFrameTime = time;
	if (m_pSceneWorld)
		m_pSceneWorld->AdvanceFrame(delta, -1.0f);
	// Thinkable helpers are process-wide: only the caller that drives the editor's frame asks for them. The tool scene's
	// timed drawing advances in those frames too, by the frame's delta.
	if (tickThinkers)
	{
		ThinkAllHelpers();
		if (m_pRenderableWorld)
			m_pRenderableWorld->UpdateTimedRenderables(delta);
	}
	ProcessNotifyList();
	ProcessStateRefreshQueue();
	if (m_pPhysicsWorld)
	{
		m_pPhysicsWorld->Update();
		m_pPhysicsWorld->Simulate(delta);
	}
	// Model instances step their cloth themselves; the world ends its frame here.
	if (IPhysicsSystem* physics = GetPhysicsSystem(); physics && m_pClothWorld)
		physics->WorldEndFrame(m_pClothWorld, 0);
	if (m_pWorld)
	{
		m_pWorld->EnsureBoundsUpToDate(1);
		m_pWorld->UpdateRayTracingEnvironment();
	}
	// The tile-mesh faces' instance nodes live in the manager's private world, outside the tree: its bounds are made
	// current here, after everything before the procedural pass has moved them and before the pass reads them.
	if (m_pTileSetMapManager)
		m_pTileSetMapManager->UpdateWorldBounds();
	// Before the procedural pass hands the changed bounds to the listeners and forgets them.
	UpdateBoundingBoxChangeOverlay(this, m_pRenderableWorld, m_pBoundsChangeOverlay);
	if (!m_bLoading)
	{
		UpdateDirtyProceduralObjects(this, false);
		if (UpdateFrameUpdateNodes())
		{
			if (m_pWorld)
				m_pWorld->UpdateRayTracingEnvironment();
			UpdateDirtyProceduralObjects(this, false);
		}
	}
	if (m_pWorld)
	{
		m_pWorld->EnsureBoundsUpToDate(1);
		m_pWorld->UpdateRayTracingEnvironment();
	}
	if (m_pDetailPropObjects)
		m_pDetailPropObjects->Update();
	if (m_pSelection)
		m_pSelection->ProcessPendingNotifications();
	MapDocEntityServices_t* services = GetMapDocEntityServices(this);
	CParticleMgr* particles = services ? services->m_pParticleMgr : nullptr;
	if (particles)
	{
		// Effects made since the last frame are announced, and the calls effects deferred run, on this thread.
		particles->Finish();
		if (simulateParticlesAsync)
			SimulateParticles(particles, delta);
	}
	// The particle previews read the frame's time from the host until the next frame.
	if (services && services->m_pParticlesHost)
		services->m_pParticlesHost->SetTime(time);
}

void CMapDoc::SimulateParticles(CParticleMgr* particles, float delta)
{
	// One pool job while this thread waits: the effects' queries read the document without locks.
	CJob* job = g_pThreadPool ? g_pThreadPool->AddFunctionJob(
										[particles, delta] { particles->Update(delta, 1.0f, false); },
										"Async Simulate Particles")
							  : nullptr;
	if (job)
		job->WaitForFinish();
	else
		particles->Update(delta, 1.0f, false);
	particles->RemoveMarkedEffects();
	if (job)
		job->Release();
}
