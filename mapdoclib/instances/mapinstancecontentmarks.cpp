#include <mapdoclib/instances/mapinstancecontentmarks.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapnode.h>

#include <atomic>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace
{
struct PendingMarks_t
{
	std::mutex m_Lock;
	std::vector<DmElementHandle_t> m_Targets;
	std::unordered_set<DmElementHandle_t> m_Queued;
	// Lets a flush with nothing pending skip the lock: readers flush on every query.
	std::atomic<bool> m_bAny{false};
};

// Never destroyed: documents torn down at exit still link and unlink their instances.
PendingMarks_t& Pending()
{
	static PendingMarks_t* s_pPending = new PendingMarks_t;
	return *s_pPending;
}

// Only the node's own mark: an instance's contents are walked by the flush itself.
void MarkNode(CMapNode* node, std::vector<CMapNode*>* targets)
{
	if (auto* instance = dynamic_cast<CMapInstance*>(node))
	{
		if (CMapNode* target = instance->GetTargetElement())
			targets->push_back(target);
		return;
	}
	node->InvalidateRayTraceEnvironment();
	node->NotifyDocumentChanged(3);
}
} // namespace

void QueueInstanceContentMarks(CMapNode* target)
{
	if (!target)
		return;
	PendingMarks_t& pending = Pending();
	std::lock_guard<std::mutex> lock(pending.m_Lock);
	if (pending.m_Queued.insert(target->GetHandle()).second)
		pending.m_Targets.push_back(target->GetHandle());
	pending.m_bAny.store(true, std::memory_order_release);
}

void FlushInstanceContentMarks()
{
	PendingMarks_t& pending = Pending();
	if (!pending.m_bAny.load(std::memory_order_acquire))
		return;
	std::vector<DmElementHandle_t> handles;
	{
		std::lock_guard<std::mutex> lock(pending.m_Lock);
		handles.swap(pending.m_Targets);
		pending.m_Queued.clear();
		pending.m_bAny.store(false, std::memory_order_release);
	}
	std::vector<CMapNode*> targets;
	for (DmElementHandle_t handle : handles)
	{
		if (CMapNode* target = g_pDataModel->GetElement<CMapNode>(handle))
			targets.push_back(target);
	}
	// One visited set for every target: nested contents often lie below an outer target as well.
	std::unordered_set<const CMapNode*> walked;
	for (size_t i = 0; i < targets.size(); ++i)
	{
		CMapNode* target = targets[i];
		if (!walked.insert(target).second)
			continue;
		MarkNode(target, &targets);
		CMapNodeIterator it;
		for (CMapNode* n = target->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
			MarkNode(n, &targets);
	}
}
