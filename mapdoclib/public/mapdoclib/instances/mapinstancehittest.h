// Picking through instances: a query of rays with a flag word and the hit records it collects. A record keeps the
// chain of instances it was found through, so that a hit inside an instance's contents names both the content node
// and the instance path it is seen through.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CMapInstancePath;
class CMapNodeIdPath;
class IHitTestable;

// Query flags read or set by instances.
enum : uint32
{
	HITTEST_PASS_THROUGH_INSTANCES = 0x10,
	HITTEST_FIRST_BOX_HIT_ONLY = 0x20,
	HITTEST_SKIP_EMPTY_INSTANCES = 0x40,
	HITTEST_THROUGH_CLOSED_INSTANCE = 0x80,
	HITTEST_INCLUDE_HIDDEN_CONTENTS = 0x100,
};

struct MapHitRecord_t
{
	static constexpr int kMaxChain = 16;

	IHitTestable* m_pObject = nullptr;
	uint64 m_nSubId = 0;
	int32 m_nPart = 0;
	float m_flDistance = 0.0f;
	Vector m_vPosition{};
	// Unit length.
	Vector m_vDirection{};
	void* m_pExtra = nullptr;
	uint64 m_nExtraValue = 0;
	uint64 m_nReserved = 0;
	int32 m_nChainCount = 0;
	// Outermost first.
	IHitTestable* m_Chain[kMaxChain] = {};
};

// One pick ray: from start to start + delta.
struct MapHitRay_t
{
	Vector m_vStart{};
	Vector m_vDelta{};
};

class CHitTestContext
{
public:
	CHitTestContext() = default;
	CHitTestContext(const Vector& start, const Vector& delta, uint32 flags = 0);

	// A working copy of the query: its rays and flags, no hits.
	void CopyQueryFrom(const CHitTestContext& other);

	uint32 GetFlags() const { return m_nFlags; }
	void SetFlags(uint32 flags) { m_nFlags = flags; }
	bool HasFlag(uint32 flag) const { return (m_nFlags & flag) != 0; }
	const CUtlVector<MapHitRay_t>& GetRays() const { return m_Rays; }
	void AddRay(const Vector& start, const Vector& delta) { m_Rays.AddToTail(MapHitRay_t{start, delta}); }
	const CUtlVector<MapHitRecord_t>& GetHits() const { return m_Hits; }
	CUtlVector<MapHitRecord_t>& GetHits() { return m_Hits; }
	// The kind of view the pick comes from (0 a perspective view, other values the flat views).
	int32 GetViewKind() const { return m_nViewKind; }
	void SetViewKind(int32 kind) { m_nViewKind = kind; }
	// Drops the record at index (later records move down); nothing out of range.
	void RemoveHit(int index);
	// True when some ray of the query meets the box (a ray starting inside counts).
	bool AnyRayIntersectsBox(const Vector& mins, const Vector& maxs) const;

	// Appends a record (empty chain, the direction normalised); answers the direction's length before that.
	float AddHit(float distance, IHitTestable* object, uint64 subId, const Vector& position, const Vector& direction,
		int32 part, void* extra, uint64 extraValue);
	// Appends a copy of the record with the ancestor put first in its chain (16 entries at most).
	void AddHitWithAncestor(const MapHitRecord_t& record, IHitTestable* ancestor);
	// Carries the rays and the stored records (points and directions) through the matrix.
	void TransformQuery(const matrix3x4_t& m);
	// The instances of the record's chain, outermost first.
	static void BuildInstancePath(const MapHitRecord_t& record, CMapInstancePath* out);

private:
	CUtlVector<MapHitRay_t> m_Rays;
	uint32 m_nFlags = 0;
	int32 m_nViewKind = 0;
	CUtlVector<MapHitRecord_t> m_Hits;
};

// Hit-tests a node and its subtree: an instance carries the query into its contents; any other node answers with
// its pick test against its box. A node shown by instances is reached only through them (shownByInstance).
void HitTestNodeRecursive(CMapNode* node, CHitTestContext* results, CHitTestContext* query,
	const CMapNodeIdPath& idPath, bool shownByInstance);
