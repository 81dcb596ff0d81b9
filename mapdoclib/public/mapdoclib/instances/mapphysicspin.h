// The physics pin: pins one physics body of its parent to a point in the level for the document's simulation. It
// names the body, the point on it (in the body's space) and how tight the pin is; while the simulation moves the
// parent it locks the pin so that the pin stays where it is.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

class CMapDoc;
class CMapNodeIdPath;

// What the pin asks of the document's physics world: the simulated object of a node-id path, a body of it by name,
// and the body's current transform.
class IMapPhysicsPinWorld
{
public:
	virtual void* FindObject(const CMapNodeIdPath& path) = 0;
	virtual void* FindBody(void* object, const char* bodyName) = 0;
	virtual bool GetBodyTransform(void* body, matrix3x4_t* out) = 0;

protected:
	~IMapPhysicsPinWorld() = default;
};

// The physics world of a document as the pin sees it. The document's physics world comes with a later subsystem:
// until then this answers null for every document unless a host installs a lookup.
IMapPhysicsPinWorld* GetMapPhysicsPinWorld(CMapDoc* doc);
using MapPhysicsPinWorldLookup_t = IMapPhysicsPinWorld* (*)(CMapDoc* doc);
// Installs the lookup (null restores the inert one); answers the one installed before.
MapPhysicsPinWorldLookup_t SetMapPhysicsPinWorldLookup(MapPhysicsPinWorldLookup_t lookup);

class CMapPhysicsPin : public CMapNode
{
	DECLARE_MAP_CLASS(CMapPhysicsPin, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	static CMapPhysicsPin* CreateNode(DmFileHandle_t file, const char* name, const char* sourceFile, int line);

	void OnConstruction() override;
	// While locked a placement request only redraws; otherwise the parent hears of the move.
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	// Old and new parent hear of the change before it.
	void SetParent(CMapNode* newParent) override;
	bool ContributesToParentBounds() const override { return false; }
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool IsHiddenByHelper() const override { return m_nHiddenState == 0; }
	bool IsAlwaysEditorOnly() const override { return true; }
	// Move and rotate; no scaling.
	int32 GetTransformCapabilities(bool /*severalNodes*/) const override { return 3; }
	const char* GetDescription() const override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	void RebuildHelpers(bool flag) override;
	void Render(CToolRenderContext* context) override;
	void BeginTransform(int32 mode, uint32 flags) override;
	void EndTransform() override;

	void SetSimulationLock(bool locked) { m_bSimulationLock = locked; }
	bool IsSimulationLocked() const { return m_bSimulationLock; }
	const char* GetTargetBodyName() const;
	void SetTargetBodyName(const char* name);
	const Vector& GetTargetOffset() const { return m_vTargetOffset; }
	void SetTargetOffset(const Vector& offset);
	bool GetConstrainRotation() const { return m_bConstrainRotation; }
	bool GetRigidConstraint() const { return m_bRigidConstraint; }
	// A change is stored and the parent hears of it; an equal value does nothing.
	void SetConstrainRotation(bool value);
	void SetRigidConstraint(bool value);

private:
	void NotifyParentPhysicsChanged();

	CUtlSymbolLarge m_TargetBodyName;
	Vector m_vTargetOffset{0.0f, 0.0f, 0.0f};
	bool m_bConstrainRotation = false;
	bool m_bRigidConstraint = false;
	uint8 m_nHiddenState = 0;
	bool m_bSimulationLock = false;
	mutable CUtlString m_Description;
};
