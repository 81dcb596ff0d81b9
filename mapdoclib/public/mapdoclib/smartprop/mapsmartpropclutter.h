// Detail parts drawn as clutter: parts of one model, material group and fade sizes go into one batch of instances
// (position, packed rotation, uniform scale, colour) instead of one model draw each. A batch becomes one clutter
// object of the scene; without a scene system the batches, their bounds and their draw ranges are what is built, and
// the clutter objects are described (not created).
#pragma once

#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolservices.h>

class CSmartPropResourceItem;
class CToolRenderContext;

struct SmartPropClutterBatchKey_t
{
	ToolResourceHandle_t m_hModel = nullptr;
	// String token of the material group; 0 for none.
	uint32 m_nMaterialGroupToken = 0;
	float m_flOne = 1.0f;
	float m_flFadeStartSize = 0.0f;
	float m_flFadeEndSize = 0.0f;
	uint32 m_nZero = 0;

	bool operator==(const SmartPropClutterBatchKey_t& other) const;
};

struct SmartPropClutterBatchKeyHash_t
{
	uint32 operator()(const SmartPropClutterBatchKey_t& key) const;
};

struct SmartPropClutterBatch_t
{
	// The model item that first entered the batch.
	const CSmartPropResourceItem* m_pItem = nullptr;
	CUtlVector<Vector> m_Positions;
	CUtlVector<uint32> m_Rotations;
	CUtlVector<float> m_Scales;
	CUtlVector<Color> m_Colors;

	int Count() const { return m_Positions.Count(); }
	void Add(const Vector& position, const Quaternion& rotation, float scale, Color colour);
};

// One draw range of a batch: all its instances.
struct SmartPropClutterDrawRange_t
{
	int32 m_nStart = 0;
	int32 m_nCount = 0;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
};

// The batches of one draw of an instance, in the order they were first entered.
struct SmartPropClutterBatches_t
{
	SmartPropClutterBatches_t() = default;
	~SmartPropClutterBatches_t();
	SmartPropClutterBatches_t(const SmartPropClutterBatches_t&) = delete;
	SmartPropClutterBatches_t& operator=(const SmartPropClutterBatches_t&) = delete;

	// The batch of the key; a new batch remembers the item.
	SmartPropClutterBatch_t& FindOrAdd(const SmartPropClutterBatchKey_t& key, const CSmartPropResourceItem* item);
	int Count() const { return m_Batches.Count(); }
	SmartPropClutterBatch_t& Get(int i) { return *m_Batches[i]; }
	const SmartPropClutterBatchKey_t& GetKey(int i) const { return m_Keys[i]; }

private:
	CUtlVector<SmartPropClutterBatchKey_t> m_Keys;
	CUtlVector<SmartPropClutterBatch_t*> m_Batches;
	CUtlHashMap<SmartPropClutterBatchKey_t, int, SmartPropClutterBatchKeyHash_t> m_Index;
};

// 11 bits of x, 10 of y and z, and the sign of w in bit 31.
uint32 PackClutterRotation(const Quaternion& q);
Quaternion UnpackClutterRotation(uint32 packed);

// The bounds of every instance of the batch (the model box scaled, rotated and moved) and its one draw range; the
// range list is emptied first, and a batch without instances leaves the bounds alone.
void ComputeClutterBatchBounds(const SmartPropClutterBatch_t& batch, Vector& mins, Vector& maxs,
	CUtlVector<SmartPropClutterDrawRange_t>& ranges);

// What one clutter scene object is given.
struct SmartPropClutterObjectDesc_t
{
	ToolResourceHandle_t m_hModel = nullptr;
	uint32 m_nMaterialGroupToken = 0;
	float m_flFadeStartSize = 0.0f;
	float m_flFadeEndSize = 0.0f;
	uint64 m_nSceneFlags = 0;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	CUtlVector<SmartPropClutterDrawRange_t> m_Ranges;
	const SmartPropClutterBatch_t* m_pBatch = nullptr;
};

// One description per batch with instances, in batch order. There is no scene system to create the objects in: the
// descriptions are the whole hand-over (the render context draws nothing).
void DrawClutterBatches(CToolRenderContext* context, SmartPropClutterBatches_t& batches,
	CUtlVector<SmartPropClutterObjectDesc_t>* described);
