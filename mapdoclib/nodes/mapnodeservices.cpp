// The node's service faces (undo history, rendering, picking, transforms, attribute notifications, ray tracing), its
// display state and helpers, its dependents and node references, and the defaults of the primary operations.
#include <mapdoclib/nodes/mapnode.h>
#include "pointerslotindex.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/nodes/mapnodetransformationbaseline.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolattributes/basetoolattr.h>

#include <cfloat>
#include <cstring>

// IUndoable ------------------------------------------------------------------------------------------------------------

IUndoable* CMapNode::CreateUndoCopy()
{
	// A full detached copy of the node's state.
	CMapNode* copy = CreateNodeOfSameClass(this, 3);
	return copy ? static_cast<IUndoable*>(copy) : nullptr;
}

void CMapNode::RestoreFromUndoCopy(IUndoable* copy)
{
	if (CMapNode* other = dynamic_cast<CMapNode*>(copy))
		CopyFrom(other, 1);
}

void CMapNode::DestroyUndoable(bool /*removedObject*/)
{
	m_nHistoryPinCount = 0;
	m_hHistoryPin = DMELEMENT_HANDLE_INVALID;
	g_pDataModel->DestroyElement(GetHandle());
}

void CMapNode::AddUndoRef()
{
	if (m_hHistoryPin == DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement<CMapNode>(GetHandle()))
		m_hHistoryPin = GetHandle();
	++m_nHistoryPinCount;
}

void CMapNode::ReleaseUndoRef()
{
	--m_nHistoryPinCount;
	if (m_nHistoryPinCount <= 0)
		m_hHistoryPin = DMELEMENT_HANDLE_INVALID;
}

void CMapNode::OnUndoRestored()
{
	if (CMapDoc* doc = GetMapDoc())
	{
		RemoveHelpersFromDocument(this, doc, true);
		for (CBaseHelper* helper : m_Helpers)
			helper->RefreshRenderRegistration();
		RebuildHelpers(true);
	}
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

void CMapNode::AttachToUndoParent(IUndoable* parent)
{
	if (CMapNode* node = dynamic_cast<CMapNode*>(parent))
		node->AddChild(this);
}

namespace
{
// The root element of the map the world belongs to: the one of the world's file that names it as its "world". A
// prefab's copy of a map hangs below the document's world but keeps its own root.
CMapRootElement* FindRootOfWorld(const CMapWorld* world)
{
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(world->GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		if (!attribute)
			continue;
		auto* root = dynamic_cast<CMapRootElement*>(attribute->GetOwner());
		if (root && std::strcmp(attribute->GetName(), "world") == 0 && root->GetFileId() == world->GetFileId())
			return root;
	}
	return nullptr;
}
} // namespace

// A change marks the file of the node's own map: a node inside a prefab's copy changes that map, not the document
// showing it, so that copy becomes the freshest and the file's other referrers are refreshed from it.
void CMapNode::MarkUndoableModified()
{
	const CMapWorld* world = GetWorldIncludingSelf();
	if (CMapRootElement* root = world ? FindRootOfWorld(world) : nullptr)
		MarkOwningDocumentModified(root);
	else if (CMapDoc* doc = GetMapDoc())
		doc->MarkModified();
}

void CMapNode::SetRenderSuspended(bool suspended)
{
	if (suspended == m_bRenderSuspended)
		return;
	CUtlVector<CMapNode*> stack;
	stack.AddToTail(this);
	while (stack.Count())
	{
		CMapNode* n = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		if (n->m_bRenderSuspended == suspended)
			continue;
		n->m_bRenderSuspended = suspended;
		if (suspended)
		{
			n->m_Renderable.SetVisible(false);
			if (CMapDoc* doc = n->GetMapDoc())
				RemoveHelpersFromDocument(n, doc, false);
		}
		else
		{
			n->m_Renderable.SetVisible(true);
			n->MarkRenderDirty(1);
			n->RebuildHelpers(false);
			n->PostUpdate(MAPNODE_NOTIFY_CHANGED);
		}
		for (int i = n->m_Children.Count() - 1; i >= 0; --i)
		{
			if (CMapNode* child = n->GetChild(i))
				stack.AddToTail(child);
		}
	}
}

// Rendering and picking --------------------------------------------------------------------------------------------------

void CMapNode::GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* /*view*/, int updateKind)
{
	GatherInstanceRenderItems(this, GetMapDoc(), &items, nullptr, updateKind);
}

void CMapNode::GatherInstanceRenderItems(CMapNode* node, CMapDoc* doc, CUtlVector<ToolRenderItem_t>* out,
	const ToolRenderOverride_t* settings, int32 /*updateKind*/)
{
	if (!node || !out)
		return;
	if (!doc)
	{
		out->RemoveAll();
		return;
	}
	CUtlVector<CMapInstancePath> paths;
	GetInstancePaths(node, &paths, 0);
	// Items beyond the paths go (with their id-path storage); those kept are filled again in place.
	if (out->Count() > paths.Count())
		out->RemoveMultipleFromTail(out->Count() - paths.Count());
	while (out->Count() < paths.Count())
		out->AddToTail();
	const CLatticeDeformer* deformer = GetActiveDeformerForNode(node);
	for (int i = 0; i < paths.Count(); ++i)
	{
		const CMapInstancePath& path = paths[i];
		ToolRenderItem_t& item = (*out)[i];
		item.m_bEnabled = 1;
		item.m_bInPerspectiveViews = 1;
		item.m_bInOrthographicViews = 1;
		item.m_bOnPartialUpdates = path.IsEmpty() ? 1 : 0;
		item.m_pOverride = settings;
		path.BuildNodeIdPath(node, item.m_Path);
		path.GetTransform(item.m_Transform);
		item.m_pDeformer = deformer;
	}
}

void CMapNode::Render(CToolRenderContext* context)
{
	RenderPass(5, context);
}

void CMapNode::RenderPass(int pass, CToolRenderContext* context)
{
	// The bounds marker is drawn only while the bounds console variable is on; it comes with the document's
	// variables, and until then nothing is drawn.
	(void)pass;
	(void)context;
}

void CMapNode::HitTest(CHitTestContext* context)
{
	// What the renderable drew in the main scene view of the context's tool view, then the helpers.
	m_Renderable.HitTest(context);
	for (CBaseHelper* helper : m_Helpers)
		helper->HitTest(context);
}

void CMapNode::UpdateRenderBinding(CToolView* view, void*, void*)
{
	for (CBaseHelper* helper : m_Helpers)
		helper->ResolveViewSlot(view);
}

void CMapNode::RegisterRenderables(CMapDoc* doc)
{
	if (CMapDoc* current = GetMapDoc())
	{
		RemoveHelpersFromDocument(this, current, false);
		RebuildHelpers(false);
	}
	if (ShouldRegisterRenderables() && doc && doc->GetRenderableWorld())
	{
		m_Renderable.Bind(this, doc->GetRenderableWorld());
		m_Renderable.SetVisible(m_bVisible);
	}
	MarkRenderDirty(1);
}

void CMapNode::UnregisterRenderables(CMapDoc* doc)
{
	RemoveHelpersFromDocument(this, doc, false);
	m_Renderable.Unbind();
}

void CMapNode::RegisterRenderCallbacks(CToolRenderableWorld* world)
{
	if (ShouldRegisterRenderables() && world)
	{
		m_Renderable.Bind(this, world);
		m_Renderable.SetVisible(m_bVisible);
	}
	MarkRenderDirty(1);
}

// Transforms ----------------------------------------------------------------------------------------------------------------

void CMapNode::BeginTransform(int32 mode, uint32 flags)
{
	m_nTransformMode = mode;
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		if (CMapNode* child = GetChild(i))
			child->BeginTransform(mode, flags);
	}
	InvalidateRayTraceEnvironment();
}

void CMapNode::EndTransform()
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		if (CMapNode* child = GetChild(i))
			child->EndTransform();
	}
	m_nTransformMode = 0;
	PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
}

ITransformationBaseline* CMapNode::CreateTransformationBaseline()
{
	return CMapNodeTransformationBaseline::Create(this);
}

void CMapNode::RestoreTransformationBaseline(ITransformationBaseline* baseline)
{
	CMapNodeTransformationBaseline::Restore(this, baseline);
}

void CMapNode::OnChildUpdated(CMapNode* child, int32 notifyType)
{
	for (CBaseHelper* helper : m_Helpers)
		helper->OnChildUpdated(child, notifyType);
}

void CMapNode::OnMaterialReplaced(CMapNode* node, const CMapNodeIdPath& idPath)
{
	for (CBaseHelper* helper : m_Helpers)
		helper->OnMaterialReplaced(node, &idPath);
}

int32 CMapNode::GetTransformCapabilities(bool /*severalNodes*/) const
{
	int32 capabilities = MAPNODE_TRANSFORM_ALL;
	for (const CBaseHelper* helper : m_Helpers)
		capabilities &= helper->GetTransformCapabilities();
	return capabilities;
}

// Attribute notifications and ray tracing ----------------------------------------------------------------------------------

void CMapNode::OnToolAttrValueChanging(const HToolAttrTableInstance&, IBaseToolAttr*)
{
	if (m_nLoadPhase != 1)
		m_bAttributeChanging = true;
}

void CMapNode::OnToolAttrValueChanged(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute)
{
	if (m_nLoadPhase == 1)
		return;
	const char* name = attribute ? attribute->GetName() : "";
	if (attribute)
	{
		if (IToolAttr_Value* value = attribute->AsValue())
		{
			CUtlString text;
			value->GetValueAsString(instance, &text);
			for (CBaseHelper* helper : m_Helpers)
				helper->OnKeyValueChanged(name, text.Get() ? text.Get() : "");
		}
	}
	if (GetMapDoc())
	{
		CMapNode* self = this;
		EventMapNodeAttributeValueChanged_t event;
		event.m_pNodes = &self;
		event.m_nCount = 1;
		event.m_bRebuildPropertyEditor =
			(attribute && attribute->ShouldRebuildPropertyEditorOnChange()) || IsAssetSpecificKey(name);
		DispatchNodeEvent(event);
	}
	m_bAttributeChanging = false;
}

void CMapNode::GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out)
{
	GetInstancePaths(this, &out, 1);
}

uint32 CMapNode::GetRaytraceEnvironmentFlags()
{
	const bool visible = IsVisible();
	uint32 flags = visible ? 0u : uint32(RAYTRACE_OWNER_HIDDEN);
	CMapWorld* world = GetWorld();
	if (world && world->IsManagedWorld())
		flags = visible ? uint32(RAYTRACE_OWNER_MANAGED_WORLD) : uint32(RAYTRACE_OWNER_MANAGED_WORLD | RAYTRACE_OWNER_HIDDEN);
	if (m_nTransformMode == 1)
		flags += RAYTRACE_OWNER_TRANSFORM_MODE_1;
	else if (m_nTransformMode == 2)
		flags += RAYTRACE_OWNER_TRANSFORM_MODE_2;
	return flags;
}

// Display state -------------------------------------------------------------------------------------------------------------

void CMapNode::SetSelected(int32 state)
{
	const int32 old = m_nSelectionState;
	SetSelectionStateRecursive(state);
	if (old != state)
	{
		if (m_pParent)
			m_pParent->OnDescendantSelectionChanged();
		if (CMapDoc* doc = GetMapDoc())
			doc->AddNodeToNotifyList(this, 0);
	}
}

void CMapNode::SetSelectionStateRecursive(int32 state)
{
	CUtlVector<CMapNode*> stack;
	stack.AddToTail(this);
	while (stack.Count())
	{
		CMapNode* n = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		if (n->m_nSelectionState != state)
		{
			n->m_nSelectionState = state;
			n->OnSelectionStateChanged(state);
			n->MarkRenderDirty(1);
			for (CBaseHelper* helper : n->m_Helpers)
				helper->OnSelectionStateChanged(state);
		}
		for (int i = n->m_Children.Count() - 1; i >= 0; --i)
		{
			if (CMapNode* child = n->GetChild(i))
				stack.AddToTail(child);
		}
	}
}

void CMapNode::SetEffectiveVisibility(bool visible)
{
	if (visible == m_bEffectiveVisibility)
		return;
	m_bEffectiveVisibility = visible;
	MarkRenderDirty(1);
}

void CMapNode::SetHighlight(bool highlight)
{
	if (highlight == m_bHighlight)
		return;
	m_bHighlight = highlight;
	MarkRenderDirty(1);
}

void CMapNode::SetDetailLevel(int32 level)
{
	CUtlVector<CMapNode*> stack;
	stack.AddToTail(this);
	while (stack.Count())
	{
		CMapNode* n = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		n->m_nDetailLevel = level;
		n->MarkRenderDirty(1);
		for (int i = n->m_Children.Count() - 1; i >= 0; --i)
		{
			if (CMapNode* child = n->GetChild(i))
				stack.AddToTail(child);
		}
	}
}

uint64 CMapNode::ComputeRenderFlags(const CToolRenderContext* context, bool ignoreSelection) const
{
	if (!context)
		return 0;
	bool vis = m_bEffectiveVisibility;
	const bool sel = !ignoreSelection && m_nSelectionState != 0;
	const bool h1 = m_bHighlight;
	bool h2 = m_bSecondHighlight;
	bool forced = false;
	const ToolRenderOverride_t* o = context->GetRenderOverride();
	if (o)
	{
		vis = o->m_bVisible;
		h2 = (vis && h2) || o->m_bForceSelected;
		forced = o->m_bForceHighlight;
	}
	const bool shown = vis && !(m_nDocumentStateFlags & MAPNODE_DOCSTATE_FILTERED);
	const bool outside = (m_nDocumentStateFlags & MAPNODE_DOCSTATE_OUTSIDE_SCOPE) != 0;
	const bool p = (m_nDetailLevel & 0x1) != 0;
	uint64 flags = 0;
	if (forced || h1)
		flags = MAPNODE_RENDER_HIGHLIGHT;
	else if (h2)
		flags = MAPNODE_RENDER_SECONDARY;
	else if (sel && p)
		flags = (o && !shown) || outside ? MAPNODE_RENDER_SECONDARY : MAPNODE_RENDER_HIGHLIGHT;
	else if (shown)
		flags = MAPNODE_RENDER_SHOWN;
	if (HasModel(h2, shown, vis))
		flags += MAPNODE_RENDER_MODEL;
	return flags;
}

Color CMapNode::GetDrawColor(const CMapNode* node, Color* out, const ToolRenderOverride_t* o)
{
	*out = Color(220, 220, 220, 255);
	const bool vis = o ? o->m_bVisible : node->m_bEffectiveVisibility;
	const bool forced = o ? o->m_bForceSelected : false;
	if (node->IsSelected() || forced)
	{
		*out = (o && !vis) ? Color(192, 64, 45, 255)
						   : GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	}
	else if (!vis)
		*out = Color(100, 100, 100, 255);
	else if (o)
		*out = Color(o->m_ReplaceColor[0], o->m_ReplaceColor[1], o->m_ReplaceColor[2], o->m_ReplaceColor[3]);
	else
	{
		for (const CMapNode* n = node; n; n = n->GetParent())
		{
			Color c;
			if (n->GetDrawColorOverride(&c))
				*out = c;
		}
	}
	return *out;
}

void CMapNode::GetModulatedRenderColor(Color* out, const ToolRenderOverride_t* o) const
{
	GetRenderColor(out);
	if (!o)
		return;
	auto modulate = [](int a, int b) { return int(float(a * b) * (1.0f / 255.0f) + 0.5f); };
	*out = Color(modulate(out->r(), o->m_ModulateColor[0]), modulate(out->g(), o->m_ModulateColor[1]),
		modulate(out->b(), o->m_ModulateColor[2]), modulate(out->a(), o->m_ModulateColor[3]));
}

void CMapNode::RefreshDocumentStateFlags(CVisibilityFilter* /*filter*/)
{
	// Neither the visibility filter nor edit scopes exist yet: nothing is filtered and no scope is active.
	m_nDocumentStateFlags = 0;
	for (CMapNode* n = GetParent(); n; n = n->GetParent())
	{
		if (n->GetEditScope())
		{
			m_nDocumentStateFlags |= MAPNODE_DOCSTATE_OUTSIDE_SCOPE;
			break;
		}
	}
}

bool CMapNode::QueueProceduralUpdate()
{
	if (m_nProceduralUpdateQueued)
		return true;
	CMapDoc* doc = GetMapDoc();
	return doc ? doc->MarkProceduralObjectDirty(this) : false;
}

void CMapNode::MarkRandomContentDirty()
{
	if (CMapDoc* doc = GetMapDoc())
		doc->NotifyDetailPropsOfNode(this);
}

void CMapNode::OnInstanceTransformChanged(CMapNode* instance, bool interactive)
{
	for (CBaseHelper* helper : m_Helpers)
		helper->OnOwningInstanceMoved(instance, interactive);
	MarkRandomContentDirty();
}

void CMapNode::OnInstanceVisibilityChanged(CMapNode* instance)
{
	for (CBaseHelper* helper : m_Helpers)
		helper->OnOwningInstanceChanged(instance);
	MarkRandomContentDirty();
}

void CMapNode::RegisterResources(IMapResourceRegistrationTable* table)
{
	// Each class reports what it uses through its asset collection; the proxy passes every offer on to the table.
	CMapResourceRegistrationProxy proxy(table);
	MapAssetReferenceList_t list;
	list.m_pTable = &proxy;
	CollectAssetReferences(&list);
}

CBaseHelper* CMapNode::CreateHelperByName(const CGameDataHelper* record, int32 flags)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return nullptr;
	CBaseHelper* helper = CMapNodeFactory::CreateHelper(record, this, GetMapDocHelperLevel(doc), uint32(flags));
	if (!helper)
		return nullptr;
	AddHelpers(&helper, 1, doc);
	return helper;
}

void CMapNode::ReattachHelpers(int32 mode)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	RemoveHelpersFromDocument(this, doc, (mode & 1) != 0);
	if (mode & 1)
	{
		for (CBaseHelper* helper : m_Helpers)
			helper->Refresh();
	}
	RebuildHelpers(mode != 0);
}

void CMapNode::RemoveHelpersFromDocument(CMapNode* node, CMapDoc* doc, bool keepPersistent)
{
	CUtlVector<CBaseHelper*> helpers;
	helpers.AddVectorToTail(node->m_Helpers);
	node->m_Helpers.RemoveAll();
	CMapWorld* world = node->GetWorldIncludingSelf();
	for (CBaseHelper* helper : helpers)
	{
		if (keepPersistent && (helper->GetRebuildFlags() & HELPER_REBUILD_KEEP))
		{
			node->m_Helpers.AddToTail(helper);
			continue;
		}
		if (world)
			helper->OnRemovedFromWorld(world);
		helper->OnRemovedFromDocument(doc);
		delete helper;
	}
}

// Dependents and node references ------------------------------------------------------------------------------------------------

namespace
{
using DependentList_t = CUtlBlockVector<CUtlReference<CMapNode>>;

// The slot of dependent in list, or -1. The index may still hold a dependent destroyed in place, or a slot that has
// since moved to another node: a slot counts only when the list's entry there is the node.
int FindDependentSlot(const DependentList_t& list, const PointerSlotIndex_t* index, const CMapNode* dependent)
{
	if (!index)
	{
		for (int i = 0; i < list.Count(); ++i)
		{
			if (list[i].Get() == dependent)
				return i;
		}
		return -1;
	}
	auto it = index->m_Slots.find(dependent);
	if (it == index->m_Slots.end())
		return -1;
	const int slot = it->second;
	return slot < list.Count() && list[slot].Get() == dependent ? slot : -1;
}

void RebuildDependentSlots(const DependentList_t& list, PointerSlotIndex_t*& index)
{
	if (!index)
		index = new PointerSlotIndex_t();
	index->m_Slots.clear();
	index->m_Slots.reserve(size_t(list.Count()) * 2);
	for (int i = 0; i < list.Count(); ++i)
	{
		if (CMapNode* entry = list[i].Get())
			index->m_Slots[entry] = i;
	}
}
} // namespace

void CMapNode::AppendDependentEntry(CMapNode* dependent)
{
	const int slot = m_Dependents.AddToTail();
	m_Dependents[slot].Set(dependent);
	if (!m_pDependentSlots)
	{
		if (m_Dependents.Count() >= kPointerSlotIndexFrom)
			RebuildDependentSlots(m_Dependents, m_pDependentSlots);
		return;
	}
	if (dependent)
		m_pDependentSlots->m_Slots[dependent] = slot;
	// Dependents destroyed in place leave stale entries behind; once they outnumber the list, start afresh.
	if (m_pDependentSlots->m_Slots.size() > size_t(m_Dependents.Count()) * 2 + kPointerSlotIndexFrom)
		RebuildDependentSlots(m_Dependents, m_pDependentSlots);
}

void CMapNode::ClearDependentEntries()
{
	m_Dependents.RemoveAll();
	FreePointerSlots(m_pDependentSlots);
}

void CMapNode::AddDependent(CMapNode* node, CMapNode* dependent)
{
	if (!dependent || dependent == node)
		return;
	if (FindDependentSlot(node->m_Dependents, node->m_pDependentSlots, dependent) >= 0)
		return;
	for (CMapNode* a = node->m_pParent; a; a = a->m_pParent)
	{
		if (a == dependent)
			return;
	}
	node->AppendDependentEntry(dependent);
}

void CMapNode::RemoveDependent(CMapNode* node, CMapNode* dependent)
{
	if (!dependent)
		return;
	DependentList_t& list = node->m_Dependents;
	const int i = FindDependentSlot(list, node->m_pDependentSlots, dependent);
	if (i < 0)
		return;
	// Fill the hole from the tail: references are re-set, so their list links move with them.
	const int last = list.Count() - 1;
	CMapNode* moved = list[last].Get();
	if (PointerSlotIndex_t* index = node->m_pDependentSlots)
	{
		index->m_Slots.erase(dependent);
		if (i != last && moved)
			index->m_Slots[moved] = i;
	}
	if (i != last)
		list[i].Set(moved);
	list[last].Set(nullptr);
	list.RemoveMultipleFromTail(1);
}

void CMapNode::NotifyDependents(CMapNode* node, int32 kind)
{
	if (node->m_Dependents.Count())
	{
		// A copy, so callbacks may change the node's own list.
		CUtlVector<CUtlReference<CMapNode>> copy;
		copy.EnsureCapacityExact(node->m_Dependents.Count());
		for (int i = 0; i < node->m_Dependents.Count(); ++i)
			copy.AddToTail(CUtlReference<CMapNode>(node->m_Dependents[i].Get()));
		for (CUtlReference<CMapNode>& reference : copy)
		{
			if (CMapNode* target = reference.Get())
				target->OnDependencyChanged(node, kind);
		}
	}
	if (kind != MAPNODE_NOTIFY_INTERNAL)
	{
		CUtlVector<CMapNodeReference*> referencers;
		referencers.AddVectorToTail(node->m_Referencers);
		for (CMapNodeReference* reference : referencers)
			reference->NotifyOwner();
	}
}

void CMapNode::AddReferencer(CMapNodeReference* reference)
{
	// A reference calls this only when its target becomes this node, so it is not listed yet: no search, or pointing
	// thousands of references at one node would cost the square of their number.
	if (reference)
		AppendPointerSlot(m_Referencers, m_pReferencerSlots, reference);
}

void CMapNode::RemoveReferencer(CMapNodeReference* reference)
{
	const int index = FindPointerSlot(m_Referencers, m_pReferencerSlots, reference);
	if (index >= 0)
		RemovePointerSlot(m_Referencers, m_pReferencerSlots, index);
}

void CMapNode::RegisterOwnedNodeReference(CMapNodeReference* reference)
{
	// A reference registers only when its owner becomes this node, so it is not listed yet.
	AppendPointerSlot(m_NodeReferences, m_pNodeReferenceSlots, reference);
	if (CMapWorld* world = GetWorldIncludingSelf())
		world->RegisterNodeReference(reference);
}

void CMapNode::UnregisterOwnedNodeReference(CMapNodeReference* reference)
{
	const int index = FindPointerSlot(m_NodeReferences, m_pNodeReferenceSlots, reference);
	if (index >= 0)
		RemovePointerSlot(m_NodeReferences, m_pNodeReferenceSlots, index);
	if (CMapWorld* world = GetWorldIncludingSelf())
		world->UnregisterNodeReference(reference);
}

// World membership ------------------------------------------------------------------------------------------------------------

void CMapNode::OnAddedToWorld(CMapWorld* world)
{
	// Helpers kept across a move between worlds (a subtree taken into another map) join the new one as they left the
	// old: a model helper traces in the world it sits in.
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->OnAddedToWorld(world);
	}
	for (CMapNodeReference* reference : m_NodeReferences)
		world->RegisterNodeReference(reference);
	MarkBoundsDirty(false);
}

void CMapNode::OnRemovedFromWorld(CMapWorld* world)
{
	// The world's document is the node's: asked of the world, a whole subtree leaving costs no walk per node.
	if (CMapDoc* doc = world ? world->GetMapDoc() : GetMapDoc())
	{
		if (m_Dependents.Count())
			doc->QueueDependentsUpdate(this, MAPNODE_NOTIFY_INTERNAL);
	}
	ClearDependentEntries();
	for (CBaseHelper* helper : m_Helpers)
		helper->OnRemovedFromWorld(world);
	for (CMapNodeReference* reference : m_NodeReferences)
		world->UnregisterNodeReference(reference);
}

// Defaults of the primary operations ---------------------------------------------------------------------------------------------

bool CMapNode::GetEntityLumpName(CUtlString* out)
{
	*out = "";
	return false;
}

bool CMapNode::GetWorldLayerName(CUtlString* out)
{
	*out = "";
	return false;
}

void CMapNode::ReplaceEntityNamesMatching(const char* pattern, const char* replacement)
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		if (CMapNode* child = GetChild(i))
			child->ReplaceEntityNamesMatching(pattern, replacement);
	}
}

bool CMapNode::IsMapClass(const char* className) const
{
	return MapClassNameEquals(className, "CMapNode");
}

bool CMapNode::IsKindOfMapClass(const char* className) const
{
	return MapClassNameEquals(className, "CMapNode");
}

const CMapClassInfo* CMapNode::GetMapClassInfo() const
{
	return &GetMapNodeRootClassInfo();
}

const char* CMapNode::GetDescription() const
{
	const CMapClassInfo* info = GetMapClassInfo();
	if (!info)
		return GetMapClassName();
	const char* display = info->GetDisplayName();
	return display && *display ? display : info->GetClassName();
}

const char* CMapNode::GetMaterialAt(CUtlString* out, const HitTestRecord_t*)
{
	*out = "";
	return out->Get();
}

CMapEntity* CMapNode::FindEntityByKeyValue(const char* key, const char* value)
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		if (CMapNode* child = GetChild(i))
		{
			if (CMapEntity* found = child->FindEntityByKeyValue(key, value))
				return found;
		}
	}
	return nullptr;
}

void CMapNode::FixupEntityNames(const char* prefix, void* list)
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && !child->IsWorld())
			child->FixupEntityNames(prefix, list);
	}
}

void CMapNode::RenameEntityReferences(const char* oldName, const char* newName)
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && !child->IsWorld())
			child->RenameEntityReferences(oldName, newName);
	}
}

void CMapNode::RefreshFromTarget()
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		if (CMapNode* child = GetChild(i))
			child->RefreshFromTarget();
	}
}

const Vector& CMapNode::GetLightingOriginPosition(Vector* out, bool) const
{
	*out = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	return *out;
}

const Vector& CMapNode::NamedEntityLightingOrigin(Vector* out, bool nodeSpace) const
{
	*out = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	const char* name = GetLightingOriginName();
	CMapWorld* world = GetWorld();
	const CMapEntityIONode* entity = *name && world ? world->FindEntityByName(name, false) : nullptr;
	if (!entity)
		return *out;
	*out = entity->GetOrigin();
	if (nodeSpace)
	{
		matrix3x4_t inverse;
		GetInverseLocalMatrix(inverse);
		*out = Matrix3x4TransformPoint(inverse, *out);
	}
	return *out;
}

bool CMapNode::WriteKeyValues(KeyValues* block)
{
	// What a helper keeps of the node (a path's points, a model's state) goes into the node's block; the node itself
	// writes nothing here, so the answer stays false whatever the helpers write.
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->WriteKeyValues(block);
	}
	return false;
}

// Helper queries and notices --------------------------------------------------------------------------------------------------

bool CMapNode::HasRenderableHelper() const
{
	for (const CBaseHelper* helper : m_Helpers)
	{
		if (helper && helper->HasRenderable())
			return true;
	}
	return false;
}

bool CMapNode::HasPivotHelper() const
{
	for (const CBaseHelper* helper : m_Helpers)
	{
		if (helper && helper->HasPivot())
			return true;
	}
	return false;
}

void CMapNode::ApplyHelperOrigin(Vector& origin)
{
	// Only a helper that draws something and has a pivot of its own can say where the node's origin belongs.
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper && helper->HasRenderable() && helper->HasPivot())
			helper->ApplyOrigin(&origin);
	}
}

void CMapNode::OnDependencyChanged(CMapNode* node, int32 kind)
{
	// Helpers that follow other nodes (a particle effect's control points) rebind or restart from here.
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->OnReferencedNodeChanged(node, kind);
	}
}

void CMapNode::RefreshHelpers()
{
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->Refresh();
	}
}
