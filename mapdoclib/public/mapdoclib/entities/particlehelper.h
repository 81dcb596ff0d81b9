// The particle preview helper ("particle"): plays the effect named by one of the entity's keys, once per place the
// entity is seen, with control points bound to other entities or to fixed vectors named by further keys.
#pragma once

#include <mapdoclib/entities/basehelper.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolservices.h>

class CMapNodeIdPath;
class CNewParticleEffect;
class CParticleMgr;
class CParticleEffectInstance;
struct CGameDataHelper;

// The hash of a node-id path that keys the helper's effect instances (the empty path hashes to 0xb9fcfe96).
uint32 HashParticleInstancePath(const CMapNodeIdPath& path);

class CParticleHelper : public CBaseHelper
{
public:
	static constexpr int kControlPointCount = 64;

	CParticleHelper(CParticleMgr* manager, const char* effectKeyName);
	~CParticleHelper() override;

	// The create function of the kind: the effect key is the first parameter, else "effect_name".
	static CBaseHelper* Create(const CGameDataHelper* declaration, CMapNode* owner);
	static void RegisterHelperKind();

	void OnAddedToDocument(CMapDoc* doc) override;
	// Hands the owner's render flags to the scene objects of the effects seen through the path being drawn.
	void Render(CToolRenderContext* context) override;
	void SetOrigin(const Vector& origin) override;
	void OnKeyValueChanged(const char* key, const char* value) override;
	void Tick() override;
	// A node the helper follows (a control-point target, the snapshot mesh) changed, with the node's notify kind:
	// changed restarts the effects on its points; internal re-reads its points' keys, and drops the node when its
	// world no longer holds it (the kind a node leaving its world sends); any kind but a leaving node's reapplies the
	// snapshots when it is the snapshot mesh.
	void OnReferencedNodeChanged(CMapNode* node, int32 change) override;
	void OnVisibilityChanged(bool visible) override;
	void OnOwningInstanceMoved(CMapNode* instance, bool editOverride) override;
	void OnOwningInstanceChanged(CMapNode* instance) override;
	void OnDocumentActivated(const CUtlVector<CMapInstancePath>* paths, bool flag) override;
	// Also off while the editor's particle-helper option is off.
	bool ComputeVisible() const override;
	int32 GetTransformCapabilities() const override { return 3; }

	virtual void GetHelperTypeName(CUtlString& out) const { out.Set("Particle"); }
	// Re-reads every "cpoint<n>" key; true when any target changed.
	virtual bool ResolveControlPointTargets();
	// Hands the current snapshot (the mesh's, else the file's) to one instance.
	virtual void ApplySnapshot(CParticleEffectInstance* instance);

	void SetDefinitionByName(const char* name);
	void RebuildEffectInstances();
	void StopAllEffects();
	void RestartAllEffects();
	// Only indices 0-63; true when the target changed.
	bool SetControlPointTarget(int32 index, const char* targetName);
	// "%f %f %f"; false (nothing changed) when the text is not three floats.
	bool SetControlPointVector(int32 index, const char* text);
	void SetSnapshotFile(const char* name);
	void SetSnapshotMesh(int32 nodeId);
	void ReapplySnapshots();

	// State, for the document and its tests.
	const char* GetEffectKeyName() const { return m_EffectKeyName.Get(); }
	ToolResourceHandle_t GetDefinition() const { return m_Definition.Get(); }
	int GetEffectInstanceCount() const { return m_Instances.Count(); }
	CParticleEffectInstance* GetEffectInstance(int index) const { return m_Instances[index]; }
	CMapNode* GetControlPointTarget(int32 index) const;
	int32 GetSnapshotMeshId() const { return m_nSnapshotMeshId; }
	const void* GetMeshSnapshot() const { return m_pMeshSnapshot; }
	ToolResourceHandle_t GetFileSnapshot() const { return m_FileSnapshot.Get(); }
	int32 GetDataControlPoint() const { return m_nDataControlPoint; }
	int32 GetTintControlPoint() const { return m_nTintControlPoint; }
	CParticleMgr* GetParticleMgr() const { return m_pManager; }

private:
	void CreateEffectInstance(const CMapInstancePath& path);
	const void* CurrentSnapshot() const;
	void ChangeVectorControlPoint(int32& slot, const char* ownKey, const char* valueKey, int32 otherSlot,
		const char* otherValueKey);
	CMapNode* FindTarget(const char* targetName) const;
	// As the public form; a leaving node found by the name binds nothing.
	bool SetControlPointTarget(int32 index, const char* targetName, const CMapNode* leaving);
	void ReleaseMeshSnapshot();
	void ReleaseControlPointTargets();
	static CMapNode* NodeOfHandle(DmElementHandle_t handle);
	// Whether a control point or the snapshot mesh still names the node.
	bool Follows(const CMapNode* node) const;
	// Moves the owner's dependency from the node no longer followed to the new one.
	void FollowNode(CMapNode* previous, CMapNode* next);

	CParticleMgr* m_pManager;
	bool m_bLastVisible = true;
	CUtlString m_EffectKeyName;
	CToolStrongHandle m_Definition;
	CUtlVector<CParticleEffectInstance*> m_Instances;
	// Held by element handle: a deleted target reads as none.
	DmElementHandle_t m_Targets[kControlPointCount];
	int32 m_nSnapshotMeshId = -1;
	const void* m_pMeshSnapshot = nullptr;
	// The node whose snapshot is held, so the use is given back even when the owner is already gone.
	DmElementHandle_t m_hMeshNode = DMELEMENT_HANDLE_INVALID;
	CUtlString m_SnapshotFile;
	CToolStrongHandle m_FileSnapshot;
	int32 m_nCreationFlags = 1;
	int32 m_nDataControlPoint = -1;
	int32 m_nTintControlPoint = -1;
};

// The document's particle manager for previews; null when the document shows none.
CParticleMgr* GetMapDocParticleMgr(const CMapDoc* doc);
