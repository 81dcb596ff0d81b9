// The shared geometry walk of the overlays of one procedural pass.
#include <mapdoclib/overlays/staticoverlayworldgather.h>

#include <mapdoclib/nodes/mapnode.h>

#include <algorithm>

namespace
{
// The walks that jobs hold: Join looks among them, under the lock, for one not yet started.
std::mutex s_RegistryMutex;
// Weak entries, so the registry doesn't keep a walk alive once its jobs have dropped it; Join
// sweeps out the expired ones.
std::vector<std::weak_ptr<CStaticOverlayWorldGather>> s_Registry;
} // namespace

std::shared_ptr<CStaticOverlayWorldGather> CStaticOverlayWorldGather::Join(CMapNode* searchRoot, int32 flags)
{
	std::lock_guard<std::mutex> lock(s_RegistryMutex);
	s_Registry.erase(std::remove_if(s_Registry.begin(), s_Registry.end(),
						 [](const std::weak_ptr<CStaticOverlayWorldGather>& entry) { return entry.expired(); }),
		s_Registry.end());
	for (const std::weak_ptr<CStaticOverlayWorldGather>& entry : s_Registry)
	{
		// The entry can expire after the sweep, so the locked pointer is tested again. A started
		// walk is passed over, which gives later jobs a fresh recording.
		std::shared_ptr<CStaticOverlayWorldGather> gather = entry.lock();
		if (gather && !gather->m_bStarted && gather->m_pSearchRoot == searchRoot && gather->m_nFlags == flags)
			return gather;
	}
	auto gather = std::make_shared<CStaticOverlayWorldGather>(searchRoot, flags);
	s_Registry.push_back(gather);
	return gather;
}

void CStaticOverlayWorldGather::RecordGatherStep(CMapNode* node, const matrix3x4_t& matrix, const void* deformer)
{
	m_Steps.push_back(Step_t{node, matrix, deformer});
}

void CStaticOverlayWorldGather::Gather(MapGeometryQuery_t* query, CUtlVector<Vector>* triangles,
	CUtlVector<Vector>* normals)
{
	// The first caller records the walk; others arriving meanwhile wait here, then replay the same
	// steps.
	std::call_once(m_Once, [this] {
		{
			// Set under the lock Join holds while it reads the flag.
			std::lock_guard<std::mutex> lock(s_RegistryMutex);
			m_bStarted = true;
		}
		RecordMapGatherWalk(m_pSearchRoot, m_nFlags, this);
		m_bRecorded.store(true, std::memory_order_release);
	});
	// Each caller replays the steps with its own query and output lists.
	for (const Step_t& step : m_Steps)
		step.m_pNode->GatherGeometry(query, m_nFlags, step.m_Matrix, step.m_pDeformer, triangles, normals, nullptr,
			nullptr);
}
