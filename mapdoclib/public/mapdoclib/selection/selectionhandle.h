// Selection handles: small reference-counted objects that each stand for one selected thing of any kind (a mesh
// component, a whole node, anything a tool makes selectable). The mixed set holds them through CSmartPtr and does
// everything to its items through the operations here. The count is a plain integer: handles live on the
// document's thread.
#pragma once

#include <mapdoclib/selection/selectionset.h>
#include <plinth0/utlstringtoken.h>

class ITransformable;
class IUndoable;

// The policy of CSmartPtr: the pointee's own AddRef and Release.
struct CRefCountAccessor
{
	template <class T>
	static void AddRef(T* object)
	{
		object->AddRef();
	}
	template <class T>
	static void Release(T* object)
	{
		object->Release();
	}
};

// Intrusive smart pointer; may be null.
template <class T, class A = CRefCountAccessor>
class CSmartPtr
{
public:
	CSmartPtr() = default;
	CSmartPtr(T* object) : m_pObject(object) // NOLINT: implicit from a raw pointer, as the handle lists use it
	{
		if (m_pObject)
			A::AddRef(m_pObject);
	}
	CSmartPtr(const CSmartPtr& other) : CSmartPtr(other.m_pObject) {}
	CSmartPtr(CSmartPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }
	~CSmartPtr() { Reset(); }
	CSmartPtr& operator=(const CSmartPtr& other)
	{
		Assign(other.m_pObject);
		return *this;
	}
	CSmartPtr& operator=(CSmartPtr&& other) noexcept
	{
		if (this != &other)
		{
			T* old = m_pObject;
			m_pObject = other.m_pObject;
			other.m_pObject = nullptr;
			if (old)
				A::Release(old);
		}
		return *this;
	}
	CSmartPtr& operator=(T* object)
	{
		Assign(object);
		return *this;
	}
	// Takes over a reference the caller already holds (the handle-returning operations give one).
	static CSmartPtr Adopt(T* object)
	{
		CSmartPtr p;
		p.m_pObject = object;
		return p;
	}
	void Reset()
	{
		if (T* old = m_pObject)
		{
			m_pObject = nullptr;
			A::Release(old);
		}
	}
	T* Get() const { return m_pObject; }
	T* operator->() const { return m_pObject; }
	T& operator*() const { return *m_pObject; }
	explicit operator bool() const { return m_pObject != nullptr; }
	bool operator==(const CSmartPtr& other) const { return m_pObject == other.m_pObject; }

private:
	void Assign(T* object)
	{
		if (object == m_pObject)
			return;
		if (object)
			A::AddRef(object);
		T* old = m_pObject;
		m_pObject = object;
		if (old)
			A::Release(old);
	}

	T* m_pObject = nullptr;
};

class CSelectionHandle;
using SelectionHandlePtr_t = CSmartPtr<CSelectionHandle, CRefCountAccessor>;
using SelectionHandleList_t = CUtlVector<SelectionHandlePtr_t>;

class CSelectionHandle
{
public:
	virtual ~CSelectionHandle() = default;
	// Slots of tool use, not called by the document.
	virtual void ToolSlot0() {}
	virtual void ToolSlot1() {}
	virtual void ToolSlot2() {}
	virtual bool IsOfKind(CUtlStringToken kind) const = 0;
	// A handle that compares equal to this one, for a saved selection state.
	virtual SelectionHandlePtr_t Clone() = 0;
	virtual ITransformable* GetTransformable() = 0;
	virtual IUndoable* GetUndoable() = 0;
	virtual CMapNode* GetOwnerNode() = 0;
	// A strict weak order over the handles of every kind that can meet in one set.
	virtual bool IsLessThan(const CSelectionHandle* other) const = 0;
	virtual bool IsValid() = 0;
	virtual bool PassesFilter(uint32 filter) = 0;
	virtual bool IsVisible() = 0;
	virtual bool SetHidden(int hideMode, bool hidden) = 0;
	virtual void SetSelected(bool selected) = 0;
	virtual void SetHighlightMode(uint32 mode) = 0;
	virtual bool IsComponent() = 0;
	virtual void ToolSlot3() {}
	virtual void ToolSlot4() {}
	virtual void GetAllOfOwner(SelectionHandleList_t* out) = 0;
	// Replaces the list's content with the adjacent components.
	virtual void GetAdjacent(SelectionHandleList_t* out) = 0;
	virtual void GetPosition(Vector* out) = 0;
	virtual void GetWorldBounds(Vector* mins, Vector* maxs) = 0;
	virtual void GetLocalBounds(Vector* mins, Vector* maxs) = 0;
	virtual void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) = 0;
	virtual void ToolSlot5() {}
	// The handle this one converts to, or null to drop it.
	virtual SelectionHandlePtr_t GetConverted() = 0;
	virtual void TransformGroup(const VMatrix* matrix, uint32 flags, ITransformable* owner,
		const SelectionHandleList_t& group) = 0;
	// True when the owner must then leave the document.
	virtual bool DeleteGroup(CMapNode* owner, const SelectionHandleList_t& group) = 0;
	virtual CMapNode* CloneGroup(CMapNode* owner, const SelectionHandleList_t& group) = 0;

	void AddRef() { ++m_nRefCount; }
	void Release()
	{
		if (--m_nRefCount <= 0)
			OnFinalRelease();
	}
	int GetRefCount() const { return m_nRefCount; }

protected:
	// Destroys the handle; called by Release only.
	virtual void OnFinalRelease() { delete this; }

	int32 m_nRefCount = 0;
};

// Two handles are one item when neither orders before the other; the key is asked first.
inline bool SelectionHandleLess(const SelectionHandlePtr_t& a, const SelectionHandlePtr_t& b)
{
	if (!a.Get() || !b.Get())
		return !a.Get() && b.Get();
	return a->IsLessThan(b.Get());
}
template <>
struct CDefLess<SelectionHandlePtr_t>
{
	bool operator()(const SelectionHandlePtr_t& a, const SelectionHandlePtr_t& b) const
	{
		return SelectionHandleLess(a, b);
	}
};

// The handle of a whole map node.
inline constexpr CUtlStringToken OBJECT_SELECTION_HANDLE_TOKEN(0xDDCD20D6u);

class CObjectSelectionHandle : public CSelectionHandle
{
public:
	explicit CObjectSelectionHandle(CMapNode* node);
	// The node, or null once its element has been destroyed: a handle may outlive the node it names.
	CMapNode* GetNode() const;

	bool IsOfKind(CUtlStringToken kind) const override { return kind == OBJECT_SELECTION_HANDLE_TOKEN; }
	SelectionHandlePtr_t Clone() override;
	ITransformable* GetTransformable() override;
	IUndoable* GetUndoable() override;
	CMapNode* GetOwnerNode() override { return GetNode(); }
	// Object handles order among themselves by the node's element handle (which stays the same when the node
	// goes) and before every other kind.
	bool IsLessThan(const CSelectionHandle* other) const override;
	bool IsValid() override { return GetNode() != nullptr; }
	bool PassesFilter(uint32 filter) override;
	bool IsVisible() override;
	bool SetHidden(int hideMode, bool hidden) override;
	void SetSelected(bool selected) override;
	void SetHighlightMode(uint32 mode) override;
	bool IsComponent() override { return false; }
	void GetAllOfOwner(SelectionHandleList_t* out) override;
	void GetAdjacent(SelectionHandleList_t* out) override;
	void GetPosition(Vector* out) override;
	void GetWorldBounds(Vector* mins, Vector* maxs) override;
	void GetLocalBounds(Vector* mins, Vector* maxs) override;
	void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) override;
	SelectionHandlePtr_t GetConverted() override { return SelectionHandlePtr_t(this); }
	void TransformGroup(const VMatrix* matrix, uint32 flags, ITransformable* owner,
		const SelectionHandleList_t& group) override;
	bool DeleteGroup(CMapNode* owner, const SelectionHandleList_t& group) override;
	CMapNode* CloneGroup(CMapNode* owner, const SelectionHandleList_t& group) override;

private:
	DmElementHandle_t m_hNode;
};

extern template class CSelectionSet<SelectionHandlePtr_t>;
