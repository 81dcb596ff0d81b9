// Meshes: states, delta states with their weights, face sets, bounds and polygon triangulation.
#include <movieobjects/dmecomponent.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include "dmemesh_names.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>
#include <mathlib/geometryqueries.h>
#include <meshutils/triangulatepolygon.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <strings.h>

// Delta states are addressed by position: one index picks the state and its weight in both weight
// arrays. Names serve only to find that index.
IMPLEMENT_DME_CLASS(DmeMesh, CDmeMesh, CDmeShape)

void CDmeMesh::OnConstruction()
{
	BaseClass::OnConstruction();
	m_BindState.Init(this, "bindState");
	m_CurrentState.Init(this, "currentState");
	m_BaseStates.Init(this, "baseStates", FATTRIB_MUSTCOPY);
	// The callback flag makes a change to this array reach OnAttributeChanged, which keeps the
	// weight arrays long enough.
	m_DeltaStates.Init(this, "deltaStates", FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK);
	m_FaceSets.Init(this, "faceSets", FATTRIB_MUSTCOPY);
	// The array position is the "which" argument of the weight methods: 0 for the weights, 1 for
	// the lagged ones.
	m_DeltaStateWeights[0].Init(this, "deltaStateWeights");
	m_DeltaStateWeights[1].Init(this, "deltaStateWeightsLagged");
}

void CDmeMesh::OnDestruction()
{
	// The mesh owns its states and face sets. Handles are copied first: destroying an element edits the arrays that
	// refer to it.
	auto destroyAll = [](auto& array) {
		CUtlVector<DmElementHandle_t> handles(array.Get());
		for (int i = 0; i < handles.Count(); ++i)
		{
			// Looked up at its turn, since destroying an earlier element may have taken this one
			// along.
			if (handles[i] != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handles[i]))
				g_pDataModel->DestroyElement(handles[i]);
		}
		array.RemoveAll();
	};
	// The bind and current states are references and are not destroyed through their own fields; a
	// current state set by name is one of the base states and goes with them.
	destroyAll(m_BaseStates);
	destroyAll(m_DeltaStates);
	destroyAll(m_FaceSets);
	BaseClass::OnDestruction();
}

void CDmeMesh::OnAttributeChanged(CDmAttribute* pAttribute)
{
	BaseClass::OnAttributeChanged(pAttribute);
	if (pAttribute != m_DeltaStates.GetAttribute())
		return;
	// The weight arrays only grow: with 3 states and 3 weights, a fourth state appends one (0, 0)
	// to each. Removing states leaves the surplus weights, so a weight count can exceed the state
	// count.
	const int count = m_DeltaStates.Count();
	for (CDmArrayVar<Vec2D<float>>& weights : m_DeltaStateWeights)
	{
		while (weights.Count() < count)
		{
			if (weights.AddToTail(Vec2D<float>(0.0f, 0.0f)) < 0)
				break; // refused (read-only, or the phase): never loop on it
		}
	}
}

// --- States -------------------------------------------------------------------------------------------------------

CDmeVertexData* CDmeMesh::GetBindBaseState() const
{
	return m_BindState.GetElement();
}

CDmeVertexData* CDmeMesh::GetCurrentBaseState() const
{
	return m_CurrentState.GetElement();
}

void CDmeMesh::SetBindBaseState(const CDmeVertexData* pData)
{
	m_BindState.Set(pData);
}

int CDmeMesh::BaseStateCount() const
{
	return m_BaseStates.Count();
}

CDmeVertexData* CDmeMesh::GetBaseState(int index) const
{
	return m_BaseStates.Element(index);
}

CDmeVertexData* CDmeMesh::FindBaseState(const char* name) const
{
	// Case is ignored and the first match wins. Empty slots in the array are skipped.
	if (!name)
		return nullptr;
	for (int i = 0; i < m_BaseStates.Count(); ++i)
	{
		CDmeVertexData* pState = m_BaseStates.Element(i);
		if (pState && !strcasecmp(pState->GetName(), name))
			return pState;
	}
	return nullptr;
}

CDmeVertexData* CDmeMesh::FindOrCreateBaseState(const char* name)
{
	if (CDmeVertexData* pState = FindBaseState(name))
		return pState;
	// The new state goes into the mesh's own file.
	const DmElementHandle_t handle = g_pDataModel->CreateElement("DmeVertexData", name, GetFileId());
	CDmeVertexData* pState = DmeCast<CDmeVertexData>(g_pDataModel->GetElement(handle));
	m_BaseStates.AddToTail(pState ? handle : DMELEMENT_HANDLE_INVALID);
	return pState;
}

void CDmeMesh::SetCurrentBaseState(const char* name)
{
	// A name without a match clears the current state; bounds asked for without vertex data are
	// then all zero.
	m_CurrentState.Set(FindBaseState(name));
}

// --- Delta states -------------------------------------------------------------------------------------------------

int CDmeMesh::DeltaStateCount() const
{
	return m_DeltaStates.Count();
}

CDmeVertexDeltaData* CDmeMesh::GetDeltaState(int index) const
{
	return m_DeltaStates.Element(index);
}

int CDmeMesh::AddDeltaState(const CDmeVertexDeltaData* pDelta)
{
	// The array's change callback adds the zero weights, so callers need not do it.
	return m_DeltaStates.AddToTail(pDelta);
}

int CDmeMesh::FindDeltaStateIndex(const char* name, bool bAllowReorderedName) const
{
	if (!name)
		return -1;
	// A linear scan on each call; CDmeDeltaStateNameIndex answers the same question from a map
	// when many names are looked up.
	auto find = [this](const char* wanted) {
		for (int i = 0; i < m_DeltaStates.Count(); ++i)
		{
			const CDmeVertexDeltaData* pDelta = m_DeltaStates.Element(i);
			if (pDelta && !strcasecmp(pDelta->GetName(), wanted))
				return i;
		}
		return -1;
	};
	const int found = find(name);
	// The name as given is tried first. Only the wanted name is sorted, never the stored ones:
	// "smile_blink" also finds a state called "blink_smile", but not the other way round.
	if (found >= 0 || !bAllowReorderedName || !std::strchr(name, '_'))
		return found;
	CUtlString sorted;
	return find(SortDeltaStateName(sorted, name));
}

namespace
{
// The same fold as strcasecmp, so that equal keys are exactly the names it calls equal.
void FoldName(const char* name, std::string& out)
{
	out.clear();
	// The cast to unsigned char matters: tolower is undefined for the negative values a plain char
	// can hold.
	for (const char* p = name; *p; ++p)
		out += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}
} // namespace

// A picture of the names at construction: states added, removed or renamed later are not seen, so
// the index has to be rebuilt after such a change.
CDmeDeltaStateNameIndex::CDmeDeltaStateNameIndex(const CDmeMesh& mesh)
{
	const int count = mesh.DeltaStateCount();
	m_FirstByName.reserve(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
	{
		const CDmeVertexDeltaData* pDelta = mesh.GetDeltaState(i);
		// The position still counts, so the stored indices match the mesh's own.
		if (!pDelta)
			continue;
		FoldName(pDelta->GetName(), m_Key);
		m_FirstByName.emplace(m_Key, i); // keeps the first state of a name
	}
}

int CDmeDeltaStateNameIndex::FindFolded(const char* name) const
{
	// m_Key is a scratch string reused to save allocations. This const method writes it, so one
	// index must not be searched from two threads at once.
	FoldName(name, m_Key);
	const auto found = m_FirstByName.find(m_Key);
	return found == m_FirstByName.end() ? -1 : found->second;
}

// Follows the same steps as CDmeMesh::FindDeltaStateIndex and must change together with it, or the
// two would give different answers for a name.
int CDmeDeltaStateNameIndex::Find(const char* name, bool bAllowReorderedName) const
{
	if (!name)
		return -1;
	const int found = FindFolded(name);
	if (found >= 0 || !bAllowReorderedName || !std::strchr(name, '_'))
		return found;
	CUtlString sorted;
	// The returned pointer can lie inside "sorted", which therefore has to outlive the search.
	return FindFolded(CDmeMesh::SortDeltaStateName(sorted, name));
}

CDmeVertexDeltaData* CDmeMesh::FindDeltaState(const char* name, bool bAllowReorderedName) const
{
	// A failed search passes -1 on to the array's Element, which has to accept an index outside
	// the array.
	return GetDeltaState(FindDeltaStateIndex(name, bAllowReorderedName));
}

void CDmeMesh::SetDeltaStateWeight(int index, int which, float weight)
{
	// Checked against the weight array, not the states. An index outside it is ignored.
	if (which < 0 || which > 1 || index < 0 || index >= m_DeltaStateWeights[which].Count())
		return;
	// Both components get the same value, so a separate left and right weight cannot be set
	// through this method.
	m_DeltaStateWeights[which].Set(index, Vec2D<float>(weight, weight));
}

Vec2D<float> CDmeMesh::GetDeltaStateWeight(int index, int which) const
{
	// A bad index reads as zero, the same as a state that was never given a weight.
	if (which < 0 || which > 1 || !m_DeltaStateWeights[which].IsValidIndex(index))
		return Vec2D<float>(0.0f, 0.0f);
	return m_DeltaStateWeights[which][index];
}

int CDmeMesh::DeltaStateWeightCount(int which) const
{
	return which == 0 || which == 1 ? m_DeltaStateWeights[which].Count() : 0;
}

const char* CDmeMesh::SortDeltaStateName(CUtlString& out, const char* name)
{
	// Without an underscore the name itself is returned and "out" is left untouched, so callers
	// must use the return value. It stays good only while both the name and "out" do.
	if (!name || !std::strchr(name, '_'))
		return name;
	CUtlVector<std::string_view> parts;
	const char* start = name;
	for (const char* p = name;; ++p)
	{
		if (*p == '_' || !*p)
		{
			// Empty parts are dropped: "smile__blink_" gives "smile" and "blink", and so
			// "blink_smile".
			if (p > start)
				parts.AddToTail(std::string_view(start, static_cast<size_t>(p - start)));
			if (!*p)
				break;
			start = p + 1;
		}
	}
	// Byte order, a shorter prefix first.
	std::sort(parts.begin(), parts.end());
	// Built apart from "out" because the parts point into "name", which could be the buffer of
	// "out" itself.
	CUtlString sorted;
	for (int i = 0; i < parts.Count(); ++i)
	{
		if (i > 0)
			sorted += "_";
		// A part is not null-terminated, so its length has to be passed along.
		sorted += CUtlString(parts[i].data(), static_cast<int>(parts[i].size()));
	}
	out = sorted;
	return out.Get();
}

// --- Face sets ----------------------------------------------------------------------------------------------------

int CDmeMesh::FaceSetCount() const
{
	return m_FaceSets.Count();
}

CDmeFaceSet* CDmeMesh::GetFaceSet(int index) const
{
	return m_FaceSets.Element(index);
}

void CDmeMesh::AddFaceSet(const CDmeFaceSet* pFaceSet)
{
	m_FaceSets.AddToTail(pFaceSet);
}

void CDmeMesh::TriangulateFaceSetPolygon(const CDmeVertexData* pData, const CDmeFaceSet* pFaceSet, int first,
	CUtlVector<int>& indices) const
{
	// Cleared before the checks, so a missing face set or a polygon with fewer than 3 corners
	// gives an empty list.
	indices.RemoveAll();
	if (!pFaceSet)
		return;
	const int n = pFaceSet->GetNextPolygonVertexCount(first);
	if (n < 3)
		return;
	// A triangle needs no positions, so it works without vertex data too.
	if (n == 3)
	{
		for (int i = 0; i < 3; ++i)
			indices.AddToTail(pFaceSet->GetIndex(first + i));
		return;
	}

	// Corner positions through the position field's index array. A corner whose vertex or value index lies outside
	// its array sits at the origin.
	CUtlVector<Vector> points;
	points.SetCount(n);
	const int field = pData ? pData->GetStandardFieldIndex(VERTEX_FIELD_POSITION) : -1;
	const CDmAttribute* valueAttr = field >= 0 ? pData->GetValueAttribute(field) : nullptr;
	const CDmAttribute* indexAttr = field >= 0 ? pData->GetIndexAttribute(field) : nullptr;
	for (int i = 0; i < n; ++i)
	{
		points[i] = Vector(0.0f, 0.0f, 0.0f);
		if (!valueAttr || !indexAttr || valueAttr->GetType() != AT_VECTOR3_ARRAY || indexAttr->GetType() != AT_INT_ARRAY)
			continue;
		const CUtlVector<Vector>& positions = valueAttr->ArrayStorage<Vector>();
		const CUtlVector<int>& positionIndices = indexAttr->ArrayStorage<int>();
		// Two steps lead to a position: the face set names a vertex, and the vertex names a value.
		// If the corner holds 7 and positionIndices[7] is 2, the point is positions[2].
		const int vertex = pFaceSet->GetIndex(first + i);
		if (vertex < 0 || vertex >= positionIndices.Count())
			continue;
		const int value = positionIndices[vertex];
		if (value >= 0 && value < positions.Count())
			points[i] = positions[value];
	}

	Vector normal;
	float planeConstant = 0.0f;
	PolygonNormalAndArea(points.Base(), n, normal, planeConstant);
	CUtlVector<int32> corners;
	// A polygon of n corners splits into n - 2 triangles: 6 entries for a quad, 9 for a pentagon.
	corners.SetCount(3 * (n - 2));
	const int produced = TriangulatePolygon(points.Base(), n, normal, corners.Base(), corners.Count());
	// Only the entries reported as written are read. They are corner numbers within the polygon,
	// turned back into vertex indices: with first = 10, corner 2 becomes GetIndex(12).
	for (int i = 0; i < produced; ++i)
		indices.AddToTail(pFaceSet->GetIndex(first + corners[i]));
}

// --- Bounds -------------------------------------------------------------------------------------------------------

const CDmeVertexData* CDmeMesh::BoundsData(const CDmeVertexData* pData) const
{
	// Without data of its own a bounds query uses the current state, which may be null as well.
	return pData ? pData : m_CurrentState.GetElement();
}

namespace
{
// Calls fn(position) for every point the bounds cover: the component's members (those inside the position array;
// a file's member index may point past it) or every position value.
template <typename Fn>
void ForEachBoundsPoint(const CDmeVertexData* pData, const CDmeComponent* pComponent, Fn&& fn)
{
	if (!pData || pData->GetStandardFieldIndex(VERTEX_FIELD_POSITION) < 0)
		return;
	const CUtlVector<Vec3D<float>>& positions = pData->GetPositionData();
	if (!pComponent)
	{
		// Runs over the stored values, so a position that no vertex refers to counts too.
		for (int i = 0; i < positions.Count(); ++i)
			fn(positions[i]);
		return;
	}
	const CDmeSingleIndexedComponent* pIndexed = DmeCast<CDmeSingleIndexedComponent>(
		const_cast<CDmeComponent*>(pComponent));
	int count = pComponent->Count();
	// A complete component's members are 0 to Count-1: those past the positions add nothing, and a file may claim
	// far more of them than the mesh holds.
	if (pComponent->IsComplete() && count > positions.Count())
		count = positions.Count();
	for (int i = 0; i < count; ++i)
	{
		// A component that is not single-indexed has its members taken as 0 to Count-1. The weight
		// is fetched only because GetComponent hands it out; a slightly weighted member counts in
		// full.
		int member = i;
		float weight = 1.0f;
		if (pIndexed && !pIndexed->GetComponent(i, &member, &weight))
			continue;
		if (member >= 0 && member < positions.Count())
			fn(positions[member]);
	}
}
} // namespace

void CDmeMesh::GetBoundingBox(Vec3D<float>& min, Vec3D<float>& max) const
{
	GetBoundingBox(min, max, nullptr, nullptr);
}

void CDmeMesh::GetBoundingSphere(Vec3D<float>& center, float& radius) const
{
	GetBoundingSphere(center, radius, nullptr, nullptr);
}

void CDmeMesh::GetBoundingBox(Vec3D<float>& min, Vec3D<float>& max, const CDmeVertexData* pData,
	const CDmeComponent* pComponent) const
{
	// The result when there are no points: a box of no size at the origin.
	min = Vec3D<float>(0.0f, 0.0f, 0.0f);
	max = min;
	bool first = true;
	ForEachBoundsPoint(BoundsData(pData), pComponent, [&](const Vec3D<float>& p) {
		// The first point sets both corners. Starting from the zero box would pull the origin in:
		// x values 5 and 8 have to give 5 to 8, not 0 to 8.
		if (first)
		{
			min = max = p;
			first = false;
			return;
		}
		const float point[3] = {p.x, p.y, p.z};
		float* lo[3] = {&min.x, &min.y, &min.z};
		float* hi[3] = {&max.x, &max.y, &max.z};
		for (int axis = 0; axis < 3; ++axis)
		{
			// One test excludes the other because the low corner never exceeds the high one.
			if (point[axis] < *lo[axis])
				*lo[axis] = point[axis];
			else if (point[axis] > *hi[axis])
				*hi[axis] = point[axis];
		}
	});
}

void CDmeMesh::GetBoundingSphere(Vec3D<float>& center, float& radius, const CDmeVertexData* pData,
	const CDmeComponent* pComponent) const
{
	center = Vec3D<float>(0.0f, 0.0f, 0.0f);
	radius = 0.0f;
	// Resolved once so that both passes run over the same points.
	const CDmeVertexData* pBounds = BoundsData(pData);
	Vec3D<float> sum(0.0f, 0.0f, 0.0f);
	int count = 0;
	ForEachBoundsPoint(pBounds, pComponent, [&](const Vec3D<float>& p) {
		sum += p;
		++count;
	});
	if (count == 0)
		return;
	// The centre is the average of the points, so the sphere covers them but need not be the
	// smallest: x values 0, 0 and 6 give centre 2 and radius 4, where 3 would do. The radius needs
	// a second pass because the centre is known only after the first.
	center = sum / static_cast<float>(count);
	float largest = 0.0f;
	ForEachBoundsPoint(pBounds, pComponent, [&](const Vec3D<float>& p) {
		const Vec3D<float> d = p - center;
		// Squared distances are enough to find the farthest point, which leaves one square root at
		// the end.
		largest = std::max(largest, d.x * d.x + d.y * d.y + d.z * d.z);
	});
	radius = std::sqrt(largest);
}
