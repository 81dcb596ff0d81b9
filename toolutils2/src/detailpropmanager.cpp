// Detail props scattered over the triangles of document nodes, one set per instance.
#include <toolutils2/detailpropmanager.h>

#include <cmath>
#include <cstring>

namespace
{
// A small deterministic generator: the same seed and geometry always place the same props.
uint32 NextRandom(uint32& state)
{
	// Each shift-and-xor step can be undone, so a nonzero state never turns into zero, while a
	// zero state would stay zero for good. The caller has to start from a nonzero state.
	state ^= state << 13;
	state ^= state >> 17;
	state ^= state << 5;
	return state;
}

// Keeps the top 24 bits, which a float holds exactly, and scales them by 1/2^24. The result runs
// from 0 up to 16777215/16777216 and never reaches 1.
float RandomUnit(uint32& state)
{
	return float(NextRandom(state) >> 8) * (1.0f / 16777216.0f);
}

// Half the length of the cross product of two edges. A triangle collapsed to a line or point gives
// 0 and so gets no props.
float TriangleArea(const DetailPropSurfaceTriangle_t& triangle)
{
	const Vector a = triangle.m_vCorners[1] - triangle.m_vCorners[0];
	const Vector b = triangle.m_vCorners[2] - triangle.m_vCorners[0];
	const Vector c = a.Cross(b);
	return 0.5f * std::sqrt(c.LengthSqr());
}
} // namespace

CDetailPropManager::CDetailPropManager(CToolRenderableWorld* world, IDetailPropReloadListener* listener)
	: m_pWorld(world), m_pListener(listener)
{
}

CDetailPropManager::~CDetailPropManager()
{
	RemoveAllInstances();
}

// Gaps below a new type are filled with 0, which places nothing. Instances already scattered keep
// their props until their next UpdateInstance.
void CDetailPropManager::SetPropTypeDensity(int32 propType, float density)
{
	if (propType < 0)
		return;
	while (m_Densities.Count() <= propType)
		m_Densities.AddToTail(0.0f);
	m_Densities[propType] = density;
}

// Matches the whole path, length first. An empty path is a valid key, and its ids are not
// compared, so idPath is not read then.
int32 CDetailPropManager::FindInstance(const int32* idPath, int32 idCount) const
{
	for (int32 i = 0; i < m_Instances.Count(); ++i)
	{
		const Instance_t* instance = m_Instances[i];
		if (instance->m_IdPath.Count() == idCount &&
			(idCount == 0 || std::memcmp(instance->m_IdPath.Base(), idPath, sizeof(int32) * size_t(idCount)) == 0))
			return i;
	}
	return -1;
}

// Starts again from the untransformed props each time, so repeated moves do not pile one transform
// on another.
void CDetailPropManager::PlaceProps(Instance_t& instance)
{
	instance.m_Props.RemoveAll();
	for (const DetailPropPlacement_t& local : instance.m_LocalProps)
	{
		DetailPropPlacement_t placed = local;
		placed.m_vPosition = Matrix3x4TransformPoint(instance.m_Transform, local.m_vPosition);
		instance.m_Props.AddToTail(placed);
	}
}

// Scatters in local space first and touches the stored instance only afterwards; the transform
// plays no part in which props are chosen.
void CDetailPropManager::UpdateInstance(const int32* idPath, int32 idCount, int32 seed, const matrix3x4_t& transform,
	const DetailPropGeometry_t& geometry)
{
	CUtlVector<DetailPropPlacement_t> props;
	uint32 state = uint32(seed) * 2654435761u + 0x9e3779b9u;
	// Zero would lock the generator at zero.
	if (state == 0)
		state = 1;
	for (const DetailPropSurfaceTriangle_t& triangle : geometry.m_Triangles)
	{
		const int32 type = triangle.m_nPropType;
		const float density = (type >= 0 && type < m_Densities.Count()) ? m_Densities[type] : 0.0f;
		// Skipped triangles draw no random numbers, so giving a type its first density also shifts
		// the props of later triangles.
		if (density <= 0.0f)
			continue;
		// Whole props from the expected count; the fraction decides one more.
		const float expected = TriangleArea(triangle) * density;
		// An expected 2.3 gives 2 props, and a third in about 30% of draws.
		int count = int(expected);
		if (RandomUnit(state) < expected - float(count))
			++count;
		for (int i = 0; i < count; ++i)
		{
			float s = RandomUnit(state), t = RandomUnit(state);
			// Folds the far half of the parallelogram back into the triangle: s = 0.8, t = 0.6
			// becomes 0.2, 0.4. Without it props would land outside.
			if (s + t > 1.0f)
			{
				s = 1.0f - s;
				t = 1.0f - t;
			}
			DetailPropPlacement_t& prop = props[props.AddToTail()];
			prop.m_vPosition = triangle.m_vCorners[0] + (triangle.m_vCorners[1] - triangle.m_vCorners[0]) * s +
							   (triangle.m_vCorners[2] - triangle.m_vCorners[0]) * t;
			prop.m_nPropType = type;
		}
	}
	const int32 index = FindInstance(idPath, idCount);
	// An instance without props is not kept, so its update count starts over if props return.
	if (!props.Count())
	{
		if (index >= 0)
			RemoveInstance(idPath, idCount);
		return;
	}
	Instance_t* instance = index >= 0 ? m_Instances[index] : nullptr;
	if (!instance)
	{
		instance = new Instance_t;
		for (int32 i = 0; i < idCount; ++i)
			instance->m_IdPath.AddToTail(idPath[i]);
		m_Instances.AddToTail(instance);
	}
	instance->m_Transform = transform;
	instance->m_LocalProps.RemoveAll();
	instance->m_LocalProps.AddVectorToTail(props);
	++instance->m_nUpdates;
	PlaceProps(*instance);
}

// Moves the existing props without scattering again, and leaves the update count alone.
bool CDetailPropManager::UpdateInstanceTransform(const int32* idPath, int32 idCount, const matrix3x4_t& transform)
{
	const int32 index = FindInstance(idPath, idCount);
	if (index < 0)
		return false;
	m_Instances[index]->m_Transform = transform;
	PlaceProps(*m_Instances[index]);
	return true;
}

bool CDetailPropManager::RemoveInstance(const int32* idPath, int32 idCount)
{
	const int32 index = FindInstance(idPath, idCount);
	if (index < 0)
		return false;
	// The list owns its instances through plain pointers, so the object is deleted before its slot
	// goes.
	delete m_Instances[index];
	m_Instances.Remove(index);
	return true;
}

void CDetailPropManager::RemoveAllInstances()
{
	for (Instance_t* instance : m_Instances)
		delete instance;
	m_Instances.RemoveAll();
}

void CDetailPropManager::ReloadPropTypes()
{
	if (m_pListener)
		m_pListener->OnDetailPropsReloaded();
}

// The pointer refers to the instance's own list: later updates change its contents, and removing
// the instance ends its life.
const CUtlVector<DetailPropPlacement_t>* CDetailPropManager::FindInstanceProps(const int32* idPath,
	int32 idCount) const
{
	const int32 index = FindInstance(idPath, idCount);
	return index >= 0 ? &m_Instances[index]->m_Props : nullptr;
}

int32 CDetailPropManager::GetInstanceUpdateCount(const int32* idPath, int32 idCount) const
{
	const int32 index = FindInstance(idPath, idCount);
	return index >= 0 ? m_Instances[index]->m_nUpdates : 0;
}

// Disabling only stops the handing out; instances are still updated and kept meanwhile.
void CDetailPropManager::CollectInstances(IDetailPropCollector* collector) const
{
	if (!collector || !m_bEnabled)
		return;
	for (const Instance_t* instance : m_Instances)
		collector->AddDetailProps(instance->m_IdPath.Base(), instance->m_IdPath.Count(), instance->m_Props);
}
