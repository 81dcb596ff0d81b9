// DAG nodes: a transform placing the node under its parent, an optional shape, visibility and children, and an
// optional override parent taking over the node's position, rotation or both. World placements are computed on
// demand by walking up the parents; nothing is cached between queries unless the caller keeps a world cache.
#pragma once

#include <movieobjects/dmeclassmacros.h>
#include <plinth0/utlvector.h>

struct matrix3x4_t;
struct Quaternion;
template <typename T>
struct Vec3D;

class CDmeTransform;
class CDmeShape;
class CDmeOperator;
class CDmeChannel;
class CDmeDag;

// World matrices kept from one placement query to the next, for an evaluation that places the nodes of a chain one
// after another: each query reuses the ancestors the earlier ones placed instead of walking up from the root again,
// so placing a chain costs its length, not its square. Before the placement of a node changes (its transform, or the
// parents and overrides it has), Forget it; the matrices that depended on it are then dropped. A query that meets a
// loop of parents keeps nothing.
class CDmeDagWorldCache
{
public:
	CDmeDagWorldCache();
	~CDmeDagWorldCache();
	CDmeDagWorldCache(const CDmeDagWorldCache&) = delete;
	CDmeDagWorldCache& operator=(const CDmeDagWorldCache&) = delete;

	void Forget(const CDmeDag* pNode);

private:
	friend class CDmeDag;
	struct Walk_t;
	Walk_t* m_pWalk;
};

class CDmeDag : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeDag, CDmElement)
	~CDmeDag() override;

	void OnConstruction() override;
	// Keeps an "overrideParent" reference out of the owning traversals.
	void OnEvaluated() override;

	CDmeTransform* GetTransform() const;
	void SetTransform(CDmeTransform* pTransform);
	CDmElement* GetShape() const;
	void SetShape(CDmElement* pShape);
	bool IsVisible() const { return m_bVisible; }
	void SetVisible(bool visible);
	int GetChildCount() const { return m_Children.Count(); }
	// Null outside "children" and for an entry that is not a node.
	CDmeDag* GetChild(int index) const;
	void AddChild(CDmeDag* pChild);
	void SetDisableOverride(bool disable);
	bool IsOverrideDisabled() const { return m_bDisableOverride; }

	// The first node that holds this one in its "children".
	CDmeDag* GetParent() const;
	// The override parent for position / rotation when it is in force, else the regular parent.
	CDmeDag* GetPositionParent() const;
	CDmeDag* GetRotationParent() const;
	// The node named by "overrideParent" when that attribute holds a node (whatever the flags).
	CDmeDag* GetOverrideParent() const;

	void GetLocalMatrix(matrix3x4_t& out) const;
	void GetWorldMatrix(matrix3x4_t& out) const;
	void LocalToWorldMatrix(const matrix3x4_t& local, matrix3x4_t& out) const;
	void WorldToLocalMatrix(const matrix3x4_t& world, matrix3x4_t& out) const;
	void GetParentWorldMatrix(matrix3x4_t& out) const;
	// The same, reusing and keeping the world matrices of the cache.
	void GetParentWorldMatrix(matrix3x4_t& out, CDmeDagWorldCache& cache) const;
	void GetRotationParentWorldMatrix(matrix3x4_t& out) const;
	void GetWorldPosition(Vec3D<float>& out) const;
	void GetWorldOrientation(Quaternion& out) const;
	void SetWorldMatrix(const matrix3x4_t& world);
	void SetWorldPosition(const Vec3D<float>& position);
	void SetWorldOrientation(const Quaternion& orientation);

	// The operators driving this node and its ancestors, from the override parents and the root down.
	void GatherOperators(CUtlVector<CDmeOperator*>& operators);
	// The channels referring to the transform, then those referring to the node's constraint slaves.
	void FindTransformChannels(CUtlVector<CDmeChannel*>& channels);
	// The first such channel's "fromElement" when it is a transform control.
	CDmElement* FindTransformControl();

private:
	DmElementHandle_t m_hTransform = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hShape = DMELEMENT_HANDLE_INVALID;
	bool m_bVisible = true;
	CUtlVector<DmElementHandle_t> m_Children;
	bool m_bDisableOverride = false;
};

class CDmeJoint : public CDmeDag
{
	DME_ELEMENT_CLASS(CDmeJoint, CDmeDag)
};

// Rotation by 90 degrees about Z (flag set), else the product of 90 degrees about X and 90 degrees about Y.
void GetAxisRotationMatrix(bool bFlag, matrix3x4_t& out);
