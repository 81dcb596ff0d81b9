// Vertex-list scene objects. Vertices are stored as appended (moved only by TransformPendingVertices) and carried
// through the object's transform while a batch is copied, so moving an object rewrites nothing.
#include <toolrenderutils/vertexlistsceneobject.h>

#include "vertexlistsparememory.h"

#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterialsystem.h>
#include <toolrenderutils/hittestable.h>

#include <mathlib/boxqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/platform.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32 kThicknessAttribute = 0x4d695039u;
constexpr uint32 kZeroAttribute = 0x8a1e6b5bu;

int VerticesPerPrimitive(int primitiveType)
{
	switch (primitiveType)
	{
	case RENDER_PRIM_TRIANGLES:
		return 3;
	case RENDER_PRIM_LINES:
		return 2;
	case RENDER_PRIM_POINTS:
		return 1;
	// Zero marks a type that vertex lists cannot hold; CreateVertexList treats it as fatal.
	default:
		return 0;
	}
}

Vector ReadVector(const uint8* at)
{
	// Attribute offsets need not be aligned for a Vector inside the byte buffer, so values are
	// copied out and in rather than accessed through a cast pointer.
	Vector v;
	std::memcpy(&v, at, sizeof(v));
	return v;
}

void WriteVector(uint8* at, const Vector& v)
{
	std::memcpy(at, &v, sizeof(v));
}

CVertexListSceneObject* AsVertexList(CSceneObject* object)
{
	// The cast is unchecked: the object must be one that this file's descriptor created.
	return static_cast<CVertexListSceneObject*>(object);
}
} // namespace

// --- Creation --------------------------------------------------------------------------------------------------

IVertexListObject* CreateVertexList(const VertexListCreateParams_t& params)
{
	ISceneSystem* sceneSystem = GetSceneSystem();
	CSceneObject* created = sceneSystem
		? sceneSystem->CreateSceneObject(&CVertexListSceneObjectDescriptor::Get(), 0x40000200u, 0, params.m_pSceneWorld)
		: nullptr;
	// Without a scene system, or when it creates nothing, the caller gets null and has to check
	// for it.
	if (!created)
		return nullptr;
	CVertexListSceneObject* list = AsVertexList(created);
	list->m_nPrimitiveType = params.m_nPrimitiveType;
	list->m_pSceneWorld = params.m_pSceneWorld;
	list->m_hMaterial = params.m_hMaterial;
	list->m_nLayerIndex = params.m_nLayerIndex;
	list->m_pSharedParams = params.m_pRenderParams;
	list->m_nCreateLayerToken = params.m_nLayerToken;
	list->m_nSceneObjectFlags = params.m_nSceneObjectFlags;
	list->m_nMaterialSortKey = params.m_nMaterialSortKey;
	list->m_bSelectionProxy = params.m_bSelectionProxy ? 1 : 0;
	list->m_flLineThickness = params.m_flLineThickness;
	list->m_hInputLayout = params.m_hInputLayout;
	list->m_nVertexStride = params.m_nVertexStride;
	list->m_nPositionOffset = params.m_nPositionOffset;
	list->m_nNormalOffset = params.m_nNormalOffset;
	list->m_nTangentOffset = params.m_nTangentOffset;

	// The count is kept because draw batches are cut at whole primitives with it.
	list->m_nVerticesPerPrimitive = VerticesPerPrimitive(params.m_nPrimitiveType);
	if (list->m_nVerticesPerPrimitive == 0)
		Plat_FatalError("Unsupported primitive type: %d\n", params.m_nPrimitiveType);

	list->m_nFlags2 |= VERTEX_LIST_FLAGS2_TOOL_LIST;
	list->SetMainFlags(list->m_nFlags | SCENE_OBJECT_FLAG_TOOL_OBJECT);
	list->SetMainFlags(list->m_nFlags | params.m_nSceneObjectFlags);

	list->m_nLayerToken = params.m_nLayerToken;
	sceneSystem->NotifyChanged(list);

	const float thickness = params.m_flLineThickness;
	list->m_RenderParams.SetInt(kZeroAttribute, 0);
	// The one thickness fills all four components of the vector.
	list->m_RenderParams.SetVector(kThicknessAttribute, RenderVectorValue_t::FromFloats(thickness, thickness, thickness, thickness));
	if (params.m_pRenderParams)
		list->m_RenderParams.SetParent(params.m_pRenderParams);

	// The hidden bit is settled last, so it follows m_bSelectionProxy alone, even when
	// m_nSceneObjectFlags carried that bit.
	if (params.m_bSelectionProxy)
		list->SetMainFlags(list->m_nFlags | SCENE_OBJECT_FLAG_HIDDEN);
	else
		list->SetMainFlags(list->m_nFlags & ~SCENE_OBJECT_FLAG_HIDDEN);
	return list;
}

void CVertexListSceneObject::SetMainFlags(uint64 flags)
{
	// Unchanged flags cause no notification, so callers can set them freely.
	if (flags == m_nFlags)
		return;
	m_nFlags = flags;
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->NotifyFlagsChanged(this);
}

void* CVertexListSceneObject::operator new(std::size_t size)
{
	// Object memory goes through the spare store here and in operator delete, so the two must stay
	// paired.
	return vertexlistspares::TakeObjectMemory(size);
}

void CVertexListSceneObject::operator delete(void* memory, std::size_t size)
{
	vertexlistspares::GiveObjectMemory(memory, size);
}

CVertexListSceneObject::~CVertexListSceneObject()
{
	// The vertex buffer is handed to the spare store, from which AppendVertexBytes can take one
	// for another list.
	vertexlistspares::GiveVertexBuffer(m_VertexBytes);
	m_Segments.Purge();
	m_RenderParams.Purge();
}

// --- Vertices --------------------------------------------------------------------------------------------------

void CVertexListSceneObject::NoteVerticesAdded()
{
	m_bBoundsDirty = 1;
	// Only the append that raises the flag notifies the scene system. While the flag stays set,
	// further appends just mark the bounds dirty, so filling a list line by line costs one round
	// of notifications.
	if (m_nFlags & SCENE_OBJECT_FLAG_VERTICES_CHANGED)
		return;
	m_nFlags |= SCENE_OBJECT_FLAG_VERTICES_CHANGED;
	if (ISceneSystem* sceneSystem = GetSceneSystem())
	{
		sceneSystem->NotifyFlagsChanged(this);
		sceneSystem->NotifyNeedsUpdate(this);
	}
}

// Counted in vertices, not bytes; the byte size depends on the stride of the list.
constexpr int kInitialVertexCapacity = 32;

// The bytes grow in one step and are filled in one copy (zeros without a source): appending a line must not cost a
// construction per byte.
void* CVertexListSceneObject::AppendVertexBytes(const void* vertices, int count)
{
	const int64 bytes = int64(count) * m_nVertexStride;
	// A zero or negative count, or a zero stride, adds nothing and notifies nobody.
	if (bytes < 1)
		return nullptr;
	// A list's first vertices reserve room for a few dozen, so that a node's handful of lines grows it once or twice.
	if (m_VertexBytes.NumAllocated() == 0)
	{
		// With a stride of 28, a first append of two vertices needs 56 bytes but reserves 32 * 28
		// = 896. A first append of more than 32 vertices reserves exactly its own size.
		const int first = int(std::max<int64>(bytes, int64(kInitialVertexCapacity) * m_nVertexStride));
		// A spare buffer is tried first; memory is allocated only when none is handed over.
		if (!vertexlistspares::TakeVertexBuffer(m_VertexBytes, first))
			m_VertexBytes.EnsureCapacity(first);
	}
	// The result is the byte offset of the new space. The address is taken after growing, since
	// growth can move the buffer.
	const int first = m_VertexBytes.AddMultipleToTailUninitialized(int(bytes));
	uint8* space = m_VertexBytes.Base() + first;
	if (vertices)
		std::memcpy(space, vertices, std::size_t(bytes));
	else
		std::memset(space, 0, std::size_t(bytes));
	NoteVerticesAdded();
	return space;
}

void* CVertexListSceneObject::AllocateVertices(int count)
{
	// The vertices come back zeroed for the caller to fill, and the pointer holds only until a
	// later append moves the buffer. Fill them before the bounds are computed: ComputeBounds
	// clears the dirty mark, so a box made from the zeros would stay.
	return AppendVertexBytes(nullptr, count);
}

void CVertexListSceneObject::AddVertices(const void* vertices, int count)
{
	AppendVertexBytes(vertices, count);
}

void CVertexListSceneObject::TransformPendingVertices(const matrix3x4_t& transform)
{
	const int count = GetVertexCount();
	uint8* bytes = m_VertexBytes.Base();
	// Work resumes where the last call stopped, so no vertex is transformed twice. With ten
	// vertices of which six were done earlier, only 6 to 9 change.
	for (int i = m_nTransformedVertices; i < count; ++i)
	{
		uint8* vertex = bytes + std::size_t(i) * m_nVertexStride;
		// A negative offset means that the vertex format lacks the attribute.
		if (m_nPositionOffset >= 0)
			WriteVector(vertex + m_nPositionOffset, Matrix3x4TransformPoint(transform, ReadVector(vertex + m_nPositionOffset)));
		if (m_nNormalOffset >= 0)
			WriteVector(vertex + m_nNormalOffset, Matrix3x4RotateVector(transform, ReadVector(vertex + m_nNormalOffset)));
	}
	m_nTransformedVertices = count;
}

void CVertexListSceneObject::SetPickTag(IHitTestable* owner, uint64 value, void* data)
{
	const int32 primitives = GetPrimitiveCount();
	// No primitive was added since the last tag, so that segment is still empty and is overwritten
	// instead of leaving an empty one behind.
	if (m_Segments.Count() > 0 && m_Segments.Tail().m_nFirstPrimitive == primitives)
	{
		PickSegment_t& last = m_Segments.Tail();
		last.m_pOwner = owner;
		last.m_pData = data;
		last.m_nValue = value;
		return;
	}
	PickSegment_t segment;
	segment.m_pOwner = owner;
	segment.m_pData = data;
	segment.m_nValue = value;
	// A segment stores only its start and runs to the start of the next. A tag at 0, four
	// triangles and a second tag give the first segment primitives 0 to 3 and the second those
	// from 4 on.
	segment.m_nFirstPrimitive = primitives;
	m_Segments.AddToTail(segment);
}

// --- Container -------------------------------------------------------------------------------------------------

void CVertexListSceneObject::UpdateTransform(const matrix3x4_t& transform)
{
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->SetTransform(this, transform);
	else
		m_Transform = transform;
	// The cached box is in transformed space, so a move makes it stale although no vertex changes.
	m_bBoundsDirty = 1;
}

void CVertexListSceneObject::Release()
{
	// Vertices and segments are given up before the object is deleted, whichever of the two ways
	// that happens. The list must not be used after this call.
	vertexlistspares::GiveVertexBuffer(m_VertexBytes);
	m_Segments.Purge();
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->DeleteSceneObject(this);
	else
		CVertexListSceneObjectDescriptor::Get().DeleteObject(this);
}

// --- Bounds ----------------------------------------------------------------------------------------------------

bool CVertexListSceneObject::ComputeBounds(Vector& mins, Vector& maxs)
{
	const int count = GetVertexCount();
	// Without vertices or positions there is no box: the result is false with both corners at the
	// origin, and callers must not take that for a real extent.
	if (count == 0 || m_nPositionOffset < 0)
	{
		m_vBoundsMin = m_vBoundsMax = Vector(0.0f, 0.0f, 0.0f);
		mins = m_vBoundsMin;
		maxs = m_vBoundsMax;
		return false;
	}
	if (m_bBoundsDirty)
	{
		const uint8* bytes = m_VertexBytes.Base();
		// The box starts from the first vertex rather than from zero, which would wrongly pull the
		// origin into it.
		Vector lo = Matrix3x4TransformPoint(m_Transform, ReadVector(bytes + m_nPositionOffset));
		Vector hi = lo;
		for (int i = 1; i < count; ++i)
		{
			const Vector p = Matrix3x4TransformPoint(m_Transform, ReadVector(bytes + std::size_t(i) * m_nVertexStride + m_nPositionOffset));
			lo = Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
			hi = Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
		}
		// If all vertices coincide, the box would have no size, so it grows by 0.1 each way: a
		// point at x = 1 spans 0.9 to 1.1. A box that is flat on just one axis is left as it is.
		if (lo == hi)
		{
			lo = lo - Vector(0.1f, 0.1f, 0.1f);
			hi = hi + Vector(0.1f, 0.1f, 0.1f);
		}
		m_vBoundsMin = lo;
		m_vBoundsMax = hi;
		m_bBoundsDirty = 0;
	}
	mins = m_vBoundsMin;
	maxs = m_vBoundsMax;
	return true;
}

void CVertexListSceneObject::UpdateBounds()
{
	m_bBoundsDirty = 1;
	// A proxy sends no bounds to the scene system. Its box stays dirty, and HitTest computes it
	// when it needs one.
	if (m_bSelectionProxy)
		return;
	Vector mins, maxs;
	// The result is ignored, so an empty list passes on the zero box at the origin.
	ComputeBounds(mins, maxs);
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->SetBounds(this, mins, maxs);
}

// --- Hit test --------------------------------------------------------------------------------------------------

void CVertexListSceneObject::HitTest(CHitTestContext* context, bool cullBackFaces)
{
	// Without a pick tag there is no owner to report, so an untagged list cannot be hit.
	if (!context || m_Segments.Count() == 0 || context->GetRayCount() == 0)
		return;
	// Only triangle lists have three vertices a primitive: reading a point or line list as triangles would run past
	// its vertices.
	if (m_nPrimitiveType != RENDER_PRIM_TRIANGLES || m_nPositionOffset < 0)
		return;
	Vector mins, maxs;
	if (!ComputeBounds(mins, maxs))
		return;
	// Only the first ray of the context is tested.
	const SweptRay& ray = context->GetRay(0);
	RayBoxTrace trace;
	// The box is widened by one unit on each side, so this early exit does not drop rays that just
	// graze the triangles.
	if (!ClipRayToBox(ray, mins - Vector(1.0f, 1.0f, 1.0f), maxs + Vector(1.0f, 1.0f, 1.0f), 0.0f, trace))
		return;

	const uint32 flags = context->GetFlags();
	const bool cull = cullBackFaces && !(flags & HITTEST_NO_BACKFACE_CULLING);
	// Winding matters only while back faces are culled, so the reversed flag has no effect
	// otherwise.
	const bool reversed = cull && (flags & HITTEST_REVERSED_WINDING);
	const int primitives = GetPrimitiveCount();
	const uint8* bytes = m_VertexBytes.Base();
	auto position = [&](int vertex) {
		// Vertices are stored untransformed, so each is carried into the space of the ray as it is
		// read.
		return Matrix3x4TransformPoint(m_Transform, ReadVector(bytes + std::size_t(vertex) * m_nVertexStride + m_nPositionOffset));
	};
	for (int s = 0; s < m_Segments.Count(); ++s)
	{
		const PickSegment_t& segment = m_Segments[s];
		// A segment tagged with a null owner makes its primitives unpickable. Primitives appended
		// before the first tag are in no segment and are not tested either.
		if (!segment.m_pOwner)
			continue;
		// The last segment runs to the end of the list.
		const int end = s + 1 < m_Segments.Count() ? std::min(m_Segments[s + 1].m_nFirstPrimitive, primitives) : primitives;
		for (int p = segment.m_nFirstPrimitive; p < end; ++p)
		{
			const Vector v0 = position(3 * p);
			const Vector v1 = position(3 * p + 1);
			const Vector v2 = position(3 * p + 2);
			// Swapping the first and last vertex turns the triangle round, so the same culling
			// test then keeps the opposite side.
			const float distance =
				reversed ? IntersectRayWithTriangle(ray, v2, v1, v0, true) : IntersectRayWithTriangle(ray, v0, v1, v2, cull);
			// A negative distance means a miss.
			if (distance < 0.0f)
				continue;
			Vector e0 = v1 - v0;
			Vector e1 = v2 - v1;
			NormalizeVectorInPlace(e0);
			NormalizeVectorInPlace(e1);
			// The cross product of the two edges is perpendicular to the triangle. It follows the
			// stored order v0, v1, v2, also when the test above used the reversed one.
			const Vector direction(e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x);
			// The distance is a fraction of m_Delta, not a length: 0.25 on a ray 100 units long is
			// a hit 25 units from its start.
			const Vector hit = ray.m_Start + ray.m_Delta * distance;
			context->AddHit(distance, segment.m_pOwner, segment.m_nValue, hit, direction,
				segment.m_pOwner->GetHitTestPart(), segment.m_pData, 0);
		}
	}
}

// --- Descriptor ------------------------------------------------------------------------------------------------

CVertexListSceneObjectDescriptor& CVertexListSceneObjectDescriptor::Get()
{
	// One descriptor serves all vertex lists; it is built on the first call.
	static CVertexListSceneObjectDescriptor s_Descriptor;
	return s_Descriptor;
}

CSceneObject* CVertexListSceneObjectDescriptor::CreateObject()
{
	auto* object = new CVertexListSceneObject;
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->SetupSceneObject(object);
	return object;
}

void CVertexListSceneObjectDescriptor::DeleteObject(CSceneObject* object)
{
	// The delete goes through the list's own type, so its destructor runs and the memory returns
	// through its operator delete.
	delete AsVertexList(object);
}

void CVertexListSceneObjectDescriptor::UpdateBounds(CSceneObject* object)
{
	object->UpdateBounds();
}

void CVertexListSceneObjectDescriptor::CollectMaterials(CSceneObject* object, CUtlVector<ResourceHandle_t>& materials,
	CUtlVector<uint16>& indices)
{
	const ResourceHandle_t material = AsVertexList(object)->m_hMaterial;
	// A list without a material adds to neither array.
	if (!material)
		return;
	materials.AddToTail(material);
	indices.InsertBefore(0, uint16(0));
}

uint16 ComputeVertexListSortValue(const SceneViewData_t& view)
{
	// A negative size factor skips the calculation and gets a fixed value.
	if (view.m_flSizeFactor < 0.0f)
		return 1000;
	const float value = view.m_flRenderTargetSize * (view.m_flSizeFactor * view.m_flScaleFactor);
	if (!(value < 65535.0f))
		return value > 0.0f ? 65535 : 0; // also NaN, which would convert without a defined result
	// The fraction is dropped and negative values become 0. A target size of 1080 with factors 0.5
	// and 2 gives 1080, while 1920 with 50 and 1 gives 96000, which the check above has already
	// limited to 65535.
	return value > 0.0f ? uint16(value) : 0;
}

void CVertexListSceneObjectDescriptor::GenerateDrawRecord(CSceneObject* object, const SceneViewData_t& view,
	CUtlVector<SceneObjectDrawRecord_t>& drawList)
{
	SceneObjectDrawRecord_t& record = drawList[drawList.AddToTail()];
	record.m_nZero0[0] = record.m_nZero0[1] = 0;
	record.m_pObject = object;
	record.m_nZero32[0] = record.m_nZero32[1] = 0;
	record.m_pWorldData = object->m_pWorld;
	record.m_nZero56 = 0;
	// The record points at the transform inside the object, so the object has to outlive the
	// record.
	record.m_pTransform = &object->m_Transform;
	record.m_nMinusOne = -1;
	record.m_flOne = 1.0f;
	record.m_nViewValue = view.m_nViewValue;
	record.m_nSortValue = ComputeVertexListSortValue(view);
	ISceneSystem* sceneSystem = GetSceneSystem();
	record.m_nDrawByte = sceneSystem ? sceneSystem->GetObjectDrawByte(object) : 0;
	record.m_nOne = 1;
	record.m_nFlagsA = (object->m_nFlags2 & (uint64(1) << 32)) ? 2 : 0;
	// Three separate bits are packed into the low bits of one value. Bit 36 of m_nFlags with bit
	// 21 of m_nFlags2 gives 1 + 4 = 5.
	record.m_nFlagsB = uint16(((object->m_nFlags >> 36) & 1) + ((object->m_nFlags2 & (uint64(1) << 27)) ? 2 : 0) +
		((object->m_nFlags2 & (uint64(1) << 21)) ? 4 : 0));
}

void CVertexListSceneObjectDescriptor::RenderObjects(IRenderContext* context, const SceneObjectDrawRecord_t* records,
	int count, const SceneViewData_t& view)
{
	if (!context || !records || count <= 0)
		return;
	std::vector<CVertexListSceneObject*> lists;
	lists.reserve(std::size_t(count));
	// Records without an object are dropped here, so the batching below needs no null checks.
	for (int i = 0; i < count; ++i)
		if (records[i].m_pObject)
			lists.push_back(AsVertexList(records[i].m_pObject));
	// Sorting brings lists that can share a draw next to each other, since the walk below merges
	// only neighbours. The sort is stable, so lists equal in all keys keep their record order.
	std::stable_sort(lists.begin(), lists.end(), [](const CVertexListSceneObject* a, const CVertexListSceneObject* b) {
		if (a->m_hInputLayout != b->m_hInputLayout)
			return a->m_hInputLayout < b->m_hInputLayout;
		if (a->m_hMaterial != b->m_hMaterial)
			return reinterpret_cast<uintptr_t>(a->m_hMaterial) < reinterpret_cast<uintptr_t>(b->m_hMaterial);
		if (a->m_pSharedParams != b->m_pSharedParams)
			return reinterpret_cast<uintptr_t>(a->m_pSharedParams) < reinterpret_cast<uintptr_t>(b->m_pSharedParams);
		if (a->m_nPrimitiveType != b->m_nPrimitiveType)
			return a->m_nPrimitiveType < b->m_nPrimitiveType;
		if (a->m_flLineThickness != b->m_flLineThickness)
			return a->m_flLineThickness < b->m_flLineThickness;
		return a->m_bSelectionProxy < b->m_bSelectionProxy;
	});
	// Everything that setup and draw take from the head must match here, because one call draws
	// the whole batch with the head's state.
	auto mergeable = [](const CVertexListSceneObject* head, const CVertexListSceneObject* other) {
		return other->m_hMaterial == head->m_hMaterial && other->m_nLayerIndex == head->m_nLayerIndex &&
			other->m_pSharedParams == head->m_pSharedParams && other->m_hInputLayout == head->m_hInputLayout &&
			other->m_nPrimitiveType == head->m_nPrimitiveType && other->m_flLineThickness == head->m_flLineThickness;
	};

	ISceneSystem* sceneSystem = GetSceneSystem();
	IToolMaterialSystem* materialSystem = GetMaterialSystem();
	struct Piece_t
	{
		// A piece is a run of primitives from one list, with start and length in primitives. A
		// large list can be spread over several batches.
		CVertexListSceneObject* m_pList;
		int m_nFirstPrimitive;
		int m_nPrimitives;
	};
	std::vector<Piece_t> pieces;
	std::size_t next = 0;
	// With a budget of 100 and mergeable lists of 60 and 70 primitives, the first batch takes 60
	// and 40 and leaves nextFirst at 40. The second batch starts there and takes the remaining 30.
	int nextFirst = 0; // first primitive of lists[next] not yet drawn
	while (next < lists.size())
	{
		CVertexListSceneObject* head = lists[next];
		const int vertexBytes = head->m_nVertexStride * head->m_nVerticesPerPrimitive;
		// At least one primitive a batch, also for vertices wider than a batch: the walk always moves on.
		const int budget = vertexBytes > 0 ? std::max(1, kMaxBatchBytes / vertexBytes) : 1;
		pieces.clear();
		int total = 0;
		std::size_t at = next;
		int first = nextFirst;
		while (at < lists.size() && total < budget)
		{
			CVertexListSceneObject* list = lists[at];
			if (at != next && !mergeable(head, list))
				break;
			const int available = list->GetPrimitiveCount() - first;
			// An empty list gives zero here: it adds no piece, and the walk passes over it.
			const int take = std::min(available, budget - total);
			if (take > 0)
			{
				pieces.push_back({list, first, take});
				total += take;
			}
			// The budget ran out inside this list, so the next batch starts with it again at the
			// first primitive not yet taken.
			if (take < available)
			{
				first += take;
				break;
			}
			++at;
			first = 0;
		}
		// The position moves on before anything can fail, so each continue below skips this batch
		// instead of repeating it forever.
		next = at;
		nextFirst = first;
		if (total == 0)
			continue; // lists without primitives: nothing to lock or draw

		const int vertexCount = total * head->m_nVerticesPerPrimitive;
		const int stride = head->m_nVertexStride;
		RenderBufferHandle_t buffer = RENDER_BUFFER_HANDLE_INVALID;
		auto* out = static_cast<uint8*>(context->LockDynamicVertexBuffer({vertexCount, stride}, "CVertexListSceneObject", &buffer));
		if (!out)
			continue;
		uint8* write = out;
		for (const Piece_t& piece : pieces)
		{
			const CVertexListSceneObject* list = piece.m_pList;
			const matrix3x4_t& m = list->m_Transform;
			matrix3x4_t inverse, normalMatrix;
			// Both matrices are built once a piece, as all its vertices share the transform. Under
			// a scale of 2 along x, positions double in x while normals are halved in x, which
			// keeps them perpendicular to the surface.
			InvertMatrix3x4General(m, inverse);
			// The inverse transpose carries normals.
			for (int r = 0; r < 3; ++r)
			{
				for (int c = 0; c < 3; ++c)
					normalMatrix[r][c] = inverse[c][r];
				normalMatrix[r][3] = 0.0f;
			}
			const int vpp = list->m_nVerticesPerPrimitive;
			const uint8* read = list->m_VertexBytes.Base() + std::size_t(piece.m_nFirstPrimitive) * vpp * list->m_nVertexStride;
			for (int v = 0; v < piece.m_nPrimitives * vpp; ++v, read += list->m_nVertexStride, write += stride)
			{
				// The whole vertex is copied first, so attributes without a transform, such as
				// colours, arrive unchanged. The transformed ones are then written over it.
				std::memcpy(write, read, std::size_t(std::min(stride, list->m_nVertexStride)));
				if (list->m_nPositionOffset >= 0)
					WriteVector(write + list->m_nPositionOffset, Matrix3x4TransformPoint(m, ReadVector(read + list->m_nPositionOffset)));
				if (list->m_nNormalOffset >= 0)
					WriteVector(write + list->m_nNormalOffset, Matrix3x4RotateVector(normalMatrix, ReadVector(read + list->m_nNormalOffset)));
				if (list->m_nTangentOffset >= 0)
					WriteVector(write + list->m_nTangentOffset, Matrix3x4TransformPoint(m, ReadVector(read + list->m_nTangentOffset)));
			}
		}
		// The buffer is unlocked before the material checks, so no early continue below leaves it
		// locked.
		context->UnlockDynamicVertexBuffer(buffer, uint64(write - out));

		const ResourceHandle_t material = head->m_hMaterial;
		// The batch is skipped while its material is absent, unreferenced or not loaded yet.
		if (!material || material->m_nRefCount.load() <= 0 || !materialSystem || !materialSystem->IsMaterialLoaded(material))
			continue;
		const IMaterialMode* mode = materialSystem->GetMaterialModeForLayer(material, view.m_nLayerToken);
		// Without a mode for the layer of this view, the material has nothing to draw here.
		if (!mode)
			continue;
		context->BindVertexBuffer(0, buffer, 0, stride);
		if (sceneSystem)
			sceneSystem->PrepareRenderContext(context, 1);
		// The head's parameters stand for the whole batch, and a region that the view does not
		// have is passed as null. The draw is issued only if the setup succeeds.
		if (materialSystem->SetupMaterialForDrawing(mode, &head->m_RenderParams, context, head->m_hInputLayout,
				view.m_bHasRegionA ? &view.m_RegionA : nullptr, view.m_bHasRegionB ? &view.m_RegionB : nullptr,
				MATERIAL_SETUP_ALL_PASSES, 0))
			context->Draw(head->m_nPrimitiveType, 0, vertexCount, 1);
	}
}
