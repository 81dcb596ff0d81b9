// The detail props as the renderer gets them: the objects' instances merged into model instance sets, each set cut
// into tiles on the thread pool (one set per job), and one clutter scene object per set. Nothing is kept between
// draws.
#include <toolutils2/detailprops/detailpropinstancesets.h>

#include "detailproprotation.h"
#include "floatbits.h"

#include <toolutils2/detailpropmanager.h>
#include <toolutils2/detailprops/cluttersceneobject.h>

#include <plinth0/parallelprocessor.h>
#include <plinth0/strtools_math.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Creation flags of a clutter object, and the flag-word bits the manager changes on it.
constexpr uint64 kClutterCreationFlags = 0xd100000001ull;
constexpr uint64 kFlagNoStaticShadows = 0x1000000000ull;
constexpr uint64 kFlagStaticShadows = 0x4000000000ull;
constexpr uint64 kFlagToolObject = 0x2000000000000000ull;
constexpr uint64 kFlagHidden = 0x1000000000000000ull;

// One component mapped from [-1, 1] to a field of mask + 1 steps; not a number packs as 0 (the clamp would take it
// to the top of the range, an arbitrary rotation).
uint32 PackComponent(float value, uint32 mask)
{
	if (std::isnan(value))
		return 0;
	const float unit = std::max(0.0f, std::min(1.0f, value * 0.5f + 0.5f));
	return uint32(Z_roundf(unit * float(mask))) & mask;
}

float UnpackComponent(uint32 field, float scale)
{
	return float(field) * scale * 2.0f - 1.0f;
}

struct SetKey_t
{
	ToolResource_t* m_hModel = nullptr;
	uint32 m_nToken = 0;
	float m_flStartFadeSize = 0.0f;
	float m_flEndFadeSize = 0.0f;
};

struct SetKeyHash_t
{
	uint32 operator()(const SetKey_t& key) const
	{
		uint32 h = HashPointerJenkins32(key.m_hModel);
		h = HashCombine(h, key.m_nToken);
		h = HashCombine(h, FloatBits(key.m_flStartFadeSize));
		return HashCombine(h, FloatBits(key.m_flEndFadeSize));
	}
};

struct SetKeyEqual_t
{
	bool operator()(const SetKey_t& a, const SetKey_t& b) const
	{
		return a.m_hModel == b.m_hModel && a.m_nToken == b.m_nToken && a.m_flStartFadeSize == b.m_flStartFadeSize &&
			a.m_flEndFadeSize == b.m_flEndFadeSize;
	}
};

struct TileRange_t
{
	int32 m_nFirst = 0;
	int32 m_nEnd = 0;
	Vector m_vMins;
	Vector m_vMaxs;
	int m_nSortedAxis = -1; // the axis the range's indices are in order of (-1: as given)
};

// A coordinate as an unsigned key of the same order, every value that is not a number last: positions come from map
// meshes, and comparing such values as floats is no ordering at all, on which the standard sorts read outside their
// range. The key maps back to the coordinate (a not-a-number comes back as one).
uint32 OrderKey(float value)
{
	uint32 bits;
	std::memcpy(&bits, &value, sizeof(bits));
	if ((bits & 0x7FFFFFFFu) > 0x7F800000u)
		return 0xFFFFFFFFu;
	return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

float KeyValue(uint32 key)
{
	const uint32 bits = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
	float value;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

// An index with its coordinate on the axis being split, so that the split reads contiguous memory.
struct KeyedIndex_t
{
	uint32 m_nKey;
	int32 m_nIndex;
	bool operator<(const KeyedIndex_t& other) const { return m_nKey < other.m_nKey; }
};

void LoadKeys(const Vector* positions, const int32* indices, int32 count, int axis, CUtlVector<KeyedIndex_t>& keys)
{
	keys.SetCount(count);
	for (int32 i = 0; i < count; ++i)
		keys[i] = KeyedIndex_t{OrderKey(positions[indices[i]][axis]), indices[i]};
}

void StoreIndices(const CUtlVector<KeyedIndex_t>& keys, int32* indices)
{
	for (int32 i = 0; i < keys.Count(); ++i)
		indices[i] = keys[i].m_nIndex;
}

// x when its extent is the largest, else y when it beats z, else z: on equal extents the later axis wins.
int SplitAxis(const Vector& mins, const Vector& maxs)
{
	const Vector extent = maxs - mins;
	if (extent.x > extent.y && extent.x > extent.z)
		return 0;
	return extent.y > extent.z ? 1 : 2;
}

void AddBox(Vector& mins, Vector& maxs, const Vector& boxMins, const Vector& boxMaxs)
{
	for (int i = 0; i < 3; ++i)
	{
		mins[i] = std::min(mins[i], boxMins[i]);
		maxs[i] = std::max(maxs[i], boxMaxs[i]);
	}
}

void SetFlag(ISceneSystem* scene, CSceneObject* object, uint64 bits, bool on)
{
	const uint64 flags = on ? (object->m_nFlags | bits) : (object->m_nFlags & ~bits);
	if (flags == object->m_nFlags)
		return;
	object->m_nFlags = flags;
	scene->NotifyFlagsChanged(object);
}
} // namespace

uint32 PackDetailPropRotation(const Quaternion& q)
{
	return PackComponent(q.x, 0x7FFu) | (PackComponent(q.y, 0x3FFu) << 11) | (PackComponent(q.z, 0x3FFu) << 21) |
		(q.w < 0.0f ? 0x80000000u : 0u);
}

Quaternion UnpackDetailPropRotation(uint32 packed)
{
	Quaternion q;
	q.x = UnpackComponent(packed & 0x7FFu, 1.0f / 2047.0f);
	q.y = UnpackComponent((packed >> 11) & 0x3FFu, 1.0f / 1023.0f);
	q.z = UnpackComponent((packed >> 21) & 0x3FFu, 1.0f / 1023.0f);
	const float s = q.x * q.x + q.y * q.y + q.z * q.z;
	if (s >= 1.0f)
	{
		const float length = std::sqrt(s);
		q.x /= length;
		q.y /= length;
		q.z /= length;
		q.w = 0.0f;
	}
	else
	{
		q.w = std::sqrt(1.0f - s);
		if (packed & 0x80000000u)
			q.w = -q.w;
	}
	return q;
}

void ComputeModelTiles(ComputeModelTilesJob_t& job)
{
	DetailPropModelInstanceSet_t& set = *job.m_pSet;
	const int32 count = set.m_Positions.Count();
	if (count < 1)
		return;
	Vector modelMins(0.0f, 0.0f, 0.0f), modelMaxs(0.0f, 0.0f, 0.0f);
	if (set.m_pModel)
		set.m_pModel->GetBounds(modelMins, modelMaxs);

	const Vector* positions = set.m_Positions.Base();
	CUtlVector<int32> order;
	order.SetCount(count);
	CUtlVector<TileRange_t> ranges;
	TileRange_t& all = ranges[ranges.AddToTail()];
	all.m_nEnd = count;
	all.m_vMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	all.m_vMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (int32 i = 0; i < count; ++i)
	{
		order[i] = i;
		AddBox(all.m_vMins, all.m_vMaxs, positions[i], positions[i]);
	}

	// Passes over the list (ranges appended during a pass are visited in it) until nothing is split. A split puts
	// the lower half of the range's indices, by the coordinate on the widest axis, before the upper half; each half
	// is put in order of that axis once it is split no further, which gives the order of sorting the range at every
	// split (equal coordinates in some order) for much less work.
	CUtlVector<KeyedIndex_t> keys;
	for (bool split = true; split;)
	{
		split = false;
		for (int32 r = 0; r < ranges.Count(); ++r)
		{
			const TileRange_t range = ranges[r];
			const int32 size = range.m_nEnd - range.m_nFirst;
			if (size <= kDetailPropTileMaxInstances)
				continue;
			split = true;
			const int axis = SplitAxis(range.m_vMins, range.m_vMaxs);
			const int32 half = size / 2;
			LoadKeys(positions, order.Base() + range.m_nFirst, size, axis, keys);
			std::nth_element(keys.Base(), keys.Base() + half, keys.Base() + size);
			StoreIndices(keys, order.Base() + range.m_nFirst);
			// The last coordinate of the lower half in sorted order is its largest.
			uint32 lowerMax = keys[0].m_nKey;
			for (int32 i = 1; i < half; ++i)
				lowerMax = std::max(lowerMax, keys[i].m_nKey);
			const int32 mid = range.m_nFirst + half;
			ranges[r].m_nEnd = mid;
			ranges[r].m_vMaxs[axis] = KeyValue(lowerMax);
			ranges[r].m_nSortedAxis = axis;
			TileRange_t& upper = ranges[ranges.AddToTail()];
			upper = range;
			upper.m_nFirst = mid;
			upper.m_vMins[axis] = KeyValue(keys[half].m_nKey);
			upper.m_nSortedAxis = axis;
		}
	}
	for (const TileRange_t& range : ranges)
	{
		if (range.m_nSortedAxis < 0)
			continue;
		const int32 size = range.m_nEnd - range.m_nFirst;
		LoadKeys(positions, order.Base() + range.m_nFirst, size, range.m_nSortedAxis, keys);
		std::sort(keys.Base(), keys.Base() + size);
		StoreIndices(keys, order.Base() + range.m_nFirst);
	}

	CUtlVector<Vector> newPositions;
	CUtlVector<uint32> newRotations;
	CUtlVector<float> newScales;
	CUtlVector<uint32> newWords;
	newPositions.EnsureCapacity(count);
	newRotations.EnsureCapacity(count);
	newScales.EnsureCapacity(count);
	newWords.EnsureCapacity(count);
	CUtlVector<DetailPropTile_t>& tiles = *job.m_pTiles;
	tiles.EnsureCapacity(ranges.Count());
	DetailPropBounds_t& bounds = *job.m_pBounds;
	bounds.m_vMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	bounds.m_vMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (const TileRange_t& range : ranges)
	{
		DetailPropTile_t& tile = tiles[tiles.AddToTail()];
		tile.m_nFirst = newPositions.Count();
		tile.m_nEnd = tile.m_nFirst + (range.m_nEnd - range.m_nFirst);
		tile.m_vMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
		tile.m_vMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
		for (int32 i = range.m_nFirst; i < range.m_nEnd; ++i)
		{
			const int32 instance = order[i];
			const Vector& position = positions[instance];
			const uint32 rotation = set.m_Rotations[instance];
			const float scale = set.m_Scales[instance];
			newPositions.AddToTail(position);
			newRotations.AddToTail(rotation);
			newScales.AddToTail(scale);
			newWords.AddToTail(set.m_Words[instance]);
			Vector boxMins, boxMaxs;
			RotateAABB(UnpackDetailPropRotation(rotation), modelMins * scale, modelMaxs * scale, boxMins, boxMaxs);
			AddBox(tile.m_vMins, tile.m_vMaxs, boxMins + position, boxMaxs + position);
		}
		AddBox(bounds.m_vMins, bounds.m_vMaxs, tile.m_vMins, tile.m_vMaxs);
	}
	set.m_Positions.Swap(newPositions);
	set.m_Rotations.Swap(newRotations);
	set.m_Scales.Swap(newScales);
	set.m_Words.Swap(newWords);
}

void CDetailPropManager::BuildModelInstanceSets(CUtlVector<DetailPropModelInstanceSet_t>& sets,
	CUtlVector<DetailPropModelInstanceSetKey_t>& keys) const
{
	sets.RemoveAll();
	keys.RemoveAll();
	IToolResourceSystem* resources = GetToolResourceSystem();
	CUtlHashMap<SetKey_t, int32, SetKeyHash_t, SetKeyEqual_t> found;
	ForEachObject([&](const CDetailPropObject& object) {
		const Quaternion g = Matrix3x4ToQuaternion(object.m_Transform);
		const fltx4 row0 = _mm_loadu_ps(object.m_Transform[0]);
		const fltx4 row1 = _mm_loadu_ps(object.m_Transform[1]);
		const fltx4 row2 = _mm_loadu_ps(object.m_Transform[2]);
		for (int32 l = 0; l < object.m_PointLists.Count(); ++l)
		{
			const DetailPropModelPoints_t& list = object.m_PointLists[l];
			ToolResource_t* model = l < object.m_ModelHandles.Count() ? object.m_ModelHandles[l].Get() : nullptr;
			if (!model || list.m_Instances.IsEmpty())
				continue;
			const SetKey_t key{model, CUtlStringToken(list.m_MaterialGroup.Get()).GetHashCode(),
				list.m_flStartFadeSize, list.m_flEndFadeSize};
			bool inserted = false;
			const int slot = found.Insert(key, sets.Count(), &inserted);
			if (inserted)
			{
				DetailPropModelInstanceSet_t& created = sets[sets.AddToTail()];
				created.m_hModel = model;
				created.m_pModel = resources ? static_cast<const CModel*>(resources->GetData(model)) : nullptr;
				created.m_nMaterialGroupToken = key.m_nToken;
				created.m_flStartFadeSize = list.m_flStartFadeSize;
				created.m_flEndFadeSize = list.m_flEndFadeSize;
				DetailPropModelInstanceSetKey_t& values = keys[keys.AddToTail()];
				values.m_ModelName = list.m_ModelName;
				values.m_MaterialGroup = list.m_MaterialGroup;
				values.m_flStartFadeSize = list.m_flStartFadeSize;
				values.m_flEndFadeSize = list.m_flEndFadeSize;
				values.m_bCastStaticShadows = list.m_bCastStaticShadows;
			}
			DetailPropModelInstanceSet_t& set = sets[found.Element(slot)];
			const int32 total = set.m_Positions.Count() + list.m_Instances.Count();
			set.m_Positions.EnsureCapacity(total);
			set.m_Rotations.EnsureCapacity(total);
			set.m_Scales.EnsureCapacity(total);
			set.m_Words.EnsureCapacity(total);
			for (const DetailPropInstance_t& instance : list.m_Instances)
			{
				const Vector& origin = instance.m_vOrigin;
				float placed[4];
				_mm_storeu_ps(placed, Matrix3x4TransformPointSIMD(_mm_setr_ps(origin.x, origin.y, origin.z, 1.0f),
										  row0, row1, row2));
				set.m_Positions.AddToTail(Vector(placed[0], placed[1], placed[2]));
				set.m_Rotations.AddToTail(
					PackDetailPropRotation(QuaternionMultiply(g, AlignedDetailPropRotation(g, instance.GetRotation()))));
				set.m_Scales.AddToTail(instance.m_flScale);
				set.m_Words.AddToTail(instance.m_nWord);
			}
		}
	});
}

void CDetailPropManager::BuildSceneObjects(ISceneWorld* world, CUtlVector<CSceneObject*>& out) const
{
	ISceneSystem* scene = GetSceneSystem();
	ISceneObjectDesc* desc = scene ? scene->FindSceneObjectDesc(kClutterSceneObjectDescName) : nullptr;
	CUtlVector<DetailPropModelInstanceSet_t> sets;
	CUtlVector<DetailPropModelInstanceSetKey_t> keys;
	BuildModelInstanceSets(sets, keys);
	const int32 count = sets.Count();
	if (count < 1)
		return;

	CUtlVector<ComputeModelTilesJob_t> jobs;
	CUtlVector<DetailPropBounds_t> bounds;
	CUtlVector<CUtlVector<DetailPropTile_t>> tiles;
	jobs.SetCount(count);
	bounds.SetCount(count);
	tiles.SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		bounds[i].m_vMins = Vector(0.0f, 0.0f, 0.0f);
		bounds[i].m_vMaxs = Vector(0.0f, 0.0f, 0.0f);
		jobs[i] = ComputeModelTilesJob_t{&sets[i], &bounds[i], &tiles[i]};
	}
	if (count == 1)
		ComputeModelTiles(jobs[0]);
	else
	{
		CParallelProcessor<ComputeModelTilesJob_t> processor{
			CFuncJobItemProcessor<ComputeModelTilesJob_t>(&ComputeModelTiles)};
		processor.Run(jobs.Base(), count, -1, 0, m_pPool, "ComputeTilesForModelInstances");
	}

	if (!desc)
		return;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (int32 i = 0; i < count; ++i)
	{
		if (tiles[i].IsEmpty())
			continue;
		CSceneObject* object = scene->CreateSceneObject(desc, 0, kClutterCreationFlags, world);
		if (!object)
			continue;
		scene->SetTransform(object, identity);
		scene->SetBounds(object, bounds[i].m_vMins, bounds[i].m_vMaxs);

		DetailPropModelInstanceSet_t& set = sets[i];
		ClutterSceneObjectData_t data;
		data.m_Transform = identity;
		data.m_hModel = set.m_hModel;
		data.m_nMaterialGroupToken = set.m_nMaterialGroupToken;
		data.m_flStartFadeSize = set.m_flStartFadeSize;
		data.m_flEndFadeSize = set.m_flEndFadeSize;
		data.m_Tiles.Swap(tiles[i]);
		data.m_Positions.Swap(set.m_Positions);
		data.m_Rotations.Swap(set.m_Rotations);
		data.m_Scales.Swap(set.m_Scales);
		data.m_Words.Swap(set.m_Words);
		// The description of that name makes clutter objects; anything else cannot take the data.
		if (auto* clutter = dynamic_cast<CClutterSceneObject*>(object))
			clutter->SetClutterData(static_cast<ClutterSceneObjectData_t&&>(data));

		if (keys[i].m_bCastStaticShadows)
		{
			SetFlag(scene, object, kFlagNoStaticShadows, false);
			SetFlag(scene, object, kFlagStaticShadows, true);
		}
		SetFlag(scene, object, kFlagToolObject, true);
		SetFlag(scene, object, kFlagHidden, false);
		scene->NotifyNeedsUpdate(object);
		out.AddToTail(object);
	}
}

void CDetailPropManager::Render(CToolRenderContext* context)
{
	if (!context || context->IsPickingEnabled())
		return;
	CUtlVector<CSceneObject*> objects;
	BuildSceneObjects(context->GetSceneWorld(), objects);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (CSceneObject* object : objects)
		context->AddSceneObjectContainer(new CSimpleSceneObjectContainer(object, identity, 0));
}
