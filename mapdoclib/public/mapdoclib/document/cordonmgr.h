// The document's cordon nodes: while the map is cordoned, only what lies inside a visible cordon is shown.
#pragma once

#include <plinth0/utlvector.h>

class CMapDoc;
class CMapNode;
class CToolEventDispatcher;
struct EventMapNodeReparented_t;

// What the cordon manager needs of a cordon node (the cordon class answers; tests give their own).
class IMapCordon
{
public:
	virtual bool ContainsNode(const CMapNode* node) const = 0;

protected:
	~IMapCordon() = default;
};

class CCordonMgr
{
public:
	CCordonMgr() = default;
	~CCordonMgr();
	CCordonMgr(const CCordonMgr&) = delete;
	CCordonMgr& operator=(const CCordonMgr&) = delete;

	void SetDocument(CMapDoc* doc);
	CMapDoc* GetDocument() const { return m_pDoc; }
	void AddCordon(CMapNode* cordon, IMapCordon* shape);
	void RemoveCordon(CMapNode* cordon);
	void NotifyCordonChanged(CMapNode* cordon, int change);
	bool AreCordonsVisible() const;
	bool IsInsideCordons(const CMapNode* node) const;
	int GetCordonCount() const { return m_Cordons.Count(); }
	bool HasCordonChanged() const { return m_bChanged; }
	void ClearCordonChanged() { m_bChanged = false; }

private:
	struct Cordon_t
	{
		CMapNode* m_pNode;
		IMapCordon* m_pShape;
	};
	static void OnNodeReparented(void* context, const EventMapNodeReparented_t* event);
	void Post(CMapNode* cordon, int change);
	void ReleaseDispatcher();

	CMapDoc* m_pDoc = nullptr;
	CToolEventDispatcher* m_pDispatcher = nullptr;
	CUtlVector<Cordon_t> m_Cordons;
	bool m_bChanged = false;
};
