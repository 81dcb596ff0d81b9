// The compile export of paths: WriteKeyValues plus ExportVertexData of 10,000 eight-node spline paths whose nodes are
// as the map conversion makes ropes (radius scale 1, no tint), beside the floor: TessellatePathCurve at the same
// spacing plus PathCurvePointsToKV3Text on the same control points. Goal: within 2x. Also measured: the same paths
// with a tint and a radius scale on every node (two more per-node lists of KV3 text to write), and each half of the
// export alone. A path keeps its last control points for the next caller while nothing they came from changed; a
// compile exports each path state once, so every iteration starts with none kept (the keys compute them, the samples
// reuse them).
//
// BENCH_DUMP=<file> writes, before the first timed run, every key and stream the export gives for the benchmark's
// paths (plain and tinted) and for a table of other shapes, each exported twice (fresh, then with the kept control
// points), so that two builds can be compared byte for byte.
#include "../common/mapnodebenchmodel.h"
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kPathCount = 10000;
constexpr int kNodesPerPath = 8;
constexpr float kSnapshotSpacing = 16.0f;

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

// Dump for comparing two builds -------------------------------------------------------------------------------------

void DumpKeys(FILE* f, KeyValues* block)
{
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
		std::fprintf(f, "  %s=%s\n", key->GetName(), key->GetString());
}

void DumpWords(FILE* f, const uint32* words, int count)
{
	for (int i = 0; i < count; ++i)
		std::fprintf(f, "%08x%c", words[i], (i + 1) % 12 == 0 || i + 1 == count ? '\n' : ' ');
}

// The path's keys, each node's keys, its streams and its samples in the other modes.
void DumpPathExport(FILE* f, CMapPath* path)
{
	KeyValues* block = new KeyValues("entity");
	std::fprintf(f, "path %s written=%d\n", path->GetName(), path->WriteKeyValues(block) ? 1 : 0);
	DumpKeys(f, block);
	block->deleteThis();
	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	for (CMapPathNode* node : nodes)
	{
		KeyValues* nodeBlock = new KeyValues("entity");
		std::fprintf(f, " node %s written=%d\n", node->GetName(), node->WriteKeyValues(nodeBlock) ? 1 : 0);
		DumpKeys(f, nodeBlock);
		nodeBlock->deleteThis();
	}
	CNamedDataStreamSet set;
	std::fprintf(f, " streams exported=%d count=%d\n", path->ExportVertexData(&set) ? 1 : 0, set.GetElementCount());
	for (const CNamedDataStream* stream : set.m_Streams)
	{
		std::fprintf(f, " stream %s type=%d words=%d\n", stream->m_Name.Get(), int(stream->m_nType),
			stream->m_Data.Count());
		DumpWords(f, stream->m_Data.Base(), stream->m_Data.Count());
	}
	for (const int32 mode : {PATH_SAMPLE_SPACING, PATH_SAMPLE_TOLERANCE})
	{
		CUtlVector<Vector> points, colors;
		CUtlVector<float> radii, parameters;
		CUtlVector<int> starts;
		CUtlVector<CMapPathNode*> sampledNodes;
		path->SamplePath(mode, mode == PATH_SAMPLE_SPACING ? 5.0f : 2.0f, &points, &colors, &radii, &parameters,
			&starts, &sampledNodes);
		std::fprintf(f, " samples mode=%d points=%d nodes=%d\n", int(mode), points.Count(), sampledNodes.Count());
		DumpWords(f, reinterpret_cast<const uint32*>(points.Base()), points.Count() * 3);
		DumpWords(f, reinterpret_cast<const uint32*>(colors.Base()), colors.Count() * 3);
		DumpWords(f, reinterpret_cast<const uint32*>(radii.Base()), radii.Count());
		DumpWords(f, reinterpret_cast<const uint32*>(parameters.Base()), parameters.Count());
		DumpWords(f, reinterpret_cast<const uint32*>(starts.Base()), starts.Count());
	}
	const float length = path->CalcPathLength();
	uint32 lengthWord;
	std::memcpy(&lengthWord, &length, sizeof(lengthWord));
	std::fprintf(f, " length %08x description %s\n", lengthWord, path->GetDescription());
}

// Shapes beside the benchmark's ropes: every interpolation type, tangent types, one and two nodes, coinciding
// nodes, keys in other spellings and in long key lists, names, tints and radius scales of every kind.
void AddDumpShapes(CMapWorld* world, std::vector<CMapPath*>* paths)
{
	struct Shape_t
	{
		const char* m_pName;
		int32 m_nType;
		int m_nNodes;
		int m_nExtraKeys; // keys of other names on every node, before the read ones
		bool m_bOtherSpelling;
		bool m_bCoinciding;
	};
	const Shape_t shapes[] = {
		{"linear", PATH_INTERPOLATION_TYPE_LINEAR, 5, 0, false, false},
		{"spline", PATH_INTERPOLATION_TYPE_SPLINE, 6, 0, false, false},
		{"bezier", PATH_INTERPOLATION_TYPE_BEZIER, 6, 0, false, false},
		{"one", PATH_INTERPOLATION_TYPE_SPLINE, 1, 0, false, false},
		{"two", PATH_INTERPOLATION_TYPE_SPLINE, 2, 0, false, false},
		{"empty", PATH_INTERPOLATION_TYPE_SPLINE, 0, 0, false, false},
		{"coinciding", PATH_INTERPOLATION_TYPE_SPLINE, 4, 0, false, true},
		{"spelling", PATH_INTERPOLATION_TYPE_SPLINE, 5, 0, true, false},
		{"keyed", PATH_INTERPOLATION_TYPE_SPLINE, 5, 20, false, false},
		{"keyedspelling", PATH_INTERPOLATION_TYPE_BEZIER, 5, 40, true, false},
	};
	for (const Shape_t& shape : shapes)
	{
		CMapPath* path = CreateMapPath(DMFILEID_INVALID, shape.m_pName, __FILE__, __LINE__);
		path->SetInterpolationType(shape.m_nType);
		world->AddChild(path);
		for (int n = 0; n < shape.m_nNodes; ++n)
		{
			const std::string nodeName = std::string(shape.m_pName) + "_" + std::to_string(n);
			CMapPathNode* node = CreateMapPathNode(DMFILEID_INVALID, nodeName.c_str(), __FILE__, __LINE__);
			node->SetOrderKey(CPathNodeOrderKey{n});
			path->AddChild(node);
			node->SetOrigin(shape.m_bCoinciding && n == 2 ? Vector(96.0f, 10.0f, 0.0f)
													  : Vector(96.0f * n, 10.0f * n * n, 5.0f * (n % 3)));
			node->SetTangent(0, n % 4, Vector(1.0f + n, -2.0f, 0.5f * n), false);
			node->SetTangent(1, (n + 1) % 4, Vector(3.0f, 1.0f, -n * 1.0f), false);
			for (int k = 0; k < shape.m_nExtraKeys; ++k)
				node->SetKeyValue(("extra_" + std::to_string(k)).c_str(), std::to_string(k).c_str());
			// Names starting as the read ones do, beside them.
			if (n % 2 == 0)
			{
				node->SetKeyValue("radius", "7");
				node->SetKeyValue("color", "1 2 3");
				node->SetKeyValue("node", "x");
			}
			const bool other = shape.m_bOtherSpelling && n % 2 == 1;
			if (n % 3 != 2)
				node->SetKeyValue(other ? "Radius_Scale" : "radius_scale", std::to_string(0.5f + n).c_str());
			if (n % 3 != 1)
				node->SetKeyValue(other ? "COLOR_TINT" : "color_tint", (std::to_string(40 * n) + " 300 7").c_str());
			if (n != 1)
				node->SetKeyValue(other ? "Node_Name" : "node_name", n == 3 ? "semi;colon" : nodeName.c_str());
		}
		paths->push_back(path);
	}
}

void DumpExportsOnce()
{
	static bool s_bDumped = false;
	const char* file = std::getenv("BENCH_DUMP");
	if (s_bDumped || !file)
		return;
	s_bDumped = true;
	FILE* f = std::fopen(file, "wb");
	if (!f)
		return;
	for (const bool tinted : {false, true})
	{
		PathFixture_t fixture(tinted);
		std::vector<CMapPath*> paths = fixture.m_Paths;
		AddDumpShapes(fixture.m_pWorld, &paths);
		for (int pass = 0; pass < 2; ++pass)
		{
			// The first pass computes every path's control points afresh, the second takes the kept ones.
			if (pass == 0)
			{
				const DmElementHandle_t handle = g_pDataModel->CreateElement("DmElement", "stale", DMFILEID_INVALID);
				if (const CDmElement* element = g_pDataModel->GetElement(handle))
					(void)element->GetAttributeListStamp();
				g_pDataModel->DestroyElement(handle);
			}
			for (CMapPath* path : paths)
				DumpPathExport(f, path);
		}
	}
	std::fclose(f);
}

void BM_PathWriteKeyValuesAndExportVertexData(benchmark::State& state)
{
	StartMapNodeBenchModel();
	DumpExportsOnce();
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
	StartMapNodeBenchModel();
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
	StartMapNodeBenchModel();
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
	StartMapNodeBenchModel();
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
// One path of range(0) nodes exported whole, as the compile does it: the path's keys, every node's keys (its index
// and both tangents) and the samples. Shows how the export grows with the node count; a step that searches the path
// once per node makes the per-node time grow with the count.
struct LongPath_t
{
	CMapWorld* m_pWorld = nullptr;
	CMapPath* m_pPath = nullptr;
	std::vector<CMapPathNode*> m_Nodes;

	explicit LongPath_t(int nodes)
	{
		m_pWorld =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(m_pWorld, nullptr);
		m_pPath = CreateMapPath(DMFILEID_INVALID, "long", __FILE__, __LINE__);
		m_pPath->SetInterpolationType(PATH_INTERPOLATION_TYPE_SPLINE);
		m_pWorld->AddChild(m_pPath);
		for (int n = 0; n < nodes; ++n)
		{
			const std::string name = "long_" + std::to_string(n);
			CMapPathNode* node = CreateMapPathNode(DMFILEID_INVALID, name.c_str(), __FILE__, __LINE__);
			node->SetOrderKey(CPathNodeOrderKey{n});
			m_pPath->AddChild(node);
			node->SetOrigin(Vector(64.0f * n, 24.0f * std::sin(0.7f * n), -16.0f * (n % 2)));
			node->SetKeyValue("radius_scale", "1");
			m_Nodes.push_back(node);
		}
	}
	~LongPath_t() { m_pWorld->DestroyElementTree(TD_ALL); }
};

void BM_LongPathExportByNodeCount(benchmark::State& state)
{
	StartMapNodeBenchModel();
	LongPath_t fixture(int(state.range(0)));
	for (auto _ : state)
	{
		ForgetKeptControlPoints(state);
		KeyValues* block = new KeyValues("entity");
		fixture.m_pPath->WriteKeyValues(block);
		benchmark::DoNotOptimize(block->GetString("pathNodes"));
		block->deleteThis();
		for (CMapPathNode* node : fixture.m_Nodes)
		{
			KeyValues* nodeBlock = new KeyValues("entity");
			node->WriteKeyValues(nodeBlock);
			benchmark::DoNotOptimize(nodeBlock->GetInt("path_Index"));
			nodeBlock->deleteThis();
		}
		CNamedDataStreamSet set;
		fixture.m_pPath->ExportVertexData(&set);
		benchmark::DoNotOptimize(set.GetElementCount());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	state.SetComplexityN(state.range(0));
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
	StartMapNodeBenchModel();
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
BENCHMARK(BM_LongPathExportByNodeCount)
	->RangeMultiplier(8)
	->Range(16, 4096)
	->Unit(benchmark::kMicrosecond)
	->Complexity();
