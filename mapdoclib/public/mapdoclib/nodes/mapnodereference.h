// A link from one map node (the owner) to another (the target) in the same world, stored as the target's 64-bit
// reference id; the world resolves the id to the target node.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapWorld;
class CMapClassInfo;
class IToolAttr_Table;
class IBaseToolAttr;

class CMapNodeReference
{
public:
	static const char* ToolAttrTypeName() { return "CMapNodeReference"; }
	// Appends "referenceName", "targetReferenceID" and "targetNodeID".
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* pAttributes);

	CMapNodeReference() = default;
	// Name and target id only: no owner, no target class, no target.
	CMapNodeReference(const CMapNodeReference& other);
	// Name, then the target id through SetTargetReferenceID; owner and target class stay.
	CMapNodeReference& operator=(const CMapNodeReference& other);
	virtual IToolAttr_Table* GetClassToolAttrTable() const;
	virtual void GetInstanceAttributes(CUtlVector<IBaseToolAttr*>* pAttributes) const;
	virtual ~CMapNodeReference();

	const char* GetName() const { return m_Name.Get() ? m_Name.Get() : ""; }
	void SetName(const char* name) { m_Name.Set(name); }

	CMapNode* GetOwnerNode() const { return m_pOwnerNode; }
	void SetOwnerNode(CMapNode* node);

	uint64 GetTargetReferenceID() const { return m_nTargetReferenceID; }
	void SetTargetReferenceID(uint64 id);

	// Null means any map node.
	void SetTargetClass(const CMapClassInfo* classInfo);
	const CMapClassInfo* GetTargetClass() const { return m_pTargetClass; }

	CMapNode* GetTargetNode() const { return m_pTargetNode; }
	// Called by the world only: checks the node's class, relinks the referencer lists and tells the owner.
	void SetTargetNode(CMapWorld* world, CMapNode* node);
	// Used by a target node being destroyed: forgets the pointer and nothing else.
	void ClearTargetNode() { m_pTargetNode = nullptr; }
	// Used by a target node that changed.
	void NotifyOwner();

	// The "targetNodeID" accessors: the target's node id (0 without a target), and the write by node id.
	int GetTargetNodeID() const;
	void SetTargetNodeID(int nodeId);

private:
	CUtlString m_Name;
	uint64 m_nTargetReferenceID = 0;
	CMapNode* m_pOwnerNode = nullptr;
	const CMapClassInfo* m_pTargetClass = nullptr;
	CMapNode* m_pTargetNode = nullptr;
};

void GetAttributeTable_CMapNodeReference(CUtlVector<IBaseToolAttr*>* pAttributes);
