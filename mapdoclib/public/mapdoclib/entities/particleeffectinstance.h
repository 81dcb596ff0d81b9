// One live preview of a particle helper's effect: the copy of the owner entity seen through one instance path, its
// control-point holder, the live effect and the bindings of its 64 control points.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/entities/particleshost.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <particleslib/newparticleeffect.h>
#include <particleslib/particleproperty.h>

class CParticleEffectInstance;

// What the particle library receives as the entity of a control point; the document host reads the path (the
// owning instance's) and the node back from it to place the point.
struct ParticleHelperBinding_t
{
	enum Kind_t : int32
	{
		UNBOUND = 0,
		ENTITY = 1,
		FIXED_VECTOR = 2,
	};
	int32 m_nKind = UNBOUND;
	CParticleEffectInstance* m_pOwner = nullptr;
	ParticleControlPointBinding_t m_Target;
	// The target's element handle: a target deleted before the next re-resolution is not read.
	DmElementHandle_t m_hNode = DMELEMENT_HANDLE_INVALID;
	Vector m_vVector{0.0f, 0.0f, 0.0f};
};

class CParticleEffectInstance final : public IParticlePropertyHost
{
public:
	// With a definition name the live effect is made at once.
	CParticleEffectInstance(CMapNode* owner, const CMapInstancePath& path, CParticleMgr* manager,
		const char* definitionName);
	// Stops and marks the live effect; the manager deletes it after its next simulation pass.
	~CParticleEffectInstance();
	CParticleEffectInstance(const CParticleEffectInstance&) = delete;
	CParticleEffectInstance& operator=(const CParticleEffectInstance&) = delete;

	// Drops the live effect and, with a definition, makes a new one with every control point and the snapshot.
	void RecreateEffect(const char* definitionName);
	void ApplyControlPoint(int32 index);
	// The effect rebuilt with its own definition, its points and the snapshot, then restarted.
	void RestartEffect();
	// A different snapshot rebuilds a live effect; the same one does nothing.
	void SetSnapshot(const void* snapshot);

	// Sets the render flag word of the live effect's scene object to the word without the bits the owner decides
	// (0x380000), OR-ed with the owner's flags; the scene system is told when the word changed. False without a
	// scene object or when nothing changed.
	bool UpdateSceneObjectRenderFlags(uint64 ownerFlags);
	uint64 GetSceneObjectRenderFlags() const { return m_nSceneObjectRenderFlags; }

	void BindEntity(int32 index, CMapNode* node);
	void BindVector(int32 index, const Vector& vector);

	const CMapInstancePath& GetPath() const { return m_Path; }
	uint32 GetPathHash() const { return m_nPathHash; }
	CNewParticleEffect* GetEffect() const { return m_Effect.Get(); }
	const void* GetSnapshot() const { return m_pSnapshot; }
	const ParticleHelperBinding_t& GetBinding(int32 index) const { return m_Bindings[index]; }
	const ParticleHelperBinding_t& GetOriginBinding() const { return m_Origin; }
	CParticleProperty& GetProperty() { return m_Property; }

	// IParticlePropertyHost: control points bound to bindings are placed by the document host.
	void OnMissingDefinition(const char*) override {}
	void OnEffectCreated(const char*, CNewParticleEffect*) override {}
	void OnEffectDropped(CNewParticleEffect*) override {}
	int32 GetViewCount() override { return 0; }
	void GetViewPosition(int32, float32[3]) override {}
	void* GetViewerEntity() override { return nullptr; }
	// The previews' scene objects hang below the document's particle view group (drawn in every view).
	void* GetOwnerSceneObject() override;
	bool GetAttachmentPosition(void* entity, int32 attachType, int32 attachIndex, float32 out[3]) override;

private:
	void DropEffect();

	CMapInstancePath m_Path;
	uint32 m_nPathHash = 0;
	CMapNode* m_pOwnerNode;
	int32 m_nCreationFlags = 1;
	ParticleHelperBinding_t m_Origin;
	ParticleHelperBinding_t m_Bindings[64];
	CParticleMgr* m_pManager;
	CParticleProperty m_Property;
	// Cleared by the effect itself when the manager deletes it.
	CParticleEffectHandle m_Effect;
	const void* m_pSnapshot = nullptr;
	// The particle library's scene objects keep only a view mask: their render flag word is kept here, for the
	// scene object of the current effect (a new effect starts at 0).
	uint64 m_nSceneObjectRenderFlags = 0;
};
