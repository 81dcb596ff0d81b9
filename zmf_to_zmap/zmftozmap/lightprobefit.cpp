// Light probe volumes: each volume grows from its origin until it meets the world on each axis, then every pair
// whose footprints overlap is pulled apart by moving one face (or, when each origin lies in the other's box, both
// faces to the midpoint); for brix, one more volume covers the whole world.
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"
#include "lightprobefit.h"
#include "worldrays.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_format.h>
#include <quarn1importlib/importsettings.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// Search directions with their lengths: far sideways, shorter up and down.
struct ProbeSearch_t
{
	Vector m_vDirection;
	float m_flLength;
};
const ProbeSearch_t kProbeSearches[] = {{Vector(1, 0, 0), 1024.0f}, {Vector(-1, 0, 0), 1024.0f},
	{Vector(0, 1, 0), 1024.0f}, {Vector(0, -1, 0), 1024.0f}, {Vector(0, 0, 1), 256.0f}, {Vector(0, 0, -1), 256.0f}};

// A box as six faces.
enum ProbeFace_t
{
	PROBE_X0,
	PROBE_X1,
	PROBE_Y0,
	PROBE_Y1,
	PROBE_Z0,
	PROBE_Z1,
	PROBE_FACE_COUNT
};
struct ProbeBox_t
{
	float m_Face[PROBE_FACE_COUNT];
};

// The tests a pair's separation is chosen by.
enum ProbeTest_t : uint32
{
	PT_P_IN_Q = 1u << 0,
	PT_Q_IN_P = 1u << 1,
	PT_AREA_P_GREATER = 1u << 2,
	PT_AREA_P_SMALLER = 1u << 3,
	PT_TALL_P = 1u << 4,
	PT_TALL_Q = 1u << 5,
	PT_TALL_P_OR_Y_CLOSER = 1u << 6,
	PT_TALL_Q_OR_Y_CLOSER = 1u << 7,
	PT_PY_ABOVE_MID = 1u << 8,
	PT_QY_ABOVE_MID = 1u << 9,
	PT_PX_ABOVE_MID = 1u << 10,
	PT_QX_ABOVE_MID = 1u << 11,
	PT_QX_BEYOND_P = 1u << 12,  // qx > P.x1
	PT_QX_BEFORE_P = 1u << 13,  // qx < P.x0
	PT_PX_BEYOND_Q = 1u << 14,  // px > Q.x1
	PT_PX_BEFORE_Q = 1u << 15,  // px < Q.x0
	PT_Q_NOT_ABOVE_P = 1u << 16, // qy <= P.y1
	PT_P_NOT_ABOVE_Q = 1u << 17, // py <= Q.y1
	PT_QY_BELOW_P = 1u << 18,   // qy < P.y0
	PT_PY_BELOW_Q = 1u << 19,   // py < Q.y0
	PT_PY_BELOW_OWN = 1u << 20, // py < P.y0
	PT_QY_BELOW_OWN = 1u << 21, // qy < Q.y0
};

// One face change: box 0 is P and 1 is Q; the value comes from a face of the other box or from the midpoint of the
// origins on x or y.
enum ProbeSource_t
{
	PROBE_SRC_NONE,
	PROBE_SRC_FACE,
	PROBE_SRC_MID_X,
	PROBE_SRC_MID_Y,
};
struct ProbeAssign_t
{
	ProbeSource_t m_Source;
	int m_nBox;
	ProbeFace_t m_Face;
	int m_nFromBox;
	ProbeFace_t m_FromFace;
};
struct ProbeRule_t
{
	uint32 m_nRequire;
	uint32 m_nForbid;
	ProbeAssign_t m_Change[2];
};

constexpr ProbeAssign_t kNoChange = {PROBE_SRC_NONE, 0, PROBE_X0, 0, PROBE_X0};
constexpr ProbeAssign_t MidX(int box, ProbeFace_t face)
{
	return {PROBE_SRC_MID_X, box, face, 0, PROBE_X0};
}
constexpr ProbeAssign_t MidY(int box, ProbeFace_t face)
{
	return {PROBE_SRC_MID_Y, box, face, 0, PROBE_X0};
}
constexpr ProbeAssign_t Face(int box, ProbeFace_t face, int fromBox, ProbeFace_t fromFace)
{
	return {PROBE_SRC_FACE, box, face, fromBox, fromFace};
}
constexpr int P = 0, Q = 1;
constexpr uint32 BOTH = PT_P_IN_Q | PT_Q_IN_P;

// The first row whose required tests hold and whose forbidden tests fail applies.
const ProbeRule_t kProbeSeparation[] = {
	// Each origin inside the other's box: split at the midpoint, the larger footprint choosing the axis.
	{BOTH | PT_AREA_P_GREATER | PT_TALL_P_OR_Y_CLOSER | PT_PY_ABOVE_MID, 0, {MidY(P, PROBE_Y0), MidY(Q, PROBE_Y1)}},
	{BOTH | PT_AREA_P_GREATER | PT_TALL_P_OR_Y_CLOSER, 0, {MidY(P, PROBE_Y1), MidY(Q, PROBE_Y0)}},
	{BOTH | PT_AREA_P_GREATER | PT_PX_ABOVE_MID, 0, {MidX(P, PROBE_X0), MidX(Q, PROBE_X1)}},
	{BOTH | PT_AREA_P_GREATER, 0, {MidX(P, PROBE_X1), MidX(Q, PROBE_X0)}},
	{BOTH | PT_TALL_Q_OR_Y_CLOSER | PT_QY_ABOVE_MID, 0, {MidY(Q, PROBE_Y0), MidY(P, PROBE_Y1)}},
	{BOTH | PT_TALL_Q_OR_Y_CLOSER, 0, {MidY(Q, PROBE_Y1), MidY(P, PROBE_Y0)}},
	{BOTH | PT_QX_ABOVE_MID, 0, {MidX(Q, PROBE_X0), MidX(P, PROBE_X1)}},
	{BOTH, 0, {MidX(Q, PROBE_X1), MidX(P, PROBE_X0)}},
	// p inside Q only.
	{PT_P_IN_Q | PT_QX_BEYOND_P, 0, {Face(Q, PROBE_X0, P, PROBE_X1), kNoChange}},
	{PT_P_IN_Q | PT_QX_BEFORE_P, 0, {Face(Q, PROBE_X1, P, PROBE_X0), kNoChange}},
	{PT_P_IN_Q, PT_Q_NOT_ABOVE_P, {Face(Q, PROBE_Y0, P, PROBE_Y1), kNoChange}},
	{PT_P_IN_Q | PT_QY_BELOW_P, 0, {Face(Q, PROBE_Y1, P, PROBE_Y0), kNoChange}},
	{PT_P_IN_Q, 0, {kNoChange, kNoChange}},
	// q inside P only.
	{PT_Q_IN_P | PT_PX_BEYOND_Q, 0, {Face(P, PROBE_X0, Q, PROBE_X1), kNoChange}},
	{PT_Q_IN_P | PT_PX_BEFORE_Q, 0, {Face(P, PROBE_X1, Q, PROBE_X0), kNoChange}},
	{PT_Q_IN_P, PT_P_NOT_ABOVE_Q, {Face(P, PROBE_Y0, Q, PROBE_Y1), kNoChange}},
	{PT_Q_IN_P | PT_PY_BELOW_Q, 0, {Face(P, PROBE_Y1, Q, PROBE_Y0), kNoChange}},
	{PT_Q_IN_P, 0, {kNoChange, kNoChange}},
	// Neither origin inside, P has the smaller footprint: P gives way.
	{PT_AREA_P_SMALLER | PT_PX_BEYOND_Q | PT_P_NOT_ABOVE_Q | PT_PY_BELOW_OWN | PT_TALL_P, 0,
		{Face(P, PROBE_Y1, Q, PROBE_Y0), kNoChange}},
	{PT_AREA_P_SMALLER | PT_PX_BEYOND_Q | PT_P_NOT_ABOVE_Q, 0, {Face(P, PROBE_X0, Q, PROBE_X1), kNoChange}},
	{PT_AREA_P_SMALLER | PT_PX_BEYOND_Q | PT_TALL_P, 0, {Face(P, PROBE_Y0, Q, PROBE_Y1), kNoChange}},
	{PT_AREA_P_SMALLER | PT_PX_BEYOND_Q, 0, {Face(P, PROBE_X0, Q, PROBE_X1), kNoChange}},
	{PT_AREA_P_SMALLER | PT_P_NOT_ABOVE_Q, PT_PX_BEFORE_Q, {Face(P, PROBE_Y1, Q, PROBE_Y0), kNoChange}},
	{PT_AREA_P_SMALLER, PT_PX_BEFORE_Q, {Face(P, PROBE_Y0, Q, PROBE_Y1), kNoChange}},
	{PT_AREA_P_SMALLER | PT_P_NOT_ABOVE_Q | PT_PY_BELOW_OWN | PT_TALL_P, 0,
		{Face(P, PROBE_Y1, Q, PROBE_Y0), kNoChange}},
	{PT_AREA_P_SMALLER | PT_P_NOT_ABOVE_Q, 0, {Face(P, PROBE_X1, Q, PROBE_X0), kNoChange}},
	{PT_AREA_P_SMALLER | PT_TALL_P, 0, {Face(P, PROBE_Y0, Q, PROBE_Y1), kNoChange}},
	{PT_AREA_P_SMALLER, 0, {Face(P, PROBE_X1, Q, PROBE_X0), kNoChange}},
	// Neither origin inside, Q not the larger: Q gives way.
	{PT_QX_BEYOND_P | PT_Q_NOT_ABOVE_P, PT_QY_BELOW_OWN, {Face(Q, PROBE_X0, P, PROBE_X1), kNoChange}},
	{PT_QX_BEYOND_P | PT_Q_NOT_ABOVE_P | PT_TALL_Q, 0, {Face(Q, PROBE_Y1, P, PROBE_Y0), kNoChange}},
	{PT_QX_BEYOND_P | PT_Q_NOT_ABOVE_P, 0, {Face(Q, PROBE_X0, P, PROBE_X1), kNoChange}},
	{PT_QX_BEYOND_P | PT_TALL_Q, 0, {Face(Q, PROBE_Y0, P, PROBE_Y1), kNoChange}},
	{PT_QX_BEYOND_P, 0, {Face(Q, PROBE_X0, P, PROBE_X1), kNoChange}},
	{PT_Q_NOT_ABOVE_P, PT_QX_BEFORE_P, {Face(Q, PROBE_Y1, P, PROBE_Y0), kNoChange}},
	{0, PT_QX_BEFORE_P, {Face(Q, PROBE_Y0, P, PROBE_Y1), kNoChange}},
	{PT_Q_NOT_ABOVE_P, PT_QY_BELOW_OWN, {Face(Q, PROBE_X1, P, PROBE_X0), kNoChange}},
	{PT_Q_NOT_ABOVE_P | PT_TALL_Q, 0, {Face(Q, PROBE_Y1, P, PROBE_Y0), kNoChange}},
	{PT_Q_NOT_ABOVE_P, 0, {Face(Q, PROBE_X1, P, PROBE_X0), kNoChange}},
	{PT_TALL_Q, 0, {Face(Q, PROBE_Y0, P, PROBE_Y1), kNoChange}},
	{0, 0, {Face(Q, PROBE_X1, P, PROBE_X0), kNoChange}},
};

bool StrictlyInside(const Vector& p, const ProbeBox_t& b)
{
	return p.x > b.m_Face[PROBE_X0] && p.x < b.m_Face[PROBE_X1] && p.y > b.m_Face[PROBE_Y0] &&
		   p.y < b.m_Face[PROBE_Y1] && p.z > b.m_Face[PROBE_Z0] && p.z < b.m_Face[PROBE_Z1];
}

ProbeBox_t ReadProbeBox(CMapGameDataNode* node)
{
	const Vector origin = node->GetOrigin();
	Vector mins, maxs;
	node->GetKeyValueVector(&mins, "box_mins", Vector(0.0f, 0.0f, 0.0f));
	node->GetKeyValueVector(&maxs, "box_maxs", Vector(0.0f, 0.0f, 0.0f));
	return ProbeBox_t{{origin.x + mins.x, origin.x + maxs.x, origin.y + mins.y, origin.y + maxs.y, origin.z + mins.z,
		origin.z + maxs.z}};
}

void WriteProbeIntVector(CMapGameDataNode* node, const char* key, const Vector& v)
{
	char text[96];
	Z_snprintf(text, sizeof(text), "%d %d %d", SaturateToInt32(v.x), SaturateToInt32(v.y), SaturateToInt32(v.z));
	node->SetKeyValue(key, text);
}

// The box relative to the node's origin, cut towards zero.
void WriteProbeBox(CMapGameDataNode* node, const ProbeBox_t& box)
{
	const Vector o = node->GetOrigin();
	WriteProbeIntVector(node, "box_mins",
		Vector(box.m_Face[PROBE_X0] - o.x, box.m_Face[PROBE_Y0] - o.y, box.m_Face[PROBE_Z0] - o.z));
	WriteProbeIntVector(node, "box_maxs",
		Vector(box.m_Face[PROBE_X1] - o.x, box.m_Face[PROBE_Y1] - o.y, box.m_Face[PROBE_Z1] - o.z));
}

// Only footprints count: volumes at different heights are still separated.
bool FootprintsOverlap(const ProbeBox_t& a, const ProbeBox_t& b)
{
	return a.m_Face[PROBE_X1] >= b.m_Face[PROBE_X0] && a.m_Face[PROBE_Y1] >= b.m_Face[PROBE_Y0] &&
		a.m_Face[PROBE_X0] <= b.m_Face[PROBE_X1] && a.m_Face[PROBE_Y0] <= b.m_Face[PROBE_Y1];
}

// Which later volumes a volume's footprint can meet. A separation only ever moves a face inwards (to a face or an
// origin the box already spans), so boxes whose first footprints lie apart never meet; the index keeps those first
// footprints, widened by a little for the rounding of writing a box as whole numbers and reading it back, and sorted
// by their lower x. Should a box ever leave its widened footprint, the index stops holding and the caller visits every
// later pair instead.
class CProbeFootprintIndex
{
public:
	explicit CProbeFootprintIndex(const std::vector<ProbeBox_t>& boxes) : m_Bounds(boxes.size()), m_Kind(boxes.size())
	{
		for (size_t i = 0; i < boxes.size(); ++i)
		{
			ProbeBox_t& bound = m_Bounds[i];
			bool noNumber = false, unbounded = false;
			for (int f = PROBE_X0; f <= PROBE_Y1; ++f)
			{
				const float face = boxes[i].m_Face[f];
				noNumber = noNumber || std::isnan(face);
				unbounded = unbounded || !std::isfinite(face);
				const float slack = 1.0f + std::fabs(face) * (8.0f * FLT_EPSILON);
				bound.m_Face[f] = (f == PROBE_X0 || f == PROBE_Y0) ? face - slack : face + slack;
			}
			const float width = bound.m_Face[PROBE_X1] - bound.m_Face[PROBE_X0];
			// A face that is no number fails every overlap test; a box without bounds, or far wider than any search
			// makes it, is simply a candidate of every other box.
			if (noNumber)
				m_Kind[i] = KIND_NEVER;
			else if (unbounded || !(width <= kMaxIndexedWidth))
			{
				m_Kind[i] = KIND_ALWAYS;
				m_Always.push_back(int(i));
			}
			else
			{
				m_Kind[i] = KIND_SORTED;
				m_ByLowX.push_back(int(i));
				m_flMaxWidth = std::max(m_flMaxWidth, width);
			}
		}
		std::sort(m_ByLowX.begin(), m_ByLowX.end(),
			[this](int a, int b) { return m_Bounds[size_t(a)].m_Face[PROBE_X0] < m_Bounds[size_t(b)].m_Face[PROBE_X0]; });
	}

	bool Holds() const { return m_bHolds; }

	// The volumes after i whose footprints may meet i's, in list order.
	void CollectLaterOverlaps(int i, std::vector<int>& out) const
	{
		out.clear();
		const ProbeBox_t& box = m_Bounds[size_t(i)];
		switch (m_Kind[size_t(i)])
		{
		case KIND_NEVER: return;
		case KIND_ALWAYS:
			for (int j = i + 1; j < int(m_Kind.size()); ++j)
			{
				if (m_Kind[size_t(j)] != KIND_NEVER)
					out.push_back(j);
			}
			return;
		case KIND_SORTED: break;
		}
		const auto lowX = [this](int k) { return m_Bounds[size_t(k)].m_Face[PROBE_X0]; };
		const auto first = std::lower_bound(m_ByLowX.begin(), m_ByLowX.end(), box.m_Face[PROBE_X0] - m_flMaxWidth,
			[&](int k, float v) { return lowX(k) < v; });
		for (auto it = first; it != m_ByLowX.end() && lowX(*it) <= box.m_Face[PROBE_X1]; ++it)
		{
			if (*it > i && FootprintsOverlap(box, m_Bounds[size_t(*it)]))
				out.push_back(*it);
		}
		for (int j : m_Always)
		{
			if (j > i)
				out.push_back(j);
		}
		std::sort(out.begin(), out.end());
	}

	// A box was written: it must still lie in its widened first footprint for the index to hold.
	void NoteChanged(int i, const ProbeBox_t& box)
	{
		if (m_Kind[size_t(i)] != KIND_SORTED)
			return;
		const ProbeBox_t& bound = m_Bounds[size_t(i)];
		const bool inside = box.m_Face[PROBE_X0] >= bound.m_Face[PROBE_X0] &&
			box.m_Face[PROBE_X1] <= bound.m_Face[PROBE_X1] && box.m_Face[PROBE_Y0] >= bound.m_Face[PROBE_Y0] &&
			box.m_Face[PROBE_Y1] <= bound.m_Face[PROBE_Y1];
		m_bHolds = m_bHolds && inside;
	}

private:
	enum Kind_t : uint8
	{
		KIND_SORTED,
		KIND_ALWAYS,
		KIND_NEVER,
	};
	// Twice the longest search and then some: a fitted box is never wider.
	static constexpr float kMaxIndexedWidth = 65536.0f;

	std::vector<ProbeBox_t> m_Bounds;
	std::vector<Kind_t> m_Kind;
	std::vector<int> m_ByLowX;
	std::vector<int> m_Always;
	float m_flMaxWidth = 0.0f;
	bool m_bHolds = true;
};

uint32 EvaluateProbeTests(const Vector& p, const ProbeBox_t& a, const Vector& q, const ProbeBox_t& b)
{
	const float* P_ = a.m_Face;
	const float* Q_ = b.m_Face;
	const float areaP = (P_[PROBE_X1] - P_[PROBE_X0]) * (P_[PROBE_Y1] - P_[PROBE_Y0]);
	const float areaQ = (Q_[PROBE_X1] - Q_[PROBE_X0]) * (Q_[PROBE_Y1] - Q_[PROBE_Y0]);
	const bool tallP = (P_[PROBE_Y1] - P_[PROBE_Y0]) >= (P_[PROBE_X1] - P_[PROBE_X0]);
	const bool tallQ = (Q_[PROBE_Y1] - Q_[PROBE_Y0]) >= (Q_[PROBE_X1] - Q_[PROBE_X0]);
	const bool yCloser = std::fabs(p.x - q.x) <= std::fabs(p.y - q.y);
	const float midX = (p.x + q.x) * 0.5f, midY = (p.y + q.y) * 0.5f;
	const struct
	{
		bool m_bHolds;
		uint32 m_nTest;
	} tests[] = {
		{StrictlyInside(p, b), PT_P_IN_Q},
		{StrictlyInside(q, a), PT_Q_IN_P},
		{areaP > areaQ, PT_AREA_P_GREATER},
		{areaP < areaQ, PT_AREA_P_SMALLER},
		{tallP, PT_TALL_P},
		{tallQ, PT_TALL_Q},
		{tallP || yCloser, PT_TALL_P_OR_Y_CLOSER},
		{tallQ || yCloser, PT_TALL_Q_OR_Y_CLOSER},
		{p.y > midY, PT_PY_ABOVE_MID},
		{q.y > midY, PT_QY_ABOVE_MID},
		{p.x > midX, PT_PX_ABOVE_MID},
		{q.x > midX, PT_QX_ABOVE_MID},
		{q.x > P_[PROBE_X1], PT_QX_BEYOND_P},
		{q.x < P_[PROBE_X0], PT_QX_BEFORE_P},
		{p.x > Q_[PROBE_X1], PT_PX_BEYOND_Q},
		{p.x < Q_[PROBE_X0], PT_PX_BEFORE_Q},
		{q.y <= P_[PROBE_Y1], PT_Q_NOT_ABOVE_P},
		{p.y <= Q_[PROBE_Y1], PT_P_NOT_ABOVE_Q},
		{q.y < P_[PROBE_Y0], PT_QY_BELOW_P},
		{p.y < Q_[PROBE_Y0], PT_PY_BELOW_Q},
		{p.y < P_[PROBE_Y0], PT_PY_BELOW_OWN},
		{q.y < Q_[PROBE_Y0], PT_QY_BELOW_OWN},
	};
	uint32 bits = 0;
	for (const auto& test : tests)
		bits |= test.m_bHolds ? test.m_nTest : 0u;
	return bits;
}
} // namespace

bool SeparateLightProbeBoxes(const Vector& p, float* boxP, const Vector& q, float* boxQ)
{
	ProbeBox_t boxes[2];
	for (int f = 0; f < PROBE_FACE_COUNT; ++f)
	{
		boxes[P].m_Face[f] = boxP[f];
		boxes[Q].m_Face[f] = boxQ[f];
	}
	const uint32 tests = EvaluateProbeTests(p, boxes[P], q, boxes[Q]);
	const float midX = (p.x + q.x) * 0.5f, midY = (p.y + q.y) * 0.5f;
	for (const ProbeRule_t& rule : kProbeSeparation)
	{
		if ((tests & rule.m_nRequire) != rule.m_nRequire || (tests & rule.m_nForbid) != 0)
			continue;
		// Faces are read from the boxes as they were before the rule.
		const ProbeBox_t before[2] = {boxes[P], boxes[Q]};
		for (const ProbeAssign_t& change : rule.m_Change)
		{
			float value = 0.0f;
			switch (change.m_Source)
			{
			case PROBE_SRC_NONE: continue;
			case PROBE_SRC_FACE: value = before[change.m_nFromBox].m_Face[change.m_FromFace]; break;
			case PROBE_SRC_MID_X: value = midX; break;
			case PROBE_SRC_MID_Y: value = midY; break;
			}
			boxes[change.m_nBox].m_Face[change.m_Face] = value;
		}
		break;
	}
	if (!StrictlyInside(p, boxes[P]) || !StrictlyInside(q, boxes[Q]))
		return false;
	for (int f = 0; f < PROBE_FACE_COUNT; ++f)
	{
		boxP[f] = boxes[P].m_Face[f];
		boxQ[f] = boxes[Q].m_Face[f];
	}
	return true;
}

void CZMFtoZMAP::FitLightProbeVolumes()
{
	CUtlVector<CMapGameDataNode*> volumes;
	for (CMapNode* node : m_LightProbeVolumes)
	{
		if (CMapGameDataNode* volume = dynamic_cast<CMapGameDataNode*>(node))
			volumes.AddToTail(volume);
	}

	// The post-processing volume's tools cube is no surface.
	const CZmfWorldSurfaces surfaces(m_pDoc, m_pPostProcessVolume);
	for (CMapGameDataNode* volume : volumes)
	{
		const Vector o = volume->GetOrigin();
		Vector extents[6];
		for (int d = 0; d < 6; ++d)
		{
			extents[d] = kProbeSearches[d].m_vDirection * kProbeSearches[d].m_flLength;
			ZmfWorldHit_t hit;
			if (surfaces.Trace(o, extents[d], true, hit))
				extents[d] = hit.m_vPoint - o;
		}
		WriteProbeIntVector(volume, "box_mins", Vector(extents[1].x, extents[3].y, extents[5].z));
		WriteProbeIntVector(volume, "box_maxs", Vector(extents[0].x, extents[2].y, extents[4].z));
	}

	// Every pair in list order, each reading the boxes as the pairs before it left them. The boxes are kept here as
	// their keys give them (re-read after every write), and only pairs whose footprints can overlap are visited.
	const int count = volumes.Count();
	std::vector<ProbeBox_t> boxes(static_cast<size_t>(count));
	std::vector<Vector> origins(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
	{
		boxes[size_t(i)] = ReadProbeBox(volumes[i]);
		origins[size_t(i)] = volumes[i]->GetOrigin();
	}
	CProbeFootprintIndex index(boxes);
	std::vector<int> candidates;
	for (int i = 0; i < count; ++i)
	{
		const bool indexed = index.Holds();
		if (indexed)
			index.CollectLaterOverlaps(i, candidates);
		size_t next = 0;
		for (int j = i;;)
		{
			if (indexed && index.Holds())
			{
				if (next == candidates.size())
					break;
				j = candidates[next++];
			}
			else if (++j >= count)
				break;
			ProbeBox_t& a = boxes[size_t(i)];
			ProbeBox_t& b = boxes[size_t(j)];
			if (!FootprintsOverlap(a, b))
				continue;
			ProbeBox_t newA = a, newB = b;
			if (!SeparateLightProbeBoxes(origins[size_t(i)], newA.m_Face, origins[size_t(j)], newB.m_Face))
				continue;
			WriteProbeBox(volumes[i], newA);
			WriteProbeBox(volumes[j], newB);
			a = ReadProbeBox(volumes[i]);
			b = ReadProbeBox(volumes[j]);
			index.NoteChanged(i, a);
			index.NoteChanged(j, b);
		}
	}
	AddWorldLightProbeVolume();
}

void CZMFtoZMAP::AddWorldLightProbeVolume()
{
	CMapWorld* world = m_pDoc ? m_pDoc->GetWorld() : nullptr;
	if (!world || !IsImportModBrix())
		return;
	CUtlVector<CMapGameDataNode*> volumes;
	for (CMapNode* node : m_LightProbeVolumes)
	{
		if (CMapGameDataNode* volume = dynamic_cast<CMapGameDataNode*>(node))
			volumes.AddToTail(volume);
	}
	if (volumes.IsEmpty())
		return;

	world->UpdateBounds(0);
	Vector mins, maxs;
	world->GetWorldBoundsMinsMaxs(mins, maxs);
	CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	if (!entity)
		return;
	m_pDoc->AddObject(entity, world);
	entity->SetClassName("env_combined_light_probe_volume", false);

	const Vector centre = (mins + maxs) * 0.5f;
	CMapGameDataNode* nearest = volumes[0];
	float best = (nearest->GetOrigin() - centre).LengthSqr();
	for (CMapGameDataNode* volume : volumes)
	{
		const float distance = (volume->GetOrigin() - centre).LengthSqr();
		if (distance < best)
		{
			best = distance;
			nearest = volume;
		}
	}
	entity->SetOrigin(nearest->GetOrigin() + Vector(8.0f, 8.0f, 8.0f));
	// The world's own coordinates, not offsets from the new origin.
	WriteProbeIntVector(entity, "box_mins", mins);
	WriteProbeIntVector(entity, "box_maxs", maxs);
	entity->SetKeyValue("indoor_outdoor_level", "-2");
}
