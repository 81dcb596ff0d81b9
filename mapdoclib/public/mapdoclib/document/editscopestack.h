// The document's stack of entered edit scopes (instances, prefabs, deformers whose contents are edited in place),
// outermost first. The stack is undoable: its saved state is a stack without a document.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <plinth0/utlvector.h>
#include <toolutils2/undoable.h>

class CMapDoc;
class CMapNode;
class CMapRootElement;

// A node whose contents can be edited in place offers one of these.
class IMapEditScope
{
public:
	virtual CMapNode* GetScopeNode() = 0;
	// Where new objects of the scope go.
	virtual CMapNode* GetEditScopeRootNode() = 0;
	// The root element of the map edited in the scope, or null when it is the parent's map (an instance).
	virtual CMapRootElement* GetScopeMapRootElement() = 0;
	virtual bool AllowsActivation() { return true; }
	virtual bool IsScopeActive() const = 0;
	virtual void ActivateScope() = 0;
	virtual void DeactivateScope() = 0;
	virtual void OnScopeStackChanged() = 0;
	virtual const char* GetScopeDisplayName() const = 0;
	virtual const char* GetScopeIconPath() const { return ""; }
	// Whether the scope contains the node (mode 0: editing).
	virtual bool Contains(CMapNode* node, int mode) = 0;
	// Whether the scope refuses editing of a node it contains.
	virtual bool RefusesEditing(CMapNode* /*node*/) { return false; }
	virtual bool IsPrefabScope() const { return false; }

protected:
	~IMapEditScope() = default;
};

class CEditScopeStack : public IUndoable
{
public:
	explicit CEditScopeStack(CMapDoc* doc) : m_pDoc(doc) {}
	// A history may outlive the stack it recorded (closing a document records its leaving into the active history,
	// which may be another document's): the steps that still name the stack drop it.
	virtual ~CEditScopeStack();
	CEditScopeStack(const CEditScopeStack&) = delete;
	CEditScopeStack& operator=(const CEditScopeStack&) = delete;

	IMapEditScope* Top() const { return m_Scopes.Count() ? m_Scopes.Tail() : nullptr; }
	CMapRootElement* GetActiveMapRootElement() const;
	bool IsEmpty() const { return m_Scopes.Count() == 0; }
	int Count() const { return m_Scopes.Count(); }
	IMapEditScope* Get(int index) const { return m_Scopes[index]; }
	void Push(IMapEditScope* scope);
	void Pop();
	void Clear();
	void SetScopes(const CUtlVector<IMapEditScope*>& requested);
	const CMapInstancePath& GetInstancePath() const { return m_InstancePath; }
	CMapNode* GetInstancePathTail() const;

	// IUndoable
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;
	void DestroyUndoable(bool removedObject) override;
	void AddUndoRef() override {}
	void ReleaseUndoRef() override {}
	void SetHeldByHistory(bool) override {}
	void OnUndoRestored() override {}
	bool CanRecordUndo() override { return true; }
	IUndoable* GetUndoParent() override { return nullptr; }
	void AttachToUndoParent(IUndoable*) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override {}

private:
	CMapDoc* m_pDoc;
	CUtlVector<IMapEditScope*> m_Scopes;
	CMapInstancePath m_InstancePath;
};
