// Layout costs beside their floors, measured in the same run: sampling a long path into placements against only
// evaluating the path at the fine samples, and evaluating a grid-and-path definition against adding its parts with
// transforms computed beforehand; and the growth of line fitting and of the regular ring and shell layouts with the
// number of pieces or positions.
#include <benchmark/benchmark.h>

#include <mathlib/pathcurve.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplayoutgrid.h>
#include <smartprops/smartproplinefitting.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppathsampling.h>
#include <smartprops/smartpropplaceinsphere.h>
#include <smartprops/smartpropplaceonpath.h>
#include <smartprops/smartproproot.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr float kPathLength = 100000.0f;
constexpr float kSpacing = 10.0f;
constexpr int kFineSamples = int(kPathLength / (kSpacing / 10.0f));

// A gently winding path of 100,000 units (a chain of points, the length measured after building).
const CPathCurve& LongPath()
{
	static const CPathCurve s_Path = [] {
		std::vector<Vector> points;
		for (int i = 0; i <= 100; ++i)
			points.push_back(Vector{float(i) * 1000.0f, (i % 2) ? 40.0f : -40.0f, 0.0f});
		CPathCurve path;
		path.BuildFromPositions(points.data(), int(points.size()), PATH_INTERPOLATION_SPLINE);
		return path;
	}();
	return s_Path;
}

void BM_SamplePathPlacements(benchmark::State& state)
{
	const CPathCurve& path = LongPath();
	CUtlVector<SmartPropPathPlacement_t> out;
	for (auto _ : state)
	{
		SamplePathPlacements(CTransform(), 0.0f, kSpacing, false, false, Vector{0, 0, 1}, Vector2D{0, 0}, path, out);
		benchmark::DoNotOptimize(out.Base());
	}
	if (out.Count() < 9000)
		std::abort();
	state.counters["placements"] = double(out.Count());
	state.counters["length"] = double(path.GetTotalLength());
}
BENCHMARK(BM_SamplePathPlacements)->Unit(benchmark::kMillisecond);

// Floor: the path evaluated at the same number of fine samples into a list.
void BM_Floor_EvaluatePathAtFineSamples(benchmark::State& state)
{
	const CPathCurve& path = LongPath();
	const int n = int(path.GetTotalLength() / (kSpacing / 10.0f)) + 2;
	std::vector<Vector> points(static_cast<size_t>(n));
	for (auto _ : state)
	{
		for (int i = 0; i < n; ++i)
			path.Evaluate(float(i) / float(n - 1), &points[size_t(i)], nullptr);
		benchmark::DoNotOptimize(points.data());
	}
	state.counters["samples"] = double(n);
}
BENCHMARK(BM_Floor_EvaluatePathAtFineSamples)->Unit(benchmark::kMillisecond);

// A side x side grid of models and a path placing side x side posts: 2 side^2 parts, below the part set's cap at
// every size, so each size does all of its work and the cost's growth shows.
struct GridAndPath_t
{
	SmartPropDefinitionResource_t m_Definition;
	int m_nExpectedParts = 0;

	explicit GridAndPath_t(int side)
	{
		const int cells = side * side;
		m_nExpectedParts = 2 * cells;
		CSmartPropRoot* root = new CSmartPropRoot;
		root->m_nMaxDepth.m_Components[0].m_Value.SetInt(8);
		CSmartPropElement_Layout2DGrid* grid = new CSmartPropElement_Layout2DGrid;
		grid->m_nElementID = 1;
		grid->m_nCountW = CSmartPropAttributeInt(side);
		grid->m_nCountL = CSmartPropAttributeInt(side);
		grid->m_flWidth = CSmartPropAttributeFloat(100.0f * float(side - 1));
		grid->m_flLength = CSmartPropAttributeFloat(100.0f * float(side - 1));
		CSmartPropElement_Model* cell = new CSmartPropElement_Model("models/tile.zmdl");
		cell->m_nElementID = 2;
		grid->m_Children.AddToTail(cell);
		root->m_Children.AddToTail(grid);

		CSmartPropElement_PlaceOnPath* path = new CSmartPropElement_PlaceOnPath;
		path->m_nElementID = 3;
		path->m_flSpacing = CSmartPropAttributeFloat(kSpacing);
		path->m_DefaultPath.AddToTail(CSmartPropAttributeVector(Vector{0.0f, 0.0f, 0.0f}));
		path->m_DefaultPath.AddToTail(CSmartPropAttributeVector(Vector{kSpacing * float(cells - 1), 0.0f, 0.0f}));
		CSmartPropElement_Model* post = new CSmartPropElement_Model("models/post.zmdl");
		post->m_nElementID = 4;
		path->m_Children.AddToTail(post);
		root->m_Children.AddToTail(path);
		root->TakeOwnershipOfTree();
		m_Definition.m_pRoot = root;
	}
};

GridAndPath_t& GetGridAndPath(int side)
{
	static std::map<int, GridAndPath_t> s_Fixtures;
	return s_Fixtures.try_emplace(side, side).first->second;
}

int EvaluateInto(GridAndPath_t& f, CSmartPropPartSet& out)
{
	CSmartPropEvaluationContext context(nullptr, nullptr, &out);
	context.Evaluate(&f.m_Definition, CTransform(), Color(255, 255, 255, 255), nullptr);
	return out.PartCount();
}

void BM_EvaluateGridAndPath(benchmark::State& state)
{
	GridAndPath_t& f = GetGridAndPath(int(state.range(0)));
	{
		CSmartPropPartSet first;
		if (EvaluateInto(f, first) != f.m_nExpectedParts)
			return state.SkipWithError("the evaluation does not place every part");
	}
	int parts = 0;
	for (auto _ : state)
	{
		CSmartPropPartSet out;
		parts = EvaluateInto(f, out);
		benchmark::DoNotOptimize(out.m_Parts.Base());
	}
	state.counters["parts"] = double(parts);
	state.SetItemsProcessed(int64_t(state.iterations()) * parts);
}
BENCHMARK(BM_EvaluateGridAndPath)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void AddParts(const CSmartPropPartSet& reference, CSmartPropPartSet& out)
{
	for (const SmartPropPart_t& source : reference.m_Parts)
	{
		SmartPropPart_t& part = out.AddPart(source.GetResourceName(), -1, -1, -1, SMARTPROP_DEFORMATION_FULL);
		part.m_ElementPath.CopyFrom(source.m_ElementPath);
		part.m_Transform = source.m_Transform;
	}
}

// Floor: the same parts (models, element paths, transforms) added from a list computed once.
void BM_Floor_AddPrecomputedParts(benchmark::State& state)
{
	GridAndPath_t& f = GetGridAndPath(int(state.range(0)));
	CSmartPropPartSet reference;
	if (EvaluateInto(f, reference) != f.m_nExpectedParts)
		return state.SkipWithError("the evaluation does not place every part");
	{
		CSmartPropPartSet copy;
		AddParts(reference, copy);
		if (copy.PartCount() != reference.PartCount())
			return state.SkipWithError("the floor does not add every part");
		for (int i = 0; i < copy.PartCount(); ++i)
			if (std::strcmp(copy.m_Parts[i].GetResourceName().GetName(), reference.m_Parts[i].GetResourceName().GetName()) != 0 ||
				!(copy.m_Parts[i].m_Transform == reference.m_Parts[i].m_Transform))
				return state.SkipWithError("the floor's parts differ from the evaluation's");
	}
	for (auto _ : state)
	{
		CSmartPropPartSet out;
		AddParts(reference, out);
		benchmark::DoNotOptimize(out.m_Parts.Base());
	}
	state.counters["parts"] = double(reference.PartCount());
	state.SetItemsProcessed(int64_t(state.iterations()) * reference.PartCount());
}
BENCHMARK(BM_Floor_AddPrecomputedParts)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// Eight scalable children of lengths 10 to 80 (with an end cap of length 5) fitted on a line long enough for about
// n pieces, then scaled equally and placed. Every piece scans the children once for candidates, so with a fixed set
// of children the cost should grow with n, not faster.
struct LineChildren_t
{
	std::vector<std::unique_ptr<CSmartPropElement_Group>> m_Elements;
	std::vector<std::unique_ptr<CSmartPropSelectionCriteria>> m_Criteria;
	CUtlVector<CSmartPropElement*> m_Children;

	LineChildren_t()
	{
		for (int i = 0; i < 9; ++i)
		{
			auto element = std::make_unique<CSmartPropElement_Group>();
			auto length = std::make_unique<CSmartPropSelectionCriteria_LinearLength>();
			const float natural = i < 8 ? 10.0f * float(i + 1) : 5.0f;
			length->m_flLength = CSmartPropAttributeFloat(natural);
			length->m_bAllowScale = CSmartPropAttributeBool(true);
			length->m_flMinLength = CSmartPropAttributeFloat(natural * 0.8f);
			length->m_flMaxLength = CSmartPropAttributeFloat(natural * 1.2f);
			element->m_SelectionCriteria.AddToTail(length.get());
			m_Criteria.push_back(std::move(length));
			if (i == 8)
			{
				auto cap = std::make_unique<CSmartPropSelectionCriteria_EndCap>();
				cap->m_bStart = CSmartPropAttributeBool(false);
				element->m_SelectionCriteria.AddToTail(cap.get());
				m_Criteria.push_back(std::move(cap));
			}
			m_Children.AddToTail(element.get());
			m_Elements.push_back(std::move(element));
		}
	}
	~LineChildren_t()
	{
		// The elements do not own their criteria; empty the lists before both go.
		for (auto& element : m_Elements)
			element->m_SelectionCriteria.RemoveAll();
	}
};

void BM_FitLinePieces(benchmark::State& state)
{
	static LineChildren_t s_Children;
	const int wanted = int(state.range(0));
	const float length = 80.0f * float(wanted) - 40.0f;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CUtlVector<SmartPropLinePiece_t> pieces;
	CUtlVector<SmartPropLinePlacement_t> placements;
	for (auto _ : state)
	{
		pieces.RemoveAll();
		placements.RemoveAll();
		SelectLinePieces(context, context.GetRandomizer(), s_Children.m_Children, PICK_MODE_LARGEST_FIRST,
			SCALE_MODE_SCALE_EQUALLY, length, pieces);
		FitLinePiecesScaleEqually(length, pieces);
		ComputeLinePlacements(Vector{0.0f, 0.0f, 0.0f}, Vector{1.0f, 0.0f, 0.0f}, length, pieces, placements);
		benchmark::DoNotOptimize(placements.Base());
	}
	if (pieces.Count() < wanted)
		return state.SkipWithError("the line holds fewer pieces than it was sized for");
	state.counters["pieces"] = double(pieces.Count());
	state.SetItemsProcessed(int64_t(state.iterations()) * pieces.Count());
}
BENCHMARK(BM_FitLinePieces)->Arg(100)->Arg(300)->Arg(999)->Unit(benchmark::kMicrosecond);

// Regular ring and shell layouts of n positions with some randomness: rings grow as n^(1/2), shells as n^(1/3), and
// every position is written once, so the cost should grow with n.
void BM_RegularCirclePositions(benchmark::State& state)
{
	const int n = int(state.range(0));
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CUtlVector<Vector> positions;
	for (auto _ : state)
	{
		if (!ComputeRegularCirclePositions(10.0f, 1000.0f, context.GetRandomizer(), 0.5f, CTransform(), n, positions))
			return state.SkipWithError("the ring layout did not give every position");
		benchmark::DoNotOptimize(positions.Base());
	}
	state.counters["positions"] = double(positions.Count());
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_RegularCirclePositions)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RegularSpherePositions(benchmark::State& state)
{
	const int n = int(state.range(0));
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CUtlVector<Vector> positions;
	for (auto _ : state)
	{
		if (!ComputeRegularSpherePositions(10.0f, 1000.0f, context.GetRandomizer(), 0.5f, n, positions))
			return state.SkipWithError("the shell layout did not give every position");
		benchmark::DoNotOptimize(positions.Base());
	}
	state.counters["positions"] = double(positions.Count());
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_RegularSpherePositions)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace
