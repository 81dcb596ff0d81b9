// Stored selection sets and their manager: the tree under "rootSelectionSet", its walks, names, undo states, events
// and the save and load hooks that turn live contents into data elements and back.
#include <mapdoclib/selection/mapselectionset.h>

#include "../nodes/mapdoclog.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectiondataelements.h>
#include <mapdoclib/selection/selectionmembershipepoch.h>
#include <mapdoclib/selection/selectionevents.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/strtools_text.h>
#include <toolutils2/baseundoable.h>
#include <toolutils2/undohistory.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapSelectionSet, CMapSelectionSet, CDmElement, 0)

// The saved state of a stored set: name, contents and children. A child taken out of "children" after the state was
// taken may be named by nothing else; each saved child handle keeps a strong reference for as long as the state is
// stored, so that the data model's sweep of unreferenced elements leaves the child for the state to bring back.
class CSelectionSetUndoState : public CBaseUndoable
{
public:
	~CSelectionSetUndoState() override
	{
		delete m_pContents;
		for (DmElementHandle_t child : m_Children)
			RemoveElementReference(child, DM_REFERENCE_STRONG);
	}
	IUndoable* CreateUndoCopy() override { return nullptr; }
	void RestoreFromUndoCopy(IUndoable*) override {}

	void AddChild(DmElementHandle_t child)
	{
		AddElementReference(child, DM_REFERENCE_STRONG);
		m_Children.AddToTail(child);
	}
	const CUtlVector<DmElementHandle_t>& Children() const { return m_Children; }

	CUtlString m_Name;
	ISelectionState* m_pContents = nullptr;

private:
	CUtlVector<DmElementHandle_t> m_Children;
};

namespace
{
// Every live stored set by its name: letter case folded as the search by name compares, and exact, sorted so that the
// names that begin alike lie together, for the numbered names. Which tree a set lies in is asked of the set when it is
// found, so moving a set needs nothing here; every change of a name does.
class CSelectionSetNameLookup
{
public:
	// Never freed: sets may outlive every static at exit.
	static CSelectionSetNameLookup& Get()
	{
		static CSelectionSetNameLookup* s_pLookup = new CSelectionSetNameLookup;
		return *s_pLookup;
	}

	void Enter(CMapSelectionSet* set, const char* name)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_ByFoldedName[Folded(name)].push_back(set);
		m_ByName[name].push_back(set);
	}

	void Leave(CMapSelectionSet* set, const char* name)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		Drop(m_ByFoldedName, Folded(name), set);
		Drop(m_ByName, std::string(name), set);
	}

	void SetsNamedIgnoringCase(const char* name, std::vector<CMapSelectionSet*>* out)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		auto found = m_ByFoldedName.find(Folded(name));
		if (found != m_ByFoldedName.end())
			*out = found->second;
	}

	void SetsNamedWithPrefix(const char* prefix, std::vector<CMapSelectionSet*>* out)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		const size_t length = std::strlen(prefix);
		for (auto it = m_ByName.lower_bound(prefix); it != m_ByName.end() && it->first.compare(0, length, prefix) == 0;
			 ++it)
			out->insert(out->end(), it->second.begin(), it->second.end());
	}

private:
	static std::string Folded(const char* name)
	{
		std::string folded(name);
		for (char& c : folded)
			c = Z_ToLowerAscii(c);
		return folded;
	}

	template <class Map_t>
	static void Drop(Map_t& map, const std::string& key, CMapSelectionSet* set)
	{
		auto found = map.find(key);
		if (found == map.end())
			return;
		std::vector<CMapSelectionSet*>& sets = found->second;
		for (size_t i = 0; i < sets.size(); ++i)
		{
			if (sets[i] == set)
			{
				sets[i] = sets.back();
				sets.pop_back();
				break;
			}
		}
		if (sets.empty())
			map.erase(found);
	}

	std::mutex m_Mutex;
	std::unordered_map<std::string, std::vector<CMapSelectionSet*>> m_ByFoldedName;
	std::map<std::string, std::vector<CMapSelectionSet*>, std::less<>> m_ByName;
};

CMapSelectionSet* ResolveSet(DmElementHandle_t handle)
{
	return g_pDataModel->GetElement<CMapSelectionSet>(handle);
}

CMapDoc* DocumentOf(const CMapRootElement* root)
{
	auto* world = root ? dynamic_cast<CMapNode*>(root->GetWorldElement()) : nullptr;
	return world ? world->GetMapDoc() : nullptr;
}

template <class T>
void PostThroughRoot(const CMapRootElement* root, const T& payload)
{
	if (CMapDoc* doc = DocumentOf(root))
		doc->PostEvent(payload);
}

CHistory* HistoryOf(const CMapRootElement* root)
{
	return root ? root->GetPrimaryHistory() : nullptr;
}
} // namespace

// --- The element ------------------------------------------------------------------------------------------------------

CMapSelectionSet::CMapSelectionSet(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id,
	const char* name, DmFileHandle_t file)
	: CDmElement(handle, typeName, id, name, file)
{
}

CMapSelectionSet::~CMapSelectionSet()
{
	if (m_bInLookup)
	{
		CSelectionSetNameLookup::Get().Leave(this, m_LookupName.String() ? m_LookupName.String() : "");
		m_bInLookup = false;
	}
	// The set goes with its file, whichever history still names it (changed, created or kept as removed): those
	// steps let go of it, so discarding them later touches nothing freed.
	CUndoHistory::ForgetDestroyedObject(this);
}

bool CMapSelectionSet::IsA(CUtlSymbolLarge typeSymbol) const
{
	return typeSymbol == s_TypeSymbol || typeSymbol == CDmElement::GetStaticTypeSymbol() || !typeSymbol.IsValid();
}

int CMapSelectionSet::GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const
{
	if (typeSymbol == s_TypeSymbol)
		return 0;
	return typeSymbol == CDmElement::GetStaticTypeSymbol() || !typeSymbol.IsValid() ? 1 : -1;
}

void CMapSelectionSet::OnConstruction()
{
	m_pContents = nullptr;
	m_bRemoved = false;
	m_pHeldState = nullptr;
	m_nContentsChangedPending = 0;
	CDmAttribute* children = AddExternalAttribute("children", AT_ELEMENT_ARRAY, &m_Children);
	// Told of children a file read or an undo of the data model writes, which pass no code of ours.
	if (children)
		children->AddFlag(FATTRIB_HAS_CALLBACK);
	if (children && g_pDataModel->HasElementFactory("CMapSelectionSet"))
		children->SetElementTypeSymbol(g_pDataModel->GetSymbol("CMapSelectionSet"));
	// Told of names a file read or an undo of the data model writes, which pass no code of ours.
	if (CDmAttribute* name = AddExternalAttribute("selectionSetName", AT_STRING, &m_Name))
		name->AddFlag(FATTRIB_HAS_CALLBACK);
	CDmAttribute* data = AddExternalAttribute("selectionSetData", AT_ELEMENT, &m_hData);
	if (data && g_pDataModel->HasElementFactory("CSelectionSetDataElement"))
		data->SetElementTypeSymbol(g_pDataModel->GetSymbol("CSelectionSetDataElement"));
	NoteNameChanged();
}

void CMapSelectionSet::OnAttributeChanged(CDmAttribute* attribute)
{
	if (!attribute)
		return;
	if (std::strcmp(attribute->GetName(), "selectionSetName") == 0)
		NoteNameChanged();
	else if (std::strcmp(attribute->GetName(), "children") == 0)
		NoteSelectionMembershipChanged();
}

void CMapSelectionSet::NoteNameChanged()
{
	if (m_bInLookup && m_LookupName == m_Name)
		return;
	CSelectionSetNameLookup& lookup = CSelectionSetNameLookup::Get();
	if (m_bInLookup)
		lookup.Leave(this, m_LookupName.String() ? m_LookupName.String() : "");
	lookup.Enter(this, GetName());
	m_LookupName = m_Name;
	m_bInLookup = true;
}

void CMapSelectionSet::OnDestruction()
{
	NoteSelectionMembershipChanged();
	if (m_bInLookup)
	{
		CSelectionSetNameLookup::Get().Leave(this, m_LookupName.String() ? m_LookupName.String() : "");
		m_bInLookup = false;
	}
	if (CMapSelectionSet* parent = GetParentSet())
		parent->RemoveChild(this);
	delete m_pContents;
	m_pContents = nullptr;
	delete m_pHeldState;
	m_pHeldState = nullptr;
}

CDmArrayAttributeOp<DmElementHandle_t> CMapSelectionSet::ChildrenOp()
{
	return CDmArrayAttributeOp<DmElementHandle_t>(FindAttribute("children"));
}

void CMapSelectionSet::SetDataElement(DmElementHandle_t handle)
{
	if (CDmAttribute* attribute = FindAttribute("selectionSetData"))
		attribute->SetValue(handle);
	else
		m_hData = handle;
}

const char* CMapSelectionSet::GetName() const
{
	const char* name = m_Name.String();
	return name ? name : "";
}

template <class T>
void CMapSelectionSet::PostSetEvent(const T& payload) const
{
	PostThroughRoot(GetOwningRootElement(), payload);
}

void CMapSelectionSet::SetName(const char* name)
{
	if (!name)
		name = "";
	const char* present = GetName();
	if (std::strcmp(present, name) == 0)
		return;
	const bool wasEmpty = !*present;
	m_Name = g_pDataModel->GetSymbol(name);
	NoteNameChanged();
	if (wasEmpty || m_bRemoved)
		return;
	EventSelectionSetRenamed_t event;
	event.m_pSet = this;
	PostSetEvent(event);
}

CMapSelectionSet* CMapSelectionSet::GetParentSet() const
{
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		if (!attribute || std::strcmp(attribute->GetName(), "children") != 0)
			continue;
		auto* owner = dynamic_cast<CMapSelectionSet*>(attribute->GetOwner());
		if (owner && !owner->m_bRemoved)
			return owner;
	}
	return nullptr;
}

CMapSelectionSet* CMapSelectionSet::GetChild(int index) const
{
	return index >= 0 && index < m_Children.Count() ? ResolveSet(m_Children[index]) : nullptr;
}

void CMapSelectionSet::RemoveChild(CMapSelectionSet* child)
{
	if (!child)
		return;
	const int i = m_Children.Find(child->GetHandle());
	if (i >= 0)
	{
		NoteSelectionMembershipChanged();
		ChildrenOp().Remove(i);
	}
}

CMapRootElement* CMapSelectionSet::GetOwningRootElement() const
{
	// The parents met are kept hashed: a damaged tree that loops stops at the first set met twice, and a deep chain
	// is climbed in time that grows with its depth, not with its square (every event a set posts climbs so).
	const CMapSelectionSet* top = this;
	std::unordered_set<const CMapSelectionSet*> seen;
	while (CMapSelectionSet* parent = top->GetParentSet())
	{
		if (!seen.insert(parent).second)
			break;
		top = parent;
	}
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(top->GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		if (!attribute || std::strcmp(attribute->GetName(), "rootSelectionSet") != 0)
			continue;
		auto* root = dynamic_cast<CMapRootElement*>(attribute->GetOwner());
		if (root && root->GetFileId() == top->GetFileId())
			return root;
	}
	return nullptr;
}

bool CMapSelectionSet::IsEmptySet() const
{
	return m_Children.Count() == 0 && (!m_pContents || m_pContents->IsEmpty());
}

void CMapSelectionSet::ReportContentsChange()
{
	if (m_bRemoved)
		return;
	if (m_pContents && m_pContents->IsChanging())
	{
		m_nContentsChangedPending = 1;
		return;
	}
	m_nContentsChangedPending = 0;
	EventSelectionSetContentsChanged_t event;
	event.m_pSet = this;
	PostSetEvent(event);
}

void CMapSelectionSet::AddItemsFromSelection(ISelectionSet* source, SelectionMode_t mode, uint32 flags)
{
	if (!source)
		return;
	if (!m_pContents)
	{
		if (mode == SELECTION_MODE_REMOVE)
			return;
		m_pContents = source->CreateEmptyCopy();
		if (!m_pContents)
			return;
		NoteSelectionMembershipChanged();
	}
	m_pContents->SelectFromSet(source, mode, flags);
	ReportContentsChange();
}

void CMapSelectionSet::BeginDataChange()
{
	if (m_pContents)
		m_pContents->AddRef();
}

void CMapSelectionSet::EndDataChange()
{
	if (!m_pContents)
		return;
	m_pContents->Release();
	if (!m_pContents->IsChanging() && m_nContentsChangedPending)
	{
		m_nContentsChangedPending = 0;
		if (!m_bRemoved)
		{
			EventSelectionSetContentsChanged_t event;
			event.m_pSet = this;
			PostSetEvent(event);
		}
	}
}

bool CMapSelectionSet::IsDataChanging() const
{
	return m_pContents && m_pContents->IsChanging();
}

void CMapSelectionSet::AddClonedItemsFrom(CMapSelectionSet* source, CMapNode* original, CMapNode* clone)
{
	if (!source || !source->m_pContents)
		return;
	if (!m_pContents)
	{
		m_pContents = source->m_pContents->CreateEmptyCopy();
		NoteSelectionMembershipChanged();
	}
	if (m_pContents)
		m_pContents->AddClonedItems(source->m_pContents, original, clone);
}

void CMapSelectionSet::CopyChildSetsFrom(CMapSelectionSet* source)
{
	CMapRootElement* root = GetOwningRootElement();
	if (!source || !root)
		return;
	CSelectionSetManager manager(root);
	for (int i = 0; i < source->GetChildCount(); ++i)
		manager.CopySelectionSetTree(source->GetChild(i), this, nullptr);
}

// Direct children first, then each child's descendants by the same rule, child by child. A set met twice (a damaged
// tree: a set under two parents or under itself) is listed once. The sets met are kept hashed: a tree of a few
// thousand sets is walked in time that grows with its size, not with its square. A file may nest sets as deep as it
// likes, so the walks keep their own stack rather than one call per level.
using SelectionSetHandleSet_t = std::unordered_set<uint32>;

// Appends the children of `set` not met before; returns the range [first, last) they take in `out`.
static std::pair<int, int> AppendChildrenOnce(const CMapSelectionSet* set, CUtlVector<CMapSelectionSet*>* out,
	SelectionSetHandleSet_t* seen)
{
	const int first = out->Count();
	for (int i = 0; i < set->GetChildCount(); ++i)
	{
		CMapSelectionSet* child = set->GetChild(i);
		if (child && seen->insert(uint32(child->GetHandle())).second)
			out->AddToTail(child);
	}
	return {first, out->Count()};
}

void CMapSelectionSet::GetAllDescendants(CUtlVector<CMapSelectionSet*>* out) const
{
	out->RemoveAll();
	SelectionSetHandleSet_t seen;
	seen.insert(uint32(GetHandle()));
	// Each entry is a run of siblings in `out` and the next of them whose descendants are still to be listed.
	std::vector<std::pair<int, int>> runs{AppendChildrenOnce(this, out, &seen)};
	while (!runs.empty())
	{
		std::pair<int, int>& run = runs.back();
		if (run.first == run.second)
		{
			runs.pop_back();
			continue;
		}
		const CMapSelectionSet* next = (*out)[run.first++];
		runs.push_back(AppendChildrenOnce(next, out, &seen));
	}
}

// Post-order with a visited list, so a damaged tree (a set under two parents or its own ancestor) is walked once.
void CMapSelectionSet::CollectSubtree(CUtlVector<CMapSelectionSet*>* out) const
{
	std::unordered_set<const CMapSelectionSet*> visited{this};
	// The path from this set down, each with the index of its next child to enter.
	std::vector<std::pair<const CMapSelectionSet*, int>> path{{this, 0}};
	while (!path.empty())
	{
		auto& [set, next] = path.back();
		if (next < set->GetChildCount())
		{
			const CMapSelectionSet* child = set->GetChild(next++);
			if (child && visited.insert(child).second)
				path.emplace_back(child, 0);
			continue;
		}
		out->AddToTail(const_cast<CMapSelectionSet*>(set));
		path.pop_back();
	}
}

uint32 CMapSelectionSet::GetSelectionKind() const
{
	CUtlVector<const CMapSelectionSet*> queue;
	queue.EnsureCapacityExact(64);
	queue.AddToTail(this);
	std::unordered_set<const CMapSelectionSet*> queued{this};
	for (int q = 0; q < queue.Count(); ++q)
	{
		const CMapSelectionSet* set = queue[q];
		if (set->m_pContents)
			return static_cast<uint32>(*set->m_pContents->GetSelectionKind());
		for (int i = 0; i < set->GetChildCount(); ++i)
		{
			CMapSelectionSet* child = set->GetChild(i);
			if (child && queued.insert(child).second)
				queue.AddToTail(child);
		}
	}
	return SELECTION_KIND_INVALID;
}

void ReparentSelectionSet(CMapSelectionSet* set, CMapSelectionSet* newParent)
{
	if (!set)
		return;
	CMapSelectionSet* oldParent = set->GetParentSet();
	if (oldParent == newParent)
		return;
	if (newParent)
	{
		// A set may not become its own descendant.
		CUtlVector<CMapSelectionSet*> subtree;
		set->CollectSubtree(&subtree);
		if (subtree.Find(newParent) >= 0)
			return;
		if (newParent->GetParentSet())
		{
			const uint32 kind = set->GetSelectionKind();
			if (kind != SELECTION_KIND_INVALID && kind != newParent->GetSelectionKind())
				return;
		}
	}
	CMapRootElement* root = set->GetOwningRootElement();
	if (oldParent)
		oldParent->RemoveChild(set);
	NoteSelectionMembershipChanged();
	if (newParent)
	{
		newParent->ChildrenOp().InsertBefore(newParent->m_Children.Count(), set->GetHandle());
		if (!root)
			root = newParent->GetOwningRootElement();
	}
	if (set->m_bRemoved)
		return;
	EventSelectionSetReparented_t event;
	event.m_pSet = set;
	event.m_pOldParent = oldParent;
	event.m_pNewParent = newParent;
	PostThroughRoot(root, event);
}

// --- Undo -----------------------------------------------------------------------------------------------------------

IUndoable* CMapSelectionSet::CreateUndoCopy()
{
	auto* state = new CSelectionSetUndoState;
	state->m_Name = GetName();
	state->m_pContents = m_pContents ? m_pContents->CreateSelectionState() : nullptr;
	for (DmElementHandle_t child : m_Children)
		state->AddChild(ResolveSet(child) ? child : DMELEMENT_HANDLE_INVALID);
	return state;
}

void CMapSelectionSet::ApplyUndoState(CSelectionSetUndoState* state)
{
	if (std::strcmp(state->m_Name.Get() ? state->m_Name.Get() : "", GetName()) != 0)
	{
		m_Name = g_pDataModel->GetSymbol(state->m_Name.Get() ? state->m_Name.Get() : "");
		NoteNameChanged();
		if (!m_bRemoved)
		{
			EventSelectionSetRenamed_t event;
			event.m_pSet = this;
			PostSetEvent(event);
		}
	}
	if (state->m_pContents && m_pContents)
		m_pContents->RestoreSelectionState(state->m_pContents);
	CUtlVector<DmElementHandle_t> children;
	for (DmElementHandle_t child : state->Children())
	{
		if (g_pDataModel->GetElement(child))
			children.AddToTail(child);
	}
	NoteSelectionMembershipChanged();
	ChildrenOp().CopyArray(children.Base(), children.Count());
}

void CMapSelectionSet::RestoreFromUndoCopy(IUndoable* copy)
{
	if (auto* state = dynamic_cast<CSelectionSetUndoState*>(copy))
		ApplyUndoState(state);
}

void CMapSelectionSet::DestroyUndoable(bool /*removedObject*/)
{
	g_pDataModel->DestroyElement(GetHandle());
}

void CMapSelectionSet::SetHeldByHistory(bool removed)
{
	if (m_bRemoved == removed)
		return;
	if (removed)
	{
		m_bRemoved = true;
		delete m_pHeldState;
		m_pHeldState = static_cast<CSelectionSetUndoState*>(CreateUndoCopy());
		if (m_pContents)
			m_pContents->RemoveAll();
		return;
	}
	m_bRemoved = false;
	if (m_pHeldState)
	{
		ApplyUndoState(m_pHeldState);
		delete m_pHeldState;
		m_pHeldState = nullptr;
	}
}

void CMapSelectionSet::OnUndoRestored()
{
	if (m_bRemoved || !DocumentOf(GetOwningRootElement()))
		return;
	EventSelectionSetUndoRedo_t event;
	event.m_pSet = this;
	PostSetEvent(event);
}

void CMapSelectionSet::MarkUndoableModified()
{
	if (CMapDoc* doc = DocumentOf(GetOwningRootElement()))
		doc->MarkModified();
}

// --- Save and load hooks -------------------------------------------------------------------------------------------

void CMapSelectionSet::WriteStoredData()
{
	CUtlVector<CMapSelectionSet*> sets;
	CollectSubtree(&sets);
	for (CMapSelectionSet* set : sets)
	{
		// Members set directly: marked so that the file carries them.
		for (const char* name : {"children", "selectionSetName", "selectionSetData"})
		{
			if (CDmAttribute* attribute = set->FindAttribute(name))
				attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
		}
		if (!set->m_pContents)
			continue;
		CSelectionSetDataElement* data = set->m_pContents->CreateDataElement(set->GetFileId());
		// Kinds fill their stored form through members: every attribute of it is written.
		for (CDmAttribute* attribute = data ? data->FirstAttribute() : nullptr; attribute;
			 attribute = attribute->NextAttribute())
			attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
		set->SetDataElement(data ? data->GetHandle() : DMELEMENT_HANDLE_INVALID);
	}
}

void CMapSelectionSet::DiscardStoredData()
{
	CUtlVector<CMapSelectionSet*> sets;
	CollectSubtree(&sets);
	for (CMapSelectionSet* set : sets)
	{
		if (set->m_hData != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(set->m_hData);
		set->SetDataElement(DMELEMENT_HANDLE_INVALID);
	}
}

void CMapSelectionSet::InstantiateStoredData()
{
	// Contents come to life and the tree may be repaired: whatever was known of the sets' members is stale.
	NoteSelectionMembershipChanged();
	SelectionSetHandleSet_t visited;
	// The path from the root set down, each with the index of its next child entry to look at.
	std::vector<std::pair<CMapSelectionSet*, int>> path;
	auto enter = [&](CMapSelectionSet* set) {
		visited.insert(uint32(set->GetHandle()));
		// However the file was read, the names it gave are listed now.
		set->NoteNameChanged();
		if (auto* data = g_pDataModel->GetElement<CSelectionSetDataElement>(set->m_hData))
		{
			delete set->m_pContents;
			set->m_pContents = data->CreateSelectionSet();
		}
		path.emplace_back(set, 0);
	};
	enter(this);
	while (!path.empty())
	{
		auto& [set, next] = path.back();
		if (next < set->m_Children.Count())
		{
			CMapSelectionSet* child = ResolveSet(set->m_Children[next]);
			// A set met before is its own ancestor or sits under a second parent: this later entry goes.
			if (child && visited.count(uint32(child->GetHandle())))
			{
				Log_Warning(GetMapDocLogChannel(),
					"Selection set \"%s\" lists \"%s\", which already has a place in the tree; dropping that entry\n",
					set->GetName(), child->GetName());
				set->ChildrenOp().Remove(next);
				continue;
			}
			++next;
			if (child)
				enter(child);
			continue;
		}
		// Children done: the stored form has served.
		if (set->m_hData != DMELEMENT_HANDLE_INVALID)
		{
			if (g_pDataModel->GetElement(set->m_hData))
				g_pDataModel->DestroyElement(set->m_hData);
			set->SetDataElement(DMELEMENT_HANDLE_INVALID);
		}
		path.pop_back();
	}
}

// --- The manager ----------------------------------------------------------------------------------------------------

// Which sets of the root tree hold items of which nodes, as found by one walk at one membership count. Each node's
// holders are listed in root-tree order, each set once. Contents of a kind whose items this index cannot read (mixed
// and tile sets) are listed apart and asked about every node, as a walk would.
class CSelectionSetManager::CMemberIndex
{
public:
	// A set with its place in root-tree order.
	struct Holder_t
	{
		int m_nOrder;
		CMapSelectionSet* m_pSet;
	};

	bool IsCurrent(DmElementHandle_t root) const
	{
		return m_bBuilt && m_hRoot == root && m_nEpoch == GetSelectionMembershipEpoch();
	}

	void Build(const CSelectionSetManager& manager)
	{
		m_Holders.clear();
		m_Unread.clear();
		m_nEpoch = GetSelectionMembershipEpoch();
		CMapSelectionSet* root = manager.GetRootSelectionSet();
		m_hRoot = root ? root->GetHandle() : DMELEMENT_HANDLE_INVALID;
		m_bBuilt = true;
		CUtlVector<CMapSelectionSet*> sets;
		manager.CollectAllSets(&sets);
		for (int order = 0; order < sets.Count(); ++order)
		{
			CMapSelectionSet* set = sets[order];
			ISelectionSet* contents = set->GetSelectionData();
			if (!contents)
				continue;
			const Holder_t holder{order, set};
			// Exact kinds only: a kind derived from these may purge by rules of its own.
			const std::type_info& kind = typeid(*contents);
			if (kind == typeid(CObjectSelectionSet))
				AddItems(static_cast<CObjectSelectionSet*>(contents)->GetItems(), holder);
			else if (kind == typeid(CPolyFaceSelectionSet))
				AddItems(static_cast<CPolyFaceSelectionSet*>(contents)->GetItems(), holder);
			else if (kind == typeid(CPolyEdgeSelectionSet))
				AddItems(static_cast<CPolyEdgeSelectionSet*>(contents)->GetItems(), holder);
			else if (kind == typeid(CPolyVertexSelectionSet))
				AddItems(static_cast<CPolyVertexSelectionSet*>(contents)->GetItems(), holder);
			else
				m_Unread.push_back(holder);
		}
	}

	// The sets to purge the node from, in root-tree order; the node's entry goes, since the purge leaves no item of it.
	void TakeHoldersOf(const CMapNode* node, std::vector<Holder_t>* out)
	{
		out->clear();
		auto found = m_Holders.find(node);
		if (found == m_Holders.end())
		{
			*out = m_Unread;
			return;
		}
		std::vector<Holder_t> held = std::move(found->second);
		m_Holders.erase(found);
		out->reserve(held.size() + m_Unread.size());
		size_t i = 0;
		size_t j = 0;
		while (i < held.size() || j < m_Unread.size())
		{
			if (j == m_Unread.size() || (i < held.size() && held[i].m_nOrder < m_Unread[j].m_nOrder))
				out->push_back(held[i++]);
			else
				out->push_back(m_Unread[j++]);
		}
	}

private:
	static const CMapNode* NodeOfItem(CMapNode* item) { return item; }
	static const CMapNode* NodeOfItem(const MeshComponentItem_t& item) { return item.m_pNode; }

	template <class T>
	void AddItems(const CUtlVector<T>& items, const Holder_t& holder)
	{
		for (const T& item : items)
		{
			std::vector<Holder_t>& holders = m_Holders[NodeOfItem(item)];
			if (holders.empty() || holders.back().m_pSet != holder.m_pSet)
				holders.push_back(holder);
		}
	}

	bool m_bBuilt = false;
	uint64 m_nEpoch = 0;
	DmElementHandle_t m_hRoot = DMELEMENT_HANDLE_INVALID;
	std::unordered_map<const CMapNode*, std::vector<Holder_t>> m_Holders;
	std::vector<Holder_t> m_Unread;
};

CSelectionSetManager::CSelectionSetManager(CMapRootElement* owner) : m_pOwner(owner)
{
}

CSelectionSetManager::~CSelectionSetManager() = default;

void CSelectionSetManager::PurgeObjectFromAllSets(CMapNode* node)
{
	if (!node)
		return;
	if (!m_pMembers)
		m_pMembers = std::make_unique<CMemberIndex>();
	CMapSelectionSet* root = GetRootSelectionSet();
	if (!m_pMembers->IsCurrent(root ? root->GetHandle() : DMELEMENT_HANDLE_INVALID))
		m_pMembers->Build(*this);
	std::vector<CMemberIndex::Holder_t> holders;
	m_pMembers->TakeHoldersOf(node, &holders);
	for (const CMemberIndex::Holder_t& holder : holders)
	{
		if (ISelectionSet* contents = holder.m_pSet->GetSelectionData())
			contents->PurgeItemsOfObject(node);
	}
}

CMapSelectionSet* CSelectionSetManager::GetRootSelectionSet() const
{
	return m_pOwner ? ResolveSet(m_pOwner->m_hRootSelectionSet) : nullptr;
}

void CSelectionSetManager::CollectAllSets(CUtlVector<CMapSelectionSet*>* out) const
{
	if (CMapSelectionSet* root = GetRootSelectionSet())
		root->CollectSubtree(out);
}

CMapSelectionSet* CSelectionSetManager::CreateStoredSelectionSet(const char* name, ISelectionSet* source,
	CMapSelectionSet* parent)
{
	if (!m_pOwner)
		return nullptr;
	const DmFileHandle_t file = parent ? parent->GetFileId() : m_pOwner->GetFileId();
	CMapSelectionSet* set = ResolveSet(g_pDataModel->CreateElement("CMapSelectionSet", nullptr, file));
	if (!set)
		return nullptr;
	set->SetName(name);
	if (!parent)
		parent = GetRootSelectionSet();
	CHistory* history = HistoryOf(m_pOwner);
	if (history && parent)
		history->MarkModified(parent, 1);
	ReparentSelectionSet(set, parent);
	if (source)
		set->AddItemsFromSelection(source, SELECTION_MODE_REPLACE, 0);
	if (history)
		history->MarkCreated(set, 1);
	EventSelectionSetCreated_t event;
	event.m_pSet = set;
	PostThroughRoot(m_pOwner, event);
	return set;
}

// The sets from `set` up to `top` (both included), climbing parents; false when `top` is not met. A damaged tree that
// loops stops at the first set met twice.
static bool ClimbTo(CMapSelectionSet* set, const CMapSelectionSet* top, std::vector<CMapSelectionSet*>* chain)
{
	chain->clear();
	std::unordered_set<const CMapSelectionSet*> seen;
	for (CMapSelectionSet* at = set; at; at = at->GetParentSet())
	{
		chain->push_back(at);
		if (at == top)
			return true;
		// Hashed only past a depth no sane tree reaches.
		if (chain->size() > 64 && !seen.insert(at).second)
			return false;
	}
	return false;
}

// Whether `a` comes before `b` in the post-order walk of the subtree both chains climb to (deepest first, children in
// list order, a set after its children). Each chain runs from its set up to the common top.
static bool ComesFirstInPostOrder(const std::vector<CMapSelectionSet*>& a, const std::vector<CMapSelectionSet*>& b)
{
	size_t ia = a.size();
	size_t ib = b.size();
	while (ia > 0 && ib > 0 && a[ia - 1] == b[ib - 1])
	{
		--ia;
		--ib;
	}
	if (ia == 0)
		return false; // a is b's ancestor (or b itself): it comes after
	if (ib == 0)
		return true; // b is a's ancestor
	const CMapSelectionSet* parent = a[ia];
	return parent->GetChildHandles().Find(a[ia - 1]->GetHandle()) <
		   parent->GetChildHandles().Find(b[ib - 1]->GetHandle());
}

// Whether sets lie in the subtree of one top, each climb ending at the first set whose answer is known: a query over
// many sets of one deep chain climbs each level once.
class CSubtreeMembership
{
public:
	explicit CSubtreeMembership(const CMapSelectionSet* top) { m_Known[top] = true; }

	bool Contains(CMapSelectionSet* set)
	{
		m_Path.clear();
		bool inside = false;
		for (CMapSelectionSet* at = set;; at = at->GetParentSet())
		{
			if (!at)
				break;
			auto known = m_Known.find(at);
			if (known != m_Known.end())
			{
				inside = known->second;
				break;
			}
			// A damaged tree that loops: the set is met again on this climb and belongs to no tree.
			m_Known[at] = false;
			m_Path.push_back(at);
		}
		for (const CMapSelectionSet* at : m_Path)
			m_Known[at] = inside;
		return inside;
	}

private:
	std::unordered_map<const CMapSelectionSet*, bool> m_Known;
	std::vector<const CMapSelectionSet*> m_Path;
};

CMapSelectionSet* CSelectionSetManager::FindSelectionSet(const char* name, CMapSelectionSet* top) const
{
	if (!name)
		return nullptr;
	CMapSelectionSet* scope = top ? top : GetRootSelectionSet();
	if (!scope)
		return nullptr;
	// The sets of that name anywhere, then the first of those in the subtree, as its walk would meet them.
	std::vector<CMapSelectionSet*> named;
	CSelectionSetNameLookup::Get().SetsNamedIgnoringCase(name, &named);
	// Ordering many namesakes climbs each of them: past a few, one walk over the subtree costs less.
	constexpr size_t MAX_NAMESAKES_TO_ORDER = 32;
	if (named.size() > MAX_NAMESAKES_TO_ORDER)
	{
		CUtlVector<CMapSelectionSet*> sets;
		sets.EnsureCapacityExact(128);
		scope->CollectSubtree(&sets);
		for (CMapSelectionSet* set : sets)
		{
			if (Z_stricmp_fast(set->GetName(), name) == 0)
				return set;
		}
		return nullptr;
	}
	CMapSelectionSet* first = nullptr;
	std::vector<CMapSelectionSet*> firstChain;
	std::vector<CMapSelectionSet*> chain;
	for (CMapSelectionSet* set : named)
	{
		if (!ClimbTo(set, scope, &chain))
			continue;
		if (!first || ComesFirstInPostOrder(chain, firstChain))
		{
			first = set;
			firstChain.swap(chain);
		}
	}
	return first;
}

CMapSelectionSet* CSelectionSetManager::GetOrCreateSelectionSet(const char* name, CMapSelectionSet* parent)
{
	if (CMapSelectionSet* found = FindSelectionSet(name, parent))
		return found;
	return CreateStoredSelectionSet(name, nullptr, parent);
}

// Reads the number that follows `prefix` at the start of `text` as scanf's %i would: optional sign, 0x for
// hexadecimal, a leading 0 for octal; trailing characters are ignored. The prefix is matched literally.
static bool ScanNumberedName(const char* text, const char* prefix, long long* out)
{
	const size_t length = std::strlen(prefix);
	if (std::strncmp(text, prefix, length) != 0)
		return false;
	const char* digits = text + length;
	char* end = nullptr;
	errno = 0;
	const long long value = std::strtoll(digits, &end, 0);
	if (end == digits || errno == ERANGE)
		return false;
	*out = value;
	return true;
}

void CSelectionSetManager::MakeUniqueName(const char* name, CUtlString* out) const
{
	if (!name)
		name = "";
	CMapSelectionSet* root = GetRootSelectionSet();
	if (!root)
	{
		out->Format("%s%d", name, 0);
		return;
	}
	// Only names that begin with the name can scan to a number. Among n descendants of the root the smallest number
	// none of them takes is at most n, so it is the answer of the table of n entries: the count itself is not needed.
	std::vector<CMapSelectionSet*> candidates;
	CSelectionSetNameLookup::Get().SetsNamedWithPrefix(name, &candidates);
	CSubtreeMembership inRootTree(root);
	std::vector<long long> numbers;
	for (CMapSelectionSet* set : candidates)
	{
		long long value = 0;
		if (set != root && ScanNumberedName(set->GetName(), name, &value) && value >= 0 && inRootTree.Contains(set))
			numbers.push_back(value);
	}
	std::vector<bool> taken(numbers.size() + 1, false);
	for (long long value : numbers)
	{
		if (value < static_cast<long long>(taken.size()))
			taken[static_cast<size_t>(value)] = true;
	}
	size_t number = 0;
	while (taken[number])
		++number;
	out->Format("%s%d", name, static_cast<int>(number));
}

// The sets of a subtree in pre-order (the set, then each child's subtree in order), each with the index of its parent's
// entry (-1 for the top). A set that is its own ancestor on the way down is not entered again, so a damaged tree
// ends; a set under two parents is listed under each.
struct SubtreeEntry_t
{
	CMapSelectionSet* m_pSet;
	int m_nParent;
};

static void ListSubtreePreOrder(CMapSelectionSet* top, std::vector<SubtreeEntry_t>* out)
{
	struct Step_t
	{
		int m_nEntry;
		int m_nNextChild;
	};
	std::unordered_set<const CMapSelectionSet*> onPath{top};
	std::vector<Step_t> path{{0, 0}};
	out->push_back({top, -1});
	while (!path.empty())
	{
		Step_t& step = path.back();
		CMapSelectionSet* set = (*out)[step.m_nEntry].m_pSet;
		if (step.m_nNextChild < set->GetChildCount())
		{
			CMapSelectionSet* child = set->GetChild(step.m_nNextChild++);
			if (child && onPath.insert(child).second)
			{
				const int parent = step.m_nEntry;
				out->push_back({child, parent});
				path.push_back({int(out->size()) - 1, 0});
			}
			continue;
		}
		onPath.erase(set);
		path.pop_back();
	}
}

CMapSelectionSet* CSelectionSetManager::CopySelectionSetTree(CMapSelectionSet* source, CMapSelectionSet* target,
	const char* suffix)
{
	if (!source)
		return nullptr;
	if (!target)
		target = GetRootSelectionSet();
	if (!target)
		return nullptr;
	// The source's subtree is listed before anything is copied: copies made inside it (the target may lie in it) are
	// not copied again, and a deep tree is copied without one call per level.
	std::vector<SubtreeEntry_t> sources;
	ListSubtreePreOrder(source, &sources);
	std::vector<CMapSelectionSet*> copies(sources.size(), nullptr);
	for (size_t i = 0; i < sources.size(); ++i)
	{
		const SubtreeEntry_t& entry = sources[i];
		CMapSelectionSet* parent = entry.m_nParent < 0 ? target : copies[entry.m_nParent];
		if (!parent)
			continue; // its parent's copy could not be made: the branch is left out
		CUtlString name;
		name.Format("%s%s", entry.m_pSet->GetName(), suffix ? suffix : "");
		if (FindSelectionSet(name.Get(), nullptr))
		{
			CUtlString unique;
			MakeUniqueName(name.Get(), &unique);
			name = unique;
		}
		copies[i] = CreateStoredSelectionSet(name.Get(), entry.m_pSet->GetSelectionData(), parent);
	}
	return copies[0];
}

void CSelectionSetManager::DestroySelectionSet(CMapSelectionSet* set)
{
	if (!set || set == GetRootSelectionSet())
		return;
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(32);
	set->CollectSubtree(&sets);
	CHistory* history = HistoryOf(m_pOwner);
	for (CMapSelectionSet* member : sets)
	{
		EventSelectionSetDestroyed_t event;
		event.m_pSet = member;
		PostThroughRoot(m_pOwner, event);
		SetSelectionSetVisible(member, true);
		CMapSelectionSet* parent = member->GetParentSet();
		if (history && history->AddUndoElement(member) != 0)
			member->SetHeldByHistory(true);
		if (parent)
		{
			if (history)
				history->MarkModified(parent, 1);
			parent->RemoveChild(member);
		}
	}
}

bool CSelectionSetManager::RemoveEmptySelectionSets()
{
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(128);
	CollectAllSets(&sets);
	CMapSelectionSet* root = GetRootSelectionSet();
	bool destroyed = false;
	for (CMapSelectionSet* set : sets)
	{
		if (set != root && set->IsEmptySet())
		{
			DestroySelectionSet(set);
			destroyed = true;
		}
	}
	return destroyed;
}

void CSelectionSetManager::GetAllSelectionSetNames(CUtlVector<CUtlString>* out) const
{
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(64);
	CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
		out->AddToTail(CUtlString(set->GetName()));
}

void CSelectionSetManager::CollectSetsContainingObject(CMapNode* node, CUtlVector<CMapSelectionSet*>* out) const
{
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(64);
	CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
	{
		if (set->GetSelectionData() && set->GetSelectionData()->ContainsObject(node))
			out->AddToTail(set);
	}
}

void CSelectionSetManager::CollectSetsContainingItemsOfObject(CMapNode* node,
	CUtlVector<CMapSelectionSet*>* out) const
{
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(64);
	CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
	{
		if (set->GetSelectionData() && set->GetSelectionData()->ContainsItemsOfObject(node))
			out->AddToTail(set);
	}
}

bool CSelectionSetManager::IsObjectInAnySelectionSet(CMapNode* node) const
{
	CUtlVector<CMapSelectionSet*> sets;
	CollectSetsContainingObject(node, &sets);
	return sets.Count() > 0;
}

void CSelectionSetManager::RemoveObjectFromAllSelectionSets(CMapNode* node, bool recordUndo)
{
	CObjectSelectionSet one(node);
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(32);
	CollectSetsContainingObject(node, &sets);
	CHistory* history = HistoryOf(m_pOwner);
	for (CMapSelectionSet* set : sets)
	{
		if (recordUndo && history)
			history->MarkModified(set, 0);
		set->AddItemsFromSelection(&one, SELECTION_MODE_REMOVE, 0);
	}
}

bool CSelectionSetManager::SetSelectionSetVisible(CMapSelectionSet* set, bool visible)
{
	CMapDoc* doc = DocumentOf(m_pOwner);
	CSelection* selection = doc ? doc->GetSelection() : nullptr;
	ISelectionSet* current = selection ? selection->GetCurrentSelectionSet() : nullptr;
	auto* world = m_pOwner ? dynamic_cast<CMapNode*>(m_pOwner->GetWorldElement()) : nullptr;
	if (!current || !set || !world)
		return false;
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(32);
	set->CollectSubtree(&sets);
	ISelectionSet* scratch = nullptr;
	bool result = false;
	current->AddRef();
	for (CMapSelectionSet* member : sets)
	{
		ISelectionSet* contents = member->GetSelectionData();
		if (!contents)
			continue;
		if (!scratch)
			scratch = contents->CreateEmptyCopy();
		if (scratch)
			scratch->SelectFromSet(contents, SELECTION_MODE_ADD, 0);
		const int bits = visible ? VISIBILITY_HIDDEN | VISIBILITY_HIDDEN_AUTO | VISIBILITY_HIDDEN_TRANSIENT : 1;
		result |= contents->HideItems(world, bits, visible, false);
	}
	if (!visible)
		current->RemoveHiddenItems();
	current->Release();
	if (scratch)
	{
		if (result)
		{
			EventSelectionSetVisibilityChange_t event;
			event.m_pItems = scratch;
			event.m_bVisible = visible;
			PostThroughRoot(m_pOwner, event);
		}
		delete scratch;
	}
	return result;
}

void CSelectionSetManager::BeginChangeOnAllSets()
{
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(128);
	CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
	{
		if (set->GetSelectionData())
			set->BeginDataChange();
	}
}

void CSelectionSetManager::EndChangeOnAllSets()
{
	CUtlVector<CMapSelectionSet*> sets;
	sets.EnsureCapacityExact(128);
	CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
	{
		if (set->IsDataChanging())
			set->EndDataChange();
	}
}

void LinkStoredSelectionSets()
{
}
