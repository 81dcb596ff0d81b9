// Vertex and face handles over mesh nodes for the mixed-set tests. The editor's tools make the real component
// handles; these answer the handle operations the mixed set relies on and write what they are asked to do into a
// shared journal ("select strip:v3", "begin A 2", ...).
#pragma once

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/selectionhandle.h>
#include <mathlib/matrix3x4.h>

#include <string>
#include <vector>

namespace SelectionTestHandles
{
// The static inside an inline function is one list for the whole test program, whichever source
// file writes to it. Nothing in this header empties it, so a test that compares the full text has
// to clear it first.
inline std::vector<std::string>& Journal()
{
	static std::vector<std::string> s_Journal;
	return s_Journal;
}

// The separator goes in front of every entry but the first: two entries "a" and "b" give "a, b",
// and an empty journal gives an empty string.
inline std::string JoinJournal()
{
	std::string text;
	for (const std::string& line : Journal())
		text += (text.empty() ? "" : ", ") + line;
	return text;
}

// A transformable that journals what it is asked, with baselines that journal their destruction.
class CJournalTransformable : public ITransformable
{
public:
	explicit CJournalTransformable(const char* name) : m_Name(name) {}

	class CBaseline : public ITransformationBaseline
	{
	public:
		// The name is held by value, so the "free" entry can still be written after the
		// transformable itself is gone.
		explicit CBaseline(std::string name) : m_Name(std::move(name)) {}
		~CBaseline() override { Journal().push_back("free " + m_Name); }
		std::string m_Name;
	};

	void BeginTransform(int32 mode, uint32 /*flags*/) override
	{
		Journal().push_back("begin " + m_Name + " " + std::to_string(mode));
	}
	void EndTransform() override { Journal().push_back("end " + m_Name); }
	// The caller owns the new baseline, and its deletion shows up in the journal as "free" and the
	// name.
	ITransformationBaseline* CreateTransformationBaseline() override { return new CBaseline(m_Name); }
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override
	{
		// A null baseline or one of another class makes the cast answer null, which is journaled
		// as "?" instead of being dereferenced.
		auto* own = dynamic_cast<CBaseline*>(baseline);
		Journal().push_back("restore " + m_Name + " from " + (own ? own->m_Name : "?"));
	}
	std::string m_Name;
};

// One vertex or face of a mesh node. Order: object handles, then vertices, then faces; within a kind by node
// address, then by slot index.
class CTestComponentHandle : public CSelectionHandle
{
public:
	// The numbers carry the sort order: IsLessThan compares them directly, so vertices (1) come
	// before faces (2).
	enum Kind_t
	{
		VERTEX = 1,
		FACE = 2,
	};
	CTestComponentHandle(Kind_t kind, CMapMesh* node, const ComponentHandleWithListPointer_t& component)
		: m_nKind(kind), m_pNode(node), m_hComponent(component)
	{
	}

	// One class plays both kinds, and the token is what tells them apart in IsOfKind.
	static CUtlStringToken Token(Kind_t kind)
	{
		return MakeStringToken(kind == VERTEX ? "CTestVertexHandle" : "CTestFaceHandle");
	}
	// Slot 3 of a node named "strip" reads "strip:v3" as a vertex and "strip:f3" as a face. A
	// handle without a node reads "null" in place of the name, so it can still be journaled.
	std::string Name() const
	{
		return std::string(m_pNode ? m_pNode->GetName() : "null") + (m_nKind == VERTEX ? ":v" : ":f") +
			   std::to_string(m_hComponent.GetIndex());
	}

	bool IsOfKind(CUtlStringToken kind) const override { return kind == Token(m_nKind); }
	SelectionHandlePtr_t Clone() override { return SelectionHandlePtr_t(Copy()); }
	ITransformable* GetTransformable() override
	{
		// The override wins, which lets a test put a CJournalTransformable in place of the node
		// and read the calls from the journal.
		return m_pTransformable ? m_pTransformable : static_cast<CMapNode*>(m_pNode);
	}
	IUndoable* GetUndoable() override { return m_pNode; }
	// The owner can be overridden separately from the transformable, while GetUndoable keeps
	// answering the mesh node.
	CMapNode* GetOwnerNode() override { return m_pOwnerOverride ? m_pOwnerOverride : m_pNode; }
	bool IsLessThan(const CSelectionHandle* other) const override
	{
		if (other->IsOfKind(OBJECT_SELECTION_HANDLE_TOKEN))
			return false;
		// The cast is unchecked: once object handles are ruled out, the other handle must be a
		// CTestComponentHandle.
		const auto* o = static_cast<const CTestComponentHandle*>(other);
		if (m_nKind != o->m_nKind)
			return m_nKind < o->m_nKind;
		// std::less gives a total order even for pointers to unrelated objects, which the plain
		// operator does not promise.
		if (m_pNode != o->m_pNode)
			return std::less<const CMapMesh*>()(m_pNode, o->m_pNode);
		// Only the slot index is compared here, so two handles of one kind and node with the same
		// index count as equal in the order.
		return m_hComponent.GetIndex() < o->m_hComponent.GetIndex();
	}
	bool IsValid() override
	{
		if (!m_pNode)
			return false;
		// The mesh is asked afresh each time, so a handle whose component was removed turns
		// invalid without being told.
		return m_nKind == VERTEX ? CMeshVertex(m_pNode, m_hComponent).IsValid()
								 : CMeshFace(m_pNode, m_hComponent).IsValid();
	}
	// Only the lowest bit counts: filter 3 passes and filter 2 does not.
	bool PassesFilter(uint32 filter) override { return (filter & 1) != 0; }
	bool IsVisible() override { return true; }
	bool SetHidden(int hideMode, bool hidden) override
	{
		Journal().push_back((hidden ? "hide " : "show ") + Name() + " " + std::to_string(hideMode));
		return true;
	}
	void SetSelected(bool selected) override { Journal().push_back((selected ? "select " : "deselect ") + Name()); }
	void SetHighlightMode(uint32 mode) override
	{
		Journal().push_back("highlight " + Name() + " " + std::to_string(mode));
	}
	bool IsComponent() override { return true; }
	// The list is emptied first and then filled with fresh handles of the same kind, this
	// component's own among them. The node must not be null.
	void GetAllOfOwner(SelectionHandleList_t* out) override
	{
		out->RemoveAll();
		PolygonMeshHandleList_t all;
		const CHalfEdgeMesh& topology = m_pNode->GetMesh().GetTopology();
		if (m_nKind == VERTEX)
			topology.GetAllVertices(all);
		else
			topology.GetAllFaces(all);
		for (const ComponentHandleWithListPointer_t& h : all)
			out->AddToTail(SelectionHandlePtr_t(Make(m_nKind, h)));
	}
	void GetAdjacent(SelectionHandleList_t* out) override
	{
		out->RemoveAll();
		const CHalfEdgeMesh& topology = m_pNode->GetMesh().GetTopology();
		PolygonMeshHandleList_t list;
		if (m_nKind == VERTEX)
			topology.GetVertexNeighbors(m_hComponent, list);
		else
		{
			// Faces that share two corners (an edge) with this one.
			PolygonMeshHandleList_t own, faces, corners;
			topology.GetFaceVertices(m_hComponent, own);
			topology.GetAllFaces(faces);
			for (const ComponentHandleWithListPointer_t& f : faces)
			{
				// The face shares all corners with itself and would otherwise be listed as its own
				// neighbour.
				if (f == m_hComponent)
					continue;
				topology.GetFaceVertices(f, corners);
				int shared = 0;
				// Each corner also found in this face adds one. Two quads side by side share 2
				// corners and are adjacent; quads that touch at a single corner reach 1 and are
				// left out.
				for (const ComponentHandleWithListPointer_t& c : corners)
					shared += own.Find(c) >= 0 ? 1 : 0;
				if (shared >= 2)
					list.AddToTail(f);
			}
		}
		for (const ComponentHandleWithListPointer_t& h : list)
			out->AddToTail(SelectionHandlePtr_t(Make(m_nKind, h)));
	}
	void GetPosition(Vector* out) override
	{
		if (m_nKind == VERTEX)
			m_pNode->GetVertexWorldPosition(m_hComponent, *out);
		else
		{
			matrix3x4_t identity;
			SetIdentityMatrix3x4(identity);
			m_pNode->GetMesh().GetFaceCenter(m_hComponent, identity, *out);
		}
	}
	void GetWorldBounds(Vector* mins, Vector* maxs) override
	{
		// A component is treated as a point: the position is written to mins and copied to maxs,
		// giving a box of zero size. The other two bounds methods forward here, and the frame is
		// ignored.
		GetPosition(mins);
		*maxs = *mins;
	}
	void GetLocalBounds(Vector* mins, Vector* maxs) override { GetWorldBounds(mins, maxs); }
	void GetBounds(const VMatrix* /*frame*/, Vector* mins, Vector* maxs) override { GetWorldBounds(mins, maxs); }
	// A face converts to its first corner; a vertex to nothing.
	SelectionHandlePtr_t GetConverted() override
	{
		// The entry is written before the kind is looked at, so a vertex leaves a "convert" entry
		// although it answers an empty handle.
		Journal().push_back("convert " + Name());
		if (m_nKind == VERTEX)
			return SelectionHandlePtr_t();
		PolygonMeshHandleList_t corners;
		m_pNode->GetMesh().GetTopology().GetFaceVertices(m_hComponent, corners);
		// A face for which the mesh gives no corners converts to an empty handle, so corners[0] is
		// not read from an empty list.
		return corners.Count() ? SelectionHandlePtr_t(Make(VERTEX, corners[0])) : SelectionHandlePtr_t();
	}
	void TransformGroup(const VMatrix* /*matrix*/, uint32 /*flags*/, ITransformable* owner,
		const SelectionHandleList_t& group) override
	{
		// A group of two handled by slot 3 reads "transform strip:v3 x2", with " without owner"
		// added when the owner is null. Nothing is moved.
		Journal().push_back("transform " + Name() + " x" + std::to_string(group.Count()) +
							(owner ? "" : " without owner"));
	}
	bool DeleteGroup(CMapNode* owner, const SelectionHandleList_t& group) override
	{
		// The owner is dereferenced for its name and must not be null. Nothing is deleted; the
		// answer is whatever the test has set, false by default.
		Journal().push_back("delete " + std::string(owner->GetName()) + " x" + std::to_string(group.Count()));
		return m_bDeleteAnswer;
	}
	CMapNode* CloneGroup(CMapNode* /*owner*/, const SelectionHandleList_t& /*group*/) override { return nullptr; }

	// Copies, neighbours, owner lists and conversions all come through here, so a new test setting
	// must be copied here too or it is lost in the derived handles. The caller takes ownership of
	// the result.
	CTestComponentHandle* Make(Kind_t kind, const ComponentHandleWithListPointer_t& h) const
	{
		auto* handle = new CTestComponentHandle(kind, m_pNode, h);
		handle->m_pTransformable = m_pTransformable;
		handle->m_pOwnerOverride = m_pOwnerOverride;
		handle->m_bDeleteAnswer = m_bDeleteAnswer;
		return handle;
	}
	CTestComponentHandle* Copy() const { return Make(m_nKind, m_hComponent); }

	Kind_t m_nKind;
	CMapMesh* m_pNode;
	ComponentHandleWithListPointer_t m_hComponent;
	// Test settings, copied into the handles made from this one.
	ITransformable* m_pTransformable = nullptr;
	CMapNode* m_pOwnerOverride = nullptr;
	bool m_bDeleteAnswer = false;
};

// The handle starts with default settings; a test changes them through AsTest before passing it
// on.
inline SelectionHandlePtr_t Vertex(CMapMesh* node, const ComponentHandleWithListPointer_t& h)
{
	return SelectionHandlePtr_t(new CTestComponentHandle(CTestComponentHandle::VERTEX, node, h));
}
inline SelectionHandlePtr_t Face(CMapMesh* node, const ComponentHandleWithListPointer_t& h)
{
	return SelectionHandlePtr_t(new CTestComponentHandle(CTestComponentHandle::FACE, node, h));
}
// The cast is unchecked, so this is only for handles made by the helpers above or derived from
// them.
inline CTestComponentHandle* AsTest(const SelectionHandlePtr_t& handle)
{
	return static_cast<CTestComponentHandle*>(handle.Get());
}
} // namespace SelectionTestHandles
