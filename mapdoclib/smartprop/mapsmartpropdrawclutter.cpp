// Clutter batches of detail parts: keys, packed rotations, bounds and the description of their scene objects.
#include <mapdoclib/smartprop/mapsmartpropclutter.h>

#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/hashes.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <toolrenderutils/toolrendercontext.h>

// Groups detail-part instances into batches that share a model, material group and fade sizes, and
// describes each non-empty batch. FindOrAdd maps a key to its batch, Add stores an instance with
// its rotation packed into 32 bits, and DrawClutterBatches later computes bounds and fills one
// description per batch. The bounds use the unpacked rotations, so they fit the orientations as
// stored, rounding included.
bool SmartPropClutterBatchKey_t::operator==(const SmartPropClutterBatchKey_t& other) const
{
	return m_hModel == other.m_hModel && m_nMaterialGroupToken == other.m_nMaterialGroupToken &&
		   m_flOne == other.m_flOne && m_flFadeStartSize == other.m_flFadeStartSize &&
		   m_flFadeEndSize == other.m_flFadeEndSize && m_nZero == other.m_nZero;
}

uint32 SmartPropClutterBatchKeyHash_t::operator()(const SmartPropClutterBatchKey_t& key) const
{
	const uint64 pointer = uint64(reinterpret_cast<uintptr_t>(key.m_hModel));
	// The model counts by handle address, not by name; both halves of a 64-bit pointer enter the
	// hash.
	uint32 hash = HashCombine(uint32(pointer), uint32(pointer >> 32));
	hash = HashCombine(hash, key.m_nMaterialGroupToken);
	hash = HashCombine(hash, std::bit_cast<uint32>(key.m_flOne));
	hash = HashCombine(hash, std::bit_cast<uint32>(key.m_flFadeStartSize));
	hash = HashCombine(hash, std::bit_cast<uint32>(key.m_flFadeEndSize));
	return HashCombine(hash, key.m_nZero);
}

void SmartPropClutterBatch_t::Add(const Vector& position, const Quaternion& rotation, float scale, Color colour)
{
	// The four arrays run in parallel: one index is one instance, so they must grow together.
	m_Positions.AddToTail(position);
	m_Rotations.AddToTail(PackClutterRotation(rotation));
	m_Scales.AddToTail(scale);
	m_Colors.AddToTail(colour);
}

SmartPropClutterBatches_t::~SmartPropClutterBatches_t()
{
	// The batches are owned here; the items they point to are not.
	for (SmartPropClutterBatch_t* batch : m_Batches)
		delete batch;
}

SmartPropClutterBatch_t& SmartPropClutterBatches_t::FindOrAdd(const SmartPropClutterBatchKey_t& key,
	const CSmartPropResourceItem* item)
{
	const int found = m_Index.Find(key);
	if (found != m_Index.InvalidIndex())
		return *m_Batches[m_Index.Element(found)];
	// Batches are allocated singly, so a returned reference stays valid when the vector grows. The
	// item of the first caller is kept for later calls with the same key.
	auto* batch = new SmartPropClutterBatch_t();
	batch->m_pItem = item;
	// The stored value is the slot the batch is about to take, so key and batch must be appended
	// at the same position.
	m_Index.Insert(key, m_Batches.Count());
	m_Keys.AddToTail(key);
	m_Batches.AddToTail(batch);
	return *batch;
}

namespace
{
uint32 Quantise(float component, float steps)
{
	// Maps -1..1 to 0..steps; the clamp keeps a slightly oversized component from spilling into
	// the neighbouring bit field. Zero has no exact code: with 2047 steps it becomes 1023.5,
	// rounds to 1024 and reads back as about 0.0005.
	const float unit = std::clamp(component * 0.5f + 0.5f, 0.0f, 1.0f);
	return uint32(std::lround(unit * steps));
}
} // namespace

uint32 PackClutterRotation(const Quaternion& q)
{
	// Bits 0-10 hold x, 11-20 y, 21-30 z, and bit 31 the sign of w. The identity rotation gives
	// 1024, 512 and 512, packed as 0x40100400. The size of w is not stored, so the input must be
	// of unit length.
	uint32 packed = Quantise(q.x, 2047.0f) | (Quantise(q.y, 1023.0f) << 11) | (Quantise(q.z, 1023.0f) << 21);
	if (q.w < 0.0f)
		packed |= 0x80000000u;
	return packed;
}

Quaternion UnpackClutterRotation(uint32 packed)
{
	float x = float(packed & 0x7FF) / 2047.0f * 2.0f - 1.0f;
	float y = float((packed >> 11) & 0x3FF) / 1023.0f * 2.0f - 1.0f;
	float z = float((packed >> 21) & 0x3FF) / 1023.0f * 2.0f - 1.0f;
	const float lengthSqr = x * x + y * y + z * z;
	float w = 0.0f;
	// Rounding can push x, y, z past unit length, as with a half turn about x, where x is 1 and y
	// and z come back as about 0.001. They are then normalised and w stays 0, which avoids the
	// root of a negative number.
	if (lengthSqr >= 1.0f)
	{
		const float length = std::sqrt(lengthSqr);
		x /= length;
		y /= length;
		z /= length;
	}
	else
	{
		w = std::sqrt(1.0f - lengthSqr);
	}
	if (packed & 0x80000000u)
		w = -w;
	return Quaternion(x, y, z, w);
}

void ComputeClutterBatchBounds(const SmartPropClutterBatch_t& batch, Vector& mins, Vector& maxs,
	CUtlVector<SmartPropClutterDrawRange_t>& ranges)
{
	ranges.RemoveAll();
	// An empty batch yields no range and leaves mins and maxs untouched.
	if (batch.Count() == 0)
		return;
	SmartPropClutterDrawRange_t& range = ranges[ranges.AddToTail()];
	range.m_nStart = 0;
	range.m_nCount = batch.Count();
	// The inverted start box lets the first instance set all the limits.
	range.m_vMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	range.m_vMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	mins = range.m_vMins;
	maxs = range.m_vMaxs;

	// Without a model the box stays a point at the origin, so the bounds enclose just the instance
	// positions.
	Vector modelMins(0.0f, 0.0f, 0.0f), modelMaxs(0.0f, 0.0f, 0.0f);
	const CBaseToolsModelInstance* instance = batch.m_pItem ? batch.m_pItem->GetModelInstance() : nullptr;
	if (instance && instance->GetModel())
		instance->GetBounds(modelMins, modelMaxs);

	for (int i = 0; i < batch.Count(); ++i)
	{
		matrix3x4_t placement;
		QuaternionOriginScaleToMatrix(UnpackClutterRotation(batch.m_Rotations[i]), batch.m_Positions[i],
			batch.m_Scales[i], placement);
		Vector boxMins, boxMaxs;
		TransformAABB(placement, modelMins, modelMaxs, boxMins, boxMaxs);
		for (int axis = 0; axis < 3; ++axis)
		{
			range.m_vMins[axis] = std::min(range.m_vMins[axis], boxMins[axis]);
			range.m_vMaxs[axis] = std::max(range.m_vMaxs[axis], boxMaxs[axis]);
		}
	}
	mins = range.m_vMins;
	maxs = range.m_vMaxs;
}

void DrawClutterBatches(CToolRenderContext* context, SmartPropClutterBatches_t& batches,
	CUtlVector<SmartPropClutterObjectDesc_t>* described)
{
	for (int i = 0; i < batches.Count(); ++i)
	{
		const SmartPropClutterBatch_t& batch = batches.Get(i);
		SmartPropClutterObjectDesc_t desc;
		ComputeClutterBatchBounds(batch, desc.m_vMins, desc.m_vMaxs, desc.m_Ranges);
		if (batch.Count() == 0)
			continue;
		const SmartPropClutterBatchKey_t& key = batches.GetKey(i);
		desc.m_hModel = key.m_hModel;
		desc.m_nMaterialGroupToken = key.m_nMaterialGroupToken;
		desc.m_flFadeStartSize = key.m_flFadeStartSize;
		desc.m_flFadeEndSize = key.m_flFadeEndSize;
		const CBaseToolsModelInstance* instance = batch.m_pItem ? batch.m_pItem->GetModelInstance() : nullptr;
		desc.m_nSceneFlags = instance ? instance->GetSceneFlags(context) : 0;
		// The description points into batches, so it must not be used after they are destroyed.
		desc.m_pBatch = &batch;
		if (described)
			described->AddToTail(desc);
	}
}
