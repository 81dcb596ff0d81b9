// The control-point holder of one owner: creates the owner's effects (batching and aggregating where the
// definition allows), binds their control points to the owner's attachments and keeps them up to date.
#pragma once

#include <particleslib/particleenums.h>
#include <plinth0/platform.h>

#include <vector>

class CNewParticleEffect;
class CParticleMgr;

// The owner side of a holder.
class IParticlePropertyHost
{
public:
	virtual void OnMissingDefinition(const char* name) = 0;
	virtual void OnEffectCreated(const char* definitionName, CNewParticleEffect* effect) = 0;
	virtual void OnEffectDropped(CNewParticleEffect* effect) = 0;
	// Positions of the views (three floats each); none means no distance cull.
	virtual int32 GetViewCount() = 0;
	virtual void GetViewPosition(int32 view, float32 out[3]) = 0;
	virtual void* GetViewerEntity() = 0;
	// The attachment's world position; false when it has none.
	virtual bool GetAttachmentPosition(void* entity, int32 attachType, int32 attachIndex, float32 out[3]) = 0;
	// The owner's scene object, under which its effects are drawn; null: none.
	virtual void* GetOwnerSceneObject() { return nullptr; }

protected:
	~IParticlePropertyHost() = default;
};

// The definition every unknown or unresolved definition is replaced with.
constexpr const char* kParticleErrorSystem = "particles/error/error.zpcf";

class CParticleProperty
{
public:
	struct ControlPoint_t
	{
		int16 m_nControlPoint;
		bool m_bEntityChanged;
		int32 m_nAttachType;
		int32 m_nAttachIndex;
		float32 m_vOrigin[3];
		void* m_pEntity;
		bool m_bApplied;
	};
	struct Row_t
	{
		std::vector<ControlPoint_t> m_ControlPoints;
		CNewParticleEffect* m_pEffect;
		bool m_bAggregated;
		bool m_bReused;
	};

	CParticleProperty(CParticleMgr* manager, IParticlePropertyHost* host, void* owner, const float32 ownerOrigin[3]);
	// Stops and lets go of every effect: finished-enough ones are dropped at once, the others left to finish.
	~CParticleProperty();

	// Null when culled by distance, or when neither the definition nor the error system can be created. A view slot
	// of -1 draws in every view; an aggregated request joins only an effect drawn in the same slot.
	CNewParticleEffect* Create(const char* definitionName, int32 attachType, int32 attachIndex,
		const float32* origin, int32 viewSlot = -1);
	void AddControlPoint(int32 row, int32 controlPoint, void* entity, int32 attachType, int32 attachIndex,
		const float32* origin);
	void SetControlPoint(CNewParticleEffect* effect, int32 controlPoint, void* entity, int32 attachType,
		int32 attachIndex, const float32* origin);
	void SetControlPointByRow(int32 row, int32 controlPoint, void* entity, int32 attachType, int32 attachIndex,
		const float32* origin);
	void RemoveControlPoint(CNewParticleEffect* effect, int32 controlPoint);
	// Re-applies the effect's control points (the effect's update).
	void ApplyControlPoints(CNewParticleEffect* effect);

	int32 GetRowCount() const { return int32(m_Rows.size()); }
	const Row_t& GetRow(int32 row) const { return m_Rows[size_t(row)]; }
	int32 FindRow(const CNewParticleEffect* effect) const;
	// An effect leaving the holder (destroyed or replaced).
	void DropEffect(CNewParticleEffect* effect);
	void HandOverRow(CNewParticleEffect* from, CNewParticleEffect* to);

private:
	void ApplyEntry(Row_t& row, ControlPoint_t& entry);

	CParticleMgr* m_pManager;
	IParticlePropertyHost* m_pHost;
	void* m_pOwner;
	float32 m_vOwnerOrigin[3];
	std::vector<Row_t> m_Rows;
};

// The range and overflow reports are made once per run; a new run (a test) starts them afresh.
void ResetParticlePropertyOnceReports();
