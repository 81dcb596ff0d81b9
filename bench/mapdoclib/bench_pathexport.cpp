// The compile export of paths: WriteKeyValues plus ExportVertexData of 10,000 eight-node spline paths whose nodes are
// as the map conversion makes ropes (radius scale 1, no tint), beside the floor: TessellatePathCurve at the same
// spacing plus PathCurvePointsToKV3Text on the same control points. Goal: within 2x. Also measured: the same paths
// with a tint and a radius scale on every node (two more per-node lists of KV3 text to write), and each half of the
// export alone. A path keeps its last control points for the next caller while nothing they came from changed; a
// compile exports each path state once, so every iteration starts with none kept (the keys compute them, the samples
// reuse them).
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/paths/mappath.h>
#include <mathlib/nameddatastream.h>
#include <mathlib/pathcurve.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kPathCount = 10000;
constexpr int kNodesPerPath = 8;
constexpr float kSnapshotSpacing = 16.0f;

void SetUpPathModel()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		CMapNodeFactory::Initialize();
		return true;
	}();
	(void)s_bReady;
}

// Destroying one stamped element moves every element's attribute-list stamp, so no path reuses the control points it
// kept in the iteration before. Outside the timer.
void ForgetKeptControlPoints(benchmark::State& state)
{
	state.PauseTiming();
	const DmElementHandle_t handle = g_pDataModel->CreateElement("DmElement", "stale", DMFILEID_INVALID);
	if (const CDmElement* element = g_pDataModel->GetElement(handle))
		(void)element->GetAttributeListStamp();
	g_pDataModel->DestroyElement(handle);
	state.ResumeTiming();
}

struct PathFixture_t
{
	CMapWorld* m_pWorld = nullptr;
	std::vector<CMapPath*> m_Paths;
	// The control points of each path in path space, as the export takes them.
	std::vector<CUtlVector<PathCurvePoint_t>> m_Controls;

	// tinted: every node gets its own tint and radius scale, so every per-node list is written.
	explicit PathFixture_t(bool tinted)
	{
		m_pWorld =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(m_pWorld, nullptr);
		m_Paths.reserve(kPathCount);
		m_Controls.resize(kPathCount);
		for (int p = 0; p < kPathCount; ++p)
		{
			// Names of their own: the world makes a taken name unique by trying one number after another.
			const std::string name = "rope" + std::to_string(p);
			CMapPath* path = CreateMapPath(DMFILEID_INVALID, name.c_str(), __FILE__, __LINE__);
			path->SetInterpolationType(PATH_INTERPOLATION_TYPE_SPLINE);
			m_pWorld->AddChild(path);
			const Vector base(float(p % 100) * 1000.0f, float(p / 100) * 1000.0f, 0.0f);
			for (int n = 0; n < kNodesPerPath; ++n)
			{
				const std::string nodeName = name + "_" + std::to_string(n);
				CMapPathNode* node = CreateMapPathNode(DMFILEID_INVALID, nodeName.c_str(), __FILE__, __LINE__);
				node->SetOrderKey(CPathNodeOrderKey{n});
				path->AddChild(node);
				// A rope sagging between posts 64 units apart.
				node->SetOrigin(base + Vector(64.0f * n, 24.0f * std::sin(0.7f * n), -16.0f * (n % 2)));
				if (tinted)
				{
					const std::string tint = std::to_string(255 - 20 * n) + " 200 " + std::to_string(30 * n);
					node->SetKeyValue("color_tint", tint.c_str());
					node->SetKeyValue("radius_scale", std::to_string(1.0f + 0.25f * n).c_str());
				}
				else
				{
					node->SetKeyValue("radius_scale", "1");
				}
			}
			path->GetControlPoints(PATH_SPACE_PATH, &m_Controls[size_t(p)], nullptr);
			m_Paths.push_back(path);
		}
	}
	~PathFixture_t() { m_pWorld->DestroyElementTree(TD_ALL); }
};

void BM_PathWriteKeyValuesAndExportVertexData(benchmark::State& state)
{
	SetUpPathModel();
	PathFixture_t fixture(state.range(0) != 0);
	int64 samples = 0;
	for (auto _ : state)
	{
		ForgetKeptControlPoints(state);
		samples = 0;
		for (CMapPath* path : fixture.m_Paths)
		{
			KeyValues* block = new KeyValues("entity");
			path->WriteKeyValues(block);
			benchmark::DoNotOptimize(block->GetString("pathNodes"));
			block->deleteThis();
			CNamedDataStreamSet set;
			path->ExportVertexData(&set);
			samples += set.GetElementCount();
		}
	}
	if (samples <= int64(kPathCount) * kNodesPerPath)
		state.SkipWithError("the paths exported too few samples");
	state.counters["samples"] = double(samples);
	state.SetItemsProcessed(state.iterations() * kPathCount);
}

void BM_Floor_TessellateAndFormatControlPoints(benchmark::State& state)
{
	SetUpPathModel();
	PathFixture_t fixture(false);
	int64 samples = 0;
	for (auto _ : state)
	{
		samples = 0;
		for (const CUtlVector<PathCurvePoint_t>& controls : fixture.m_Controls)
		{
			CUtlVector<Vector> positions;
			TessellatePathCurve(controls.Base(), controls.Count(), false, kSnapshotSpacing, positions);
			CUtlString text;
			PathCurvePointsToKV3Text(controls.Base(), controls.Count(), text);
			benchmark::DoNotOptimize(text.Get());
			samples += positions.Count();
		}
	}
	state.counters["samples"] = double(samples);
	state.SetItemsProcessed(state.iterations() * kPathCount);
}

// Where the time goes: the two halves of the export alone.
void BM_Part_PathWriteKeyValues(benchmark::State& state)
{
	SetUpPathModel();
	PathFixture_t fixture(false);
	for (auto _ : state)
	{
		ForgetKeptControlPoints(state);
		for (CMapPath* path : fixture.m_Paths)
		{
			KeyValues* block = new KeyValues("entity");
			path->WriteKeyValues(block);
			benchmark::DoNotOptimize(block->GetString("pathNodes"));
			block->deleteThis();
		}
	}
	state.SetItemsProcessed(state.iterations() * kPathCount);
}

void BM_Part_PathExportVertexData(benchmark::State& state)
{
	SetUpPathModel();
	PathFixture_t fixture(false);
	for (auto _ : state)
	{
		ForgetKeptControlPoints(state);
		for (CMapPath* path : fixture.m_Paths)
		{
			CNamedDataStreamSet set;
			path->ExportVertexData(&set);
			benchmark::DoNotOptimize(set.GetElementCount());
		}
	}
	state.SetItemsProcessed(state.iterations() * kPathCount);
}
// Key look-ups of path nodes with range(0) keys each: every key by another spelling, then a missing one, through the
// node (its table once the list is long) beside the walk of the same list (floor). Shows how each grows with the key
// count.
struct KeyedNodes_t
{
	CMapWorld* m_pWorld = nullptr;
	std::vector<CMapPathNode*> m_Nodes;
	std::vector<std::string> m_Asked; // upper-case spellings of the keys, then one name no node has

	explicit KeyedNodes_t(int keys)
	{
		m_pWorld =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(m_pWorld, nullptr);
		for (int k = 0; k < keys; ++k)
			m_Asked.push_back("KEY_" + std::to_string(k));
		m_Asked.push_back("NO_SUCH_KEY");
		for (int n = 0; n < 1000; ++n)
		{
			const std::string name = "node" + std::to_string(n);
			CMapPathNode* node = CreateMapPathNode(DMFILEID_INVALID, name.c_str(), __FILE__, __LINE__);
			m_pWorld->AddChild(node);
			for (int k = 0; k < keys; ++k)
				node->SetKeyValue(("key_" + std::to_string(k)).c_str(), "1");
			m_Nodes.push_back(node);
		}
	}
	~KeyedNodes_t() { m_pWorld->DestroyElementTree(TD_ALL); }
};

template <bool kThroughNode>
void KeyLookUps(benchmark::State& state)
{
	SetUpPathModel();
	KeyedNodes_t fixture(int(state.range(0)));
	int64 found = 0;
	for (auto _ : state)
	{
		found = 0;
		for (const CMapPathNode* node : fixture.m_Nodes)
		{
			const CEditGameClassProps* props = kThroughNode ? nullptr : node->GetProperties();
			for (const std::string& name : fixture.m_Asked)
				found += (kThroughNode ? node->FindKeyAttribute(name.c_str()) : props->FindKeyAttribute(name.c_str()))
					? 1
					: 0;
		}
		benchmark::DoNotOptimize(found);
	}
	if (found != int64(fixture.m_Nodes.size()) * state.range(0))
		state.SkipWithError("a key was not found, or the missing one was");
	state.SetItemsProcessed(state.iterations() * int64(fixture.m_Nodes.size() * fixture.m_Asked.size()));
}
void BM_NodeKeyLookUps(benchmark::State& state) { KeyLookUps<true>(state); }
void BM_Floor_KeyWalks(benchmark::State& state) { KeyLookUps<false>(state); }
} // namespace

BENCHMARK(BM_NodeKeyLookUps)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_KeyWalks)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathWriteKeyValuesAndExportVertexData)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_TessellateAndFormatControlPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_PathWriteKeyValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_PathExportVertexData)->Unit(benchmark::kMillisecond);
// tinted
BENCHMARK(BM_PathWriteKeyValuesAndExportVertexData)->Arg(1)->Unit(benchmark::kMillisecond);
