// The live blend lattice of a layered tile grid as an undoable block: one packed record per blend vertex.
#pragma once

#include <mapdoclib/tiles/orratilegridrecords.h>
#include <toolutils2/baseundoable.h>

class CMapNode;

class COrraBlendData : public CBaseUndoable
{
public:
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;

	void SetOwner(CMapNode* owner) { m_pOwner = owner; }
	CMapNode* GetOwner() const { return m_pOwner; }
	int Count() const { return m_Vertices.Count(); }
	CUtlVector<OrraBlendVertex_t>& GetVertices() { return m_Vertices; }
	const CUtlVector<OrraBlendVertex_t>& GetVertices() const { return m_Vertices; }

private:
	CMapNode* m_pOwner = nullptr;
	CUtlVector<OrraBlendVertex_t> m_Vertices;
};
