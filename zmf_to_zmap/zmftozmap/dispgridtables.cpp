// Displacement grid tables: the quadtree of square nodes over a (2^power + 1)^2 grid, its vertex dependencies,
// leaf fans and side alignment, computed once per power at start-up.
#include <zmftozmap/dispgridtables.h>

#include <cstring>

namespace
{
DispGridPos_t GridPos(int x, int y)
{
	DispGridPos_t p;
	p.x = int16(x);
	p.y = int16(y);
	return p;
}

int VertexIndex(const DispGridTables_t& t, DispGridPos_t p)
{
	return p.y * t.sideVertexCount + p.x;
}

// A link goes into the first free slot (x still -1), or over slot 0 when every slot is taken.
template <int N>
void AddLink(DispGridLink_t (&slots)[N], DispGridPos_t pos, int side)
{
	int slot = 0;
	for (int i = 0; i < N; ++i)
	{
		if (slots[i].m_Pos.x == -1)
		{
			slot = i;
			break;
		}
	}
	slots[slot].m_Pos = pos;
	slots[slot].m_nSide = int16(side);
}

// A coordinate beyond the grid, carried into the neighbouring grid.
int WrapIntoNeighbour(int w, int sideVertexCount)
{
	if (w < 0)
		return sideVertexCount - ((-w) % sideVertexCount) - 1;
	if (w >= sideVertexCount)
		return w % sideVertexCount;
	return w;
}

// Per edge k of a node: the direction of its midpoint, its first end and its second end (in half-sizes).
struct DispGridEdgeRow_t
{
	int m[2], p[2], q[2];
};
constexpr DispGridEdgeRow_t s_EdgeRows[4] = {
	{{1, 0}, {1, -1}, {1, 1}},   // right
	{{0, 1}, {1, 1}, {-1, 1}},   // top
	{{-1, 0}, {-1, 1}, {-1, -1}}, // left
	{{0, -1}, {-1, -1}, {1, -1}}, // bottom
};

// Per child j: the direction of its centre and the two axes that name its diagonal ends in the parent.
struct DispGridChildRow_t
{
	int d[2], u[2], v[2];
};
constexpr DispGridChildRow_t s_ChildRows[4] = {
	{{1, 1}, {1, 0}, {0, 1}},
	{{-1, 1}, {0, 1}, {-1, 0}},
	{{-1, -1}, {-1, 0}, {0, -1}},
	{{1, -1}, {0, -1}, {1, 0}},
};

// The ring walked around a leaf centre; consecutive pairs make its fan.
constexpr int s_FanRing[9][2] = {{1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

// The four relative orientations of a neighbouring grid as 2x2 matrices (a, b, e, d).
constexpr int s_Orientations[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};

void ClearTables(DispGridTables_t& t)
{
	std::memset(static_cast<void*>(&t), 0, sizeof(t));
	std::memset(static_cast<void*>(t.vertexInfo), 0xff, sizeof(t.vertexInfo));
}

struct DispGridTableSet_t
{
	DispGridTables_t m_Tables[DISP_GRID_MAX_POWER - DISP_GRID_MIN_POWER + 1];
	DispGridTableSet_t()
	{
		for (int power = DISP_GRID_MIN_POWER; power <= DISP_GRID_MAX_POWER; ++power)
			BuildDispGridTables(m_Tables[power - DISP_GRID_MIN_POWER], power);
	}
};

const DispGridTableSet_t& StartupTables()
{
	static const DispGridTableSet_t* s_pTables = new DispGridTableSet_t;
	return *s_pTables;
}

// Built before main runs, like the other start-up registrations of the converter.
[[maybe_unused]] const DispGridTableSet_t& s_StartupTables = StartupTables();
} // namespace

void BuildDispGridNode(DispGridTables_t& t, DispGridPos_t c, DispGridPos_t a, DispGridPos_t b,
	DispGridPos_t segmentEnd1, DispGridPos_t segmentEnd2, DispGridPos_t parentCentre, int depth)
{
	const int n = t.cellsPerSide;
	const int ci = VertexIndex(t, c);
	DispGridVertexInfo_t& centre = t.vertexInfo[ci];
	centre.m_nLevel = int16(depth + 1);
	centre.m_ParentCentre = parentCentre;
	t.segmentEnds[ci][0] = uint16(VertexIndex(t, segmentEnd1));
	t.segmentEnds[ci][1] = uint16(VertexIndex(t, segmentEnd2));

	AddLink(centre.m_Parents, a, -1);
	AddLink(t.vertexInfo[VertexIndex(t, a)].m_Dependents, c, -1);
	AddLink(centre.m_Parents, b, -1);
	AddLink(t.vertexInfo[VertexIndex(t, b)].m_Dependents, c, -1);

	const int h = 1 << (t.power - depth - 1);
	for (int k = 0; k < 4; ++k)
	{
		const DispGridEdgeRow_t& row = s_EdgeRows[k];
		const DispGridPos_t m = GridPos(c.x + h * row.m[0], c.y + h * row.m[1]);
		const DispGridPos_t p = GridPos(c.x + h * row.p[0], c.y + h * row.p[1]);
		const DispGridPos_t q = GridPos(c.x + h * row.q[0], c.y + h * row.q[1]);
		t.nodeEdgeMidpoints[ci][k] = m;
		t.nodeEdgeStarts[ci][k] = p;
		const int mi = VertexIndex(t, m);
		t.segmentEnds[mi][0] = uint16(VertexIndex(t, p));
		t.segmentEnds[mi][1] = uint16(VertexIndex(t, q));
		AddLink(t.vertexInfo[mi].m_Parents, c, -1);
		AddLink(centre.m_Dependents, m, -1);

		int side = -1;
		if (m.x == 0)
			side = 0;
		else if (m.y == n)
			side = 1;
		else if (m.x == n)
			side = 2;
		else if (m.y == 0)
			side = 3;
		if (side >= 0)
		{
			// The mirrored centre lies in the neighbouring grid across that side.
			DispGridLink_t& link = t.vertexInfo[mi].m_Parents[1];
			link.m_Pos = GridPos(WrapIntoNeighbour(2 * m.x - c.x, t.sideVertexCount),
				WrapIntoNeighbour(2 * m.y - c.y, t.sideVertexCount));
			link.m_nSide = int16(side);
		}
	}

	if (h / 2 >= 1)
	{
		for (int j = 0; j < 4; ++j)
		{
			const DispGridChildRow_t& row = s_ChildRows[j];
			const DispGridPos_t child = GridPos(c.x + (h / 2) * row.d[0], c.y + (h / 2) * row.d[1]);
			t.nodeChildCentres[ci][j] = child;
			BuildDispGridNode(t, child, GridPos(c.x + h * row.u[0], c.y + h * row.u[1]),
				GridPos(c.x + h * row.v[0], c.y + h * row.v[1]), c, GridPos(c.x + h * row.d[0], c.y + h * row.d[1]),
				c, depth + 1);
		}
	}
}

void BuildDispGridFans(DispGridTables_t& t, DispGridPos_t c, int depth, int* triangle)
{
	const int h = 1 << (t.power - depth - 1);
	if (depth + 1 < t.power)
	{
		for (int j = 0; j < 4; ++j)
		{
			const DispGridChildRow_t& row = s_ChildRows[j];
			BuildDispGridFans(t, GridPos(c.x + (h / 2) * row.d[0], c.y + (h / 2) * row.d[1]), depth + 1, triangle);
		}
		return;
	}
	const int ci = VertexIndex(t, c);
	for (int r = 1; r < 9; ++r)
	{
		if (*triangle >= DISP_GRID_MAX_TRIANGLES)
			return;
		int16* fan = t.leafFans[*triangle];
		fan[0] = int16(VertexIndex(t, GridPos(c.x + h * s_FanRing[r - 1][0], c.y + h * s_FanRing[r - 1][1])));
		fan[1] = int16(VertexIndex(t, GridPos(c.x + h * s_FanRing[r][0], c.y + h * s_FanRing[r][1])));
		fan[2] = int16(ci);
		++*triangle;
	}
}

bool BuildDispGridTables(DispGridTables_t& t, int power)
{
	ClearTables(t);
	if (power < DISP_GRID_MIN_POWER || power > DISP_GRID_MAX_POWER)
		return false;

	const int n = 1 << power;
	t.cellsPerSide = n;
	t.sideVertexCount = n + 1;
	t.halfSide = (n + 1) / 2;
	t.rootCentre = GridPos(t.halfSide, t.halfSide);
	t.vertexCount = (n + 1) * (n + 1);
	t.corners[0] = GridPos(0, 0);
	t.corners[1] = GridPos(0, n);
	t.corners[2] = GridPos(n, n);
	t.corners[3] = GridPos(n, 0);
	t.power = power;

	BuildDispGridNode(t, t.rootCentre, GridPos(n, n), GridPos(0, 0), GridPos(0, 0), GridPos(n, n), GridPos(-1, -1), 0);
	int triangle = 0;
	BuildDispGridFans(t, t.rootCentre, 0, &triangle);

	t.sideStarts[0] = GridPos(0, 0);
	t.sideSteps[0] = GridPos(0, 1);
	t.sideStarts[1] = GridPos(0, n);
	t.sideSteps[1] = GridPos(1, 0);
	t.sideStarts[2] = GridPos(n, 0);
	t.sideSteps[2] = GridPos(0, 1);
	t.sideStarts[3] = GridPos(0, 0);
	t.sideSteps[3] = GridPos(1, 0);
	const int c = t.halfSide;
	for (int s = 0; s < 4; ++s)
	{
		const DispGridPos_t start = t.sideStarts[(s + 2) % 4];
		const DispGridPos_t step = t.sideSteps[(s + 2) % 4];
		for (int k = 0; k < 4; ++k)
		{
			const int* o = s_Orientations[k];
			t.oppositeSideStarts[s][k] = GridPos(o[0] * (start.x - c) + o[1] * (start.y - c) + c,
				o[2] * (start.x - c) + o[3] * (start.y - c) + c);
			t.oppositeSideSteps[s][k] = GridPos(o[0] * step.x + o[1] * step.y, o[2] * step.x + o[3] * step.y);
		}
	}

	for (int m = 0; m < power && m < 4; ++m)
		t.nodeCounts[m] = ((1 << (2 * (power - m))) - 1) / 3;
	t.triangleCount = 2 * n * n;
	return true;
}

const DispGridTables_t* GetDispGridTables(int power)
{
	if (power < DISP_GRID_MIN_POWER || power > DISP_GRID_MAX_POWER)
		return nullptr;
	return &StartupTables().m_Tables[power - DISP_GRID_MIN_POWER];
}
