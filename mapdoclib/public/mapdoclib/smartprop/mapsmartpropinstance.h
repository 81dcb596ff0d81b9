// CMapSmartPropInstance: one evaluated placement of a smart-prop node, one per instance path through which the node is
// seen. It holds the output of its last evaluation (parts relative to the node) and is evaluated by the node's update
// job with the world transform of its path.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartproppartset.h>

class CMapSmartProp;
class CMapWorld;
class CSmartPropResourceItemCache;
class KeyValues3;
struct SmartPropElementAction_t;

class CMapSmartPropInstance
{
public:
	CMapSmartPropInstance(CMapSmartProp* node, const CMapInstancePath& path);
	~CMapSmartPropInstance();
	CMapSmartPropInstance(const CMapSmartPropInstance&) = delete;
	CMapSmartPropInstance& operator=(const CMapSmartPropInstance&) = delete;

	CMapSmartProp* GetSmartProp() const { return m_pSmartProp; }
	const CMapInstancePath& GetInstancePath() const { return m_InstancePath; }

	// Evaluates when allowed or while the output has no parts; true when it evaluated. Clears the pending update.
	bool Update(bool allowed, const CUtlVector<SmartPropElementAction_t>* actions, SmartPropConfiguration_t& inputs);
	void MarkNeedsUpdate() { m_bNeedsUpdate = true; }
	bool NeedsUpdate() const { return m_bNeedsUpdate; }
	int GetPartCount() const { return m_Output.PartCount(); }
	const CSmartPropPartSet& GetOutput() const { return m_Output; }

	// The output in the node's stored per-placement data ("smartPropPartSet").
	void LoadOutputFromKV3(const KeyValues3* value);
	void SaveOutputToKV3(KeyValues3* value) const;
	void CopyOutputFrom(const CMapSmartPropInstance& other);
	void LoadPartsAndRebuildRaytrace(CSmartPropResourceItemCache* cache);

	void RegisterWithWorld(CMapWorld* world);
	void UnregisterFromWorld(CMapWorld* world);
	// Bounds of the parts in node space; false (zero box) when there is nothing to bound.
	bool ComputeBounds(Vector& mins, Vector& maxs) const;
	const Vector& GetWorldMins() const { return m_vWorldMins; }
	const Vector& GetWorldMaxs() const { return m_vWorldMaxs; }

protected:
	CMapSmartProp* m_pSmartProp;
	CMapInstancePath m_InstancePath;
	Vector m_vWorldMins{0.0f, 0.0f, 0.0f};
	Vector m_vWorldMaxs{0.0f, 0.0f, 0.0f};
	bool m_bNeedsUpdate = true;
	CSmartPropPartSet m_Output;
	CMapWorld* m_pRaytraceWorld = nullptr;
};
