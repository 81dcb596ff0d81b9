// The world build's view of the detail props: every placed instance in world space, merged by model entry. Unlike
// the drawing this works on the model names, so point lists whose model was not found are exported too.
#include <toolutils2/detailpropmanager.h>

#include "detailproprotation.h"
#include "floatbits.h"

#include <plinth0/hashes.h>
#include <plinth0/murmurhash.h>

#include <cstring>

namespace
{
struct ExportKey_t
{
	const CUtlString* m_pModelName = nullptr;
	const CUtlString* m_pMaterialGroup = nullptr;
	float m_flStartFadeSize = 0.0f;
	float m_flEndFadeSize = 0.0f;
	bool m_bCastStaticShadows = false;
};

struct ExportKeyHash_t
{
	uint32 operator()(const ExportKey_t& key) const
	{
		const char* model = key.m_pModelName->Get();
		const char* group = key.m_pMaterialGroup->Get();
		const uint32 texts = HashCombine(HashFnv1a32(model, int(std::strlen(model))),
			HashFnv1a32(group, int(std::strlen(group))));
		const uint32 values[3] = {FloatBits(key.m_flStartFadeSize), FloatBits(key.m_flEndFadeSize),
			key.m_bCastStaticShadows ? 1u : 0u};
		return MurmurHash2(values, sizeof(values), texts);
	}
};

struct ExportKeyEqual_t
{
	bool operator()(const ExportKey_t& a, const ExportKey_t& b) const
	{
		// Sizes compare as floats: a size that is not a number never matches.
		return *a.m_pModelName == *b.m_pModelName && *a.m_pMaterialGroup == *b.m_pMaterialGroup &&
			a.m_flStartFadeSize == b.m_flStartFadeSize && a.m_flEndFadeSize == b.m_flEndFadeSize &&
			a.m_bCastStaticShadows == b.m_bCastStaticShadows;
	}
};
} // namespace

void CDetailPropManager::CollectDetailProps(CUtlVector<DetailPropModelPoints_t>& out) const
{
	out.RemoveAll();
	// Keys point at the texts of the objects' point lists, which stay put during the call; entries are reached by
	// index, so the output may grow.
	CUtlHashMap<ExportKey_t, int32, ExportKeyHash_t, ExportKeyEqual_t> entries;
	ForEachObject([&](const CDetailPropObject& object) {
		const Quaternion g = Matrix3x4ToQuaternion(object.m_Transform);
		for (const DetailPropModelPoints_t& list : object.m_PointLists)
		{
			if (list.m_Instances.IsEmpty())
				continue;
			const ExportKey_t probe{&list.m_ModelName, &list.m_MaterialGroup, list.m_flStartFadeSize,
				list.m_flEndFadeSize, list.m_bCastStaticShadows};
			const int slot = entries.Find(probe);
			int32 index;
			if (slot >= 0)
				index = entries.Element(slot);
			else
			{
				index = out.AddToTail();
				DetailPropModelPoints_t& entry = out[index];
				entry.m_ModelName = list.m_ModelName;
				entry.m_MaterialGroup = list.m_MaterialGroup;
				entry.m_flStartFadeSize = list.m_flStartFadeSize;
				entry.m_flEndFadeSize = list.m_flEndFadeSize;
				entry.m_bCastStaticShadows = list.m_bCastStaticShadows;
				entries.FastInsert(probe, index);
			}
			CUtlVector<DetailPropInstance_t>& instances = out[index].m_Instances;
			instances.EnsureCapacity(instances.Count() + list.m_Instances.Count());
			for (const DetailPropInstance_t& local : list.m_Instances)
			{
				DetailPropInstance_t& placed = instances[instances.AddToTail()];
				placed.m_vOrigin = Matrix3x4TransformPoint(object.m_Transform, local.m_vOrigin);
				placed.m_flScale = local.m_flScale;
				placed.SetRotation(QuaternionMultiply(g, AlignedDetailPropRotation(g, local.GetRotation())));
				placed.m_nWord = local.m_nWord;
			}
		}
	});
}
