// The edit-scope stack: always a chain of scopes reachable from the document's world, whatever list was asked for.
#include <mapdoclib/document/editscopestack.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <toolutils2/undohistory.h>

namespace
{
CMapRootElement* ActiveRootOf(const CUtlVector<IMapEditScope*>& scopes)
{
	for (int i = scopes.Count() - 1; i >= 0; --i)
	{
		if (CMapRootElement* root = scopes[i]->GetScopeMapRootElement())
			return root;
	}
	return nullptr;
}

CMapNode* InnermostPrefabNode(const CUtlVector<IMapEditScope*>& scopes)
{
	for (int i = scopes.Count() - 1; i >= 0; --i)
	{
		CMapNode* node = scopes[i]->GetScopeNode();
		if (node && node->IsKindOfMapClass("CMapPrefab"))
			return node;
	}
	return nullptr;
}

// The instance through which the contents rooted at a target are reached: one whose scope was asked for, else an
// activated one, else the first ordinary instance that shows it.
CMapNode* InstanceShowing(const CMapNode* target, const CUtlVector<IMapEditScope*>& requested)
{
	CUtlVector<CMapNode*> targeting;
	CMapNode::GetTargetingNodes(target, &targeting);
	CMapNode* activated = nullptr;
	CMapNode* first = nullptr;
	for (CMapNode* n : targeting)
	{
		auto* instance = dynamic_cast<CMapInstance*>(n);
		if (!instance || instance->IsProxyInstance())
			continue;
		IMapEditScope* scope = instance->GetEditScope();
		if (scope && requested.Find(scope) >= 0)
			return instance;
		if (!activated && instance->IsActivated())
			activated = instance;
		if (!first)
			first = instance;
	}
	return activated ? activated : first;
}

// The chain of scopes on the way from the world to the node: the scope of every instance above it that offers one,
// then the node's own. Above the root of an instance's contents the way goes on through the instance that shows
// them; a map that shows itself is climbed once.
void ResolveChain(CMapNode* node, const CUtlVector<IMapEditScope*>& requested, CUtlVector<IMapEditScope*>& out)
{
	CUtlVector<CMapNode*> chain;
	CUtlVector<const CMapNode*> visited;
	for (CMapNode* n = node->GetParent(); n && visited.Find(n) < 0;)
	{
		visited.AddToTail(n);
		if (dynamic_cast<CMapInstance*>(n))
			chain.AddToHead(n);
		CMapNode* showing = CMapNode::HasTargetReferences(n, 0) ? InstanceShowing(n, requested) : nullptr;
		n = showing ? showing : n->GetParent();
	}
	for (CMapNode* n : chain)
	{
		if (IMapEditScope* scope = n->GetEditScope())
			out.AddToTail(scope);
	}
	IMapEditScope* own = node->GetEditScope();
	if (!own)
	{
		out.RemoveAll();
		return;
	}
	out.AddToTail(own);
}
} // namespace

CEditScopeStack::~CEditScopeStack()
{
	CUndoHistory::ForgetDestroyedObject(this);
}

CMapRootElement* CEditScopeStack::GetActiveMapRootElement() const
{
	return ActiveRootOf(m_Scopes);
}

CMapNode* CEditScopeStack::GetInstancePathTail() const
{
	return m_InstancePath.Tail();
}

void CEditScopeStack::Push(IMapEditScope* scope)
{
	if (!scope || m_Scopes.Find(scope) >= 0)
		return;
	CUtlVector<IMapEditScope*> requested;
	requested.AddVectorToTail(m_Scopes);
	requested.AddToTail(scope);
	SetScopes(requested);
}

void CEditScopeStack::Pop()
{
	if (m_Scopes.Count() == 0)
		return;
	CMapNode* node = m_Scopes.Tail()->GetScopeNode();
	CUtlVector<IMapEditScope*> requested;
	requested.AddVectorToTail(m_Scopes);
	requested.RemoveMultiple(requested.Count() - 1, 1);
	SetScopes(requested);
	if (node && m_pDoc)
		m_pDoc->SelectNode(node, 1, 0);
}

void CEditScopeStack::Clear()
{
	SetScopes(CUtlVector<IMapEditScope*>());
}

void CEditScopeStack::SetScopes(const CUtlVector<IMapEditScope*>& requested)
{
	IMapEditScope* oldTop = Top();
	CMapRootElement* oldRoot = GetActiveMapRootElement();
	CMapNode* oldTail = m_InstancePath.Tail();
	CMapNode* oldPrefab = InnermostPrefabNode(m_Scopes);

	// The requested last scope's node, reached from the document's world (a node outside it resolves to nothing).
	CMapNode* target = requested.Count() ? requested.Tail()->GetScopeNode() : nullptr;
	CMapWorld* world = m_pDoc ? m_pDoc->GetWorld() : nullptr;
	if (target && world && target != world && !target->IsDescendantOf(world))
		target = nullptr;

	CUtlVector<IMapEditScope*> changed;
	CUtlVector<IMapEditScope*> resolved;
	if (target)
		ResolveChain(target, requested, resolved);

	for (int i = m_Scopes.Count() - 1; i >= 0; --i)
	{
		if (resolved.Find(m_Scopes[i]) < 0)
		{
			m_Scopes[i]->DeactivateScope();
			changed.AddToTail(m_Scopes[i]);
		}
	}
	for (IMapEditScope* scope : resolved)
	{
		if (m_Scopes.Find(scope) < 0)
		{
			scope->ActivateScope();
			changed.AddToTail(scope);
		}
	}
	m_InstancePath.Clear();
	for (IMapEditScope* scope : resolved)
	{
		CMapNode* node = scope->GetScopeNode();
		if (dynamic_cast<CMapInstance*>(node))
			m_InstancePath.AddToTail(node);
	}
	CMapRootElement* newRoot = ActiveRootOf(resolved);
	if (m_pDoc && newRoot != oldRoot)
		m_pDoc->GetSelection()->ClearSelection();
	m_Scopes.Swap(resolved);
	for (IMapEditScope* scope : changed)
		scope->OnScopeStackChanged();

	if (!m_pDoc)
		return;
	if (Top() != oldTop)
		m_pDoc->OnActiveEditScopeChanged(oldTop, Top(), oldTail, m_InstancePath.Tail());
	CMapNode* newPrefab = InnermostPrefabNode(m_Scopes);
	if (newPrefab != oldPrefab && oldPrefab)
	{
		// The left prefab's map no longer isolates its scope.
		auto* prefab = dynamic_cast<CMapInstance*>(oldPrefab);
		if (CMapWorld* prefabWorld = prefab ? prefab->GetTargetWorld() : nullptr)
			m_pDoc->SetVisibilityManagerOption(prefabWorld, false);
	}
	if (newRoot != oldRoot)
		m_pDoc->UpdateActiveHistory();
}

IUndoable* CEditScopeStack::CreateUndoCopy()
{
	auto* copy = new CEditScopeStack(nullptr);
	copy->m_Scopes.AddVectorToTail(m_Scopes);
	copy->m_InstancePath = m_InstancePath;
	return copy;
}

void CEditScopeStack::RestoreFromUndoCopy(IUndoable* copy)
{
	if (auto* saved = dynamic_cast<CEditScopeStack*>(copy))
		SetScopes(saved->m_Scopes);
}

void CEditScopeStack::DestroyUndoable(bool removedObject)
{
	// Only saved states (without a document) are destroyed; the document's own stack is a member.
	if (!removedObject && !m_pDoc)
		delete this;
}
