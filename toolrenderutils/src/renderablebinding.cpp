// The binding of one renderable in one scene view: its container lists, their match to render items, its dirty
// mark and its hit test.
#include <toolrenderutils/renderablebinding.h>

#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolrenderutils/toolsceneview.h>

#include <plinth0/utlhashmap.h>

namespace
{
// The path of an item, hashed and compared id by id.
struct PathKey_t
{
	const CMapNodeIdPath* m_pPath;
	bool operator==(const PathKey_t& other) const { return *m_pPath == *other.m_pPath; }
};
struct PathKeyHash_t
{
	uint32 operator()(const PathKey_t& key) const { return key.m_pPath->Hash(); }
};
} // namespace

CRenderableBinding::CRenderableBinding() = default;

CRenderableBinding::~CRenderableBinding()
{
	DestroyInstanceLists();
}

void CRenderableBinding::Attach(CToolRenderable* owner, CToolSceneView* view)
{
	m_pOwner = owner;
	m_pSceneView = view;
	m_nDirtyBits = 0;
	m_nDirtyIndex = -1;
}

void CRenderableBinding::MarkDirty(uint32 bits)
{
	if (!m_pSceneView || !m_pOwner || m_pSceneView->IsBusy())
		return;
	// The kind's bit is tested as a signed word, so bit 31 reads negative and counts as missing.
	const int kind = m_pSceneView->GetKind();
	const int32 bit = kind >= 0 && kind < 32 ? int32(m_pOwner->GetViewMask() & (1u << kind)) : 0;
	if (bit <= 0)
		return;
	if (m_nDirtyBits == 0)
		m_nDirtyIndex = m_pSceneView->AddToDirtyList(this);
	m_nDirtyBits |= bits;
}

void CRenderableBinding::ReleaseAllContainers()
{
	m_BaseList.ReleaseContainers();
	for (CRenderableContainerList* list : m_InstanceLists)
		list->ReleaseContainers();
}

void CRenderableBinding::ReleaseBaseContainers()
{
	m_BaseList.ReleaseContainers();
}

void CRenderableBinding::SetTransform(const matrix3x4_t& transform)
{
	if (m_pSceneView && m_pSceneView->GetKind() == TOOL_SCENE_VIEW_SCREEN_SPACE)
		return;
	m_BaseList.UpdateTransform(transform);
	for (CRenderableContainerList* list : m_InstanceLists)
		list->UpdateTransform(transform);
}

void CRenderableBinding::DestroyInstanceLists()
{
	for (CRenderableContainerList* list : m_InstanceLists)
		delete list; // releases its containers
	m_InstanceLists.Purge();
}

void CRenderableBinding::SyncInstanceLists(const CUtlVector<ToolRenderItem_t>& items,
	CUtlVector<CRenderableContainerList*>& out)
{
	out.RemoveAll();
	if (items.Count() == 0)
	{
		DestroyInstanceLists();
		return;
	}
	out.SetCount(items.Count());
	for (CRenderableContainerList*& slot : out)
		slot = nullptr;

	// Sized for about a sixth of the items; it grows as needed. Items carry distinct paths.
	CUtlHashMap<PathKey_t, int, PathKeyHash_t> byPath(items.Count() / 6 + 1);
	for (int i = 0; i < items.Count(); ++i)
		byPath.Insert(PathKey_t{&items[i].m_Path}, i);

	for (CRenderableContainerList* list : m_InstanceLists)
	{
		const int found = byPath.Find(PathKey_t{&list->GetInstancePath()});
		if (found == byPath.InvalidIndex() || out[byPath.Element(found)] != nullptr)
		{
			delete list;
			continue;
		}
		const int f = byPath.Element(found);
		const ToolRenderItem_t& item = items[f];
		// Disabled items and items redrawn by this kind of update start empty.
		if (!item.m_bEnabled || item.m_bOnPartialUpdates)
			list->ReleaseContainers();
		out[f] = list;
	}
	for (int i = 0; i < out.Count(); ++i)
	{
		if (out[i])
			continue;
		auto* list = new CRenderableContainerList;
		list->SetInstancePath(items[i].m_Path);
		out[i] = list;
	}
	m_InstanceLists.RemoveAll();
	m_InstanceLists.AddVectorToTail(out);
}

bool CRenderableBinding::IsEmpty() const
{
	return m_BaseList.Count() == 0 && m_InstanceLists.Count() == 0;
}

void CRenderableBinding::HitTest(CHitTestContext* context, bool option, const CMapNodeIdPath& path)
{
	const int n = path.Count();
	if (n == 0)
		m_BaseList.HitTest(context, option);
	for (CRenderableContainerList* list : m_InstanceLists)
	{
		const CMapNodeIdPath& listPath = list->GetInstancePath();
		if (listPath.Count() != n + 1)
			continue;
		bool prefix = true;
		for (int i = 0; i < n && prefix; ++i)
			prefix = listPath[i] == path[i];
		if (prefix)
			list->HitTest(context, option);
	}
}

void CRenderableBinding::Destroy()
{
	DestroyInstanceLists();
	if (m_nDirtyIndex >= 0 && m_pSceneView)
		m_pSceneView->RemoveFromDirtyList(m_nDirtyIndex);
	m_nDirtyBits = 0;
	m_nDirtyIndex = -1;
	if (m_pOwner && m_pSceneView)
		m_pOwner->ClearBindingSlot(m_pSceneView->GetIndex());
	m_BaseList.ReleaseContainers();
}
