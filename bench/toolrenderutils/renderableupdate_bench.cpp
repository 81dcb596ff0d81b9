// The update of 10,000 dirty renderables, each drawing 20 lines, through a tool view's main scene view: the world's
// parallel job with the calling thread taking part, and the same update in order on one thread. The floor appends
// the same 40 vertices per renderable to a plain vector of its own on one thread, with the capacity kept. Marking
// the renderables dirty again between iterations is not timed. The scene system is a lean one of the bench's own:
// objects made and deleted through their descriptors, every notice ignored, safe from several threads as the
// engine's is; the recording scene system of the tests keeps records under one lock and would measure that lock.
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrendercontext.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kRenderables = 10000;
constexpr int kLines = 20;
constexpr uint32 kColor = 0xFF20C0FFu;

Vector LineStart(int renderable, int line)
{
	return Vector(float(renderable % 100) * 8.0f, float(renderable / 100) * 8.0f, float(line));
}

Vector LineEnd(int renderable, int line)
{
	return LineStart(renderable, line) + Vector(4.0f, 2.0f, 0.5f);
}

class CLinesRenderable final : public IToolRenderCallbacks
{
public:
	explicit CLinesRenderable(int index) : m_nIndex(index) {}
	void Render(CToolRenderContext* context) override
	{
		context->SetColor(kColor);
		for (int line = 0; line < kLines; ++line)
			context->DrawLine(LineStart(m_nIndex, line), LineEnd(m_nIndex, line));
	}

	CToolRenderable m_Renderable;

private:
	int m_nIndex;
};

class CBenchSceneWorld final : public ISceneWorld
{
public:
	explicit CBenchSceneWorld(const char* name) : m_Name(name ? name : "") {}
	const char* GetName() const override { return m_Name.c_str(); }
	void Release() override { delete this; }

private:
	std::string m_Name;
};

class CBenchSceneSystem final : public ISceneSystem
{
public:
	ISceneWorld* CreateSceneWorld(const char* name) override { return new CBenchSceneWorld(name); }
	ISceneObjectDesc* FindSceneObjectDesc(const char*) override { return nullptr; }
	CSceneObject* CreateSceneObject(ISceneObjectDesc* desc, uint32, uint64 initialFlags, ISceneWorld* world) override
	{
		CSceneObject* object = desc ? desc->CreateObject() : nullptr;
		if (!object)
			return nullptr;
		object->m_pDesc = desc;
		object->m_pWorld = world;
		object->m_nFlags |= initialFlags;
		return object;
	}
	CSceneObject* CreateMeshSceneObject(ISceneWorld*, uint64, const matrix3x4_t&, RenderBufferHandle_t,
		RenderBufferHandle_t, ResourceHandle_t, int, int, const Vector&, const Vector&, int, const char*) override
	{
		return nullptr;
	}
	CSceneObject* CreateDebugMeshSceneObject(ISceneWorld*, uint32, const void*, uint64) override { return nullptr; }
	CSceneObject* CreateTextSceneObject(ISceneWorld*, const TextSceneParams_t&, const char*, const Vector&) override
	{
		return nullptr;
	}
	void DeleteSceneObject(CSceneObject* object) override
	{
		if (object && object->m_pDesc)
			object->m_pDesc->DeleteObject(object);
		else
			delete object;
	}
	void SetBounds(CSceneObject*, const Vector&, const Vector&) override {}
	void GetBounds(CSceneObject*, Vector& mins, Vector& maxs) override { mins = maxs = Vector(0.0f, 0.0f, 0.0f); }
	void SetTransform(CSceneObject* object, const matrix3x4_t& transform) override
	{
		object->m_Transform = transform;
		if (object->m_pDesc)
			object->m_pDesc->UpdateBounds(object);
	}
	void SetupSceneObject(CSceneObject*) override {}
	void CleanupSceneObject(CSceneObject*) override {}
	void EnsureRenderData(CSceneObject* object) override
	{
		if (!object->m_pRenderData)
			object->m_pRenderData = std::make_unique<SceneObjectRenderData_t>();
	}
	void EnsureExtraRenderData(CSceneObject*) override {}
	void NotifyNeedsUpdate(CSceneObject*) override {}
	void NotifyChanged(CSceneObject*) override {}
	void NotifyFlagsChanged(CSceneObject*) override {}
	void NotifyTransformChanged(CSceneObject*) override {}
	void NotifyNeedsRefresh(CSceneObject*) override {}
	void SetObjectId(CSceneObject* object, int32 id) override { object->m_nObjectId = id; }
	void PrepareRenderContext(IRenderContext*, int) override {}
	uint8 GetObjectDrawByte(CSceneObject*) override { return 0; }
	int RegisterBoneAttachedObjects(ResourceHandle_t) override { return -1; }
	void UnregisterBoneAttachedObjects(ResourceHandle_t) override {}
	void ListBoneAttachedObjectIds(ResourceHandle_t, int, CUtlVector<uint32>&) override {}
	CSceneObject* CreateBoneAttachedObject(ResourceHandle_t, uint32) override { return nullptr; }
	int GetBoneAttachedObjectBone(ResourceHandle_t, uint32) override { return -1; }
	bool GetBoneAttachedObjectBodyGroup(ResourceHandle_t, uint32, int&, int&) override { return false; }
	void SetDrawNodeMaterials(CSceneObject*, SceneObjectDrawNode_t*, const ResourceHandle_t*, int) override {}
	void ApplyDrawNodeMaterialGroup(CSceneObject*, SceneObjectDrawNode_t*, uint32) override {}
	void SetDrawNodeTints(CSceneObject*, SceneObjectDrawNode_t*, const Vector*, int) override {}
	void HideDrawsWithMaterialAttribute(CSceneObject*, uint32) override {}
	void SetDrawNodeExtraVertexStreams(CSceneObject*, SceneObjectDrawNode_t*, const ModelVertexStreamBinding_t*, int) override
	{
	}
};

// Installs the bench's scene system for its life (no mesh or material system: sort keys and flags stay 0).
struct SceneSystemInstall_t
{
	SceneSystemInstall_t() { SetSceneSystem(&m_System); }
	~SceneSystemInstall_t() { SetSceneSystem(nullptr); }
	CBenchSceneSystem m_System;
};

struct Scene_t
{
	explicit Scene_t(bool parallel) : m_World("Dravik", parallel)
	{
		m_pView = std::make_unique<rendertest::CTestToolView>(&m_World);
		m_Renderables.reserve(kRenderables);
		for (int i = 0; i < kRenderables; ++i)
		{
			m_Renderables.push_back(std::make_unique<CLinesRenderable>(i));
			m_Renderables.back()->m_Renderable.Bind(m_Renderables.back().get(), &m_World);
		}
	}
	~Scene_t()
	{
		m_Renderables.clear();
		m_pView.reset();
		m_World.ReleaseDeferred();
	}
	void MarkAll()
	{
		for (const std::unique_ptr<CLinesRenderable>& r : m_Renderables)
			r->m_Renderable.MarkDirty(TOOL_RENDER_DIRTY_REBUILD);
	}

	SceneSystemInstall_t m_Install;
	CToolRenderableWorld m_World;
	std::unique_ptr<rendertest::CTestToolView> m_pView;
	std::vector<std::unique_ptr<CLinesRenderable>> m_Renderables;
};

void Report(benchmark::State& state)
{
	state.SetItemsProcessed(state.iterations() * int64_t(kRenderables));
}

// CPU time of every thread of the process, in seconds.
double ProcessCpuSeconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

void RunUpdate(benchmark::State& state, bool parallel)
{
	Scene_t scene(parallel);
	// The CPU time all threads spend in the update: on a machine whose cores are busy with other work the wall
	// time of the parallel update says little, while this shows what running it in parallel costs beside in order.
	double cpuSeconds = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		scene.MarkAll();
		const double before = ProcessCpuSeconds();
		state.ResumeTiming();
		scene.m_World.UpdateSceneView(scene.m_pView->Main());
		state.PauseTiming();
		cpuSeconds += ProcessCpuSeconds() - before;
		state.ResumeTiming();
	}
	state.counters["all_threads_cpu_ms"] = 1000.0 * cpuSeconds / double(std::max<int64_t>(1, state.iterations()));
	const std::vector<CVertexListSceneObject*> lists =
		rendertest::VertexListsOf(scene.m_Renderables.back()->m_Renderable, scene.m_pView->Main());
	if (lists.size() != 1 || lists[0]->GetVertexCount() != 2 * kLines)
		state.SkipWithError("the update drew something else");
	Report(state);
}

void BM_ParallelUpdateSceneView(benchmark::State& state)
{
	RunUpdate(state, true);
}

void BM_SerialUpdateSceneView(benchmark::State& state)
{
	RunUpdate(state, false);
}

// The same vertices as DrawLine writes them: position, colour bytes in SetColor's order, the start as texture
// coordinate of both ends.
void BM_AppendToPlainVectorsFloor(benchmark::State& state)
{
	std::vector<std::vector<ColoredVertex_t>> vectors(kRenderables);
	const uint8 bytes[4] = {uint8(kColor), uint8(kColor >> 8), uint8(kColor >> 16), uint8(kColor >> 24)};
	for (auto _ : state)
	{
		for (int i = 0; i < kRenderables; ++i)
		{
			std::vector<ColoredVertex_t>& out = vectors[size_t(i)];
			out.clear();
			for (int line = 0; line < kLines; ++line)
			{
				const Vector start = LineStart(i, line);
				for (const Vector& position : {start, LineEnd(i, line)})
				{
					ColoredVertex_t& v = out.emplace_back();
					v.m_vPosition = position;
					v.m_vTexCoord = start;
					for (int c = 0; c < 4; ++c)
						v.m_Color[c] = bytes[c];
				}
			}
		}
		benchmark::DoNotOptimize(vectors.back().data());
		benchmark::ClobberMemory();
	}
	Report(state);
}
} // namespace

BENCHMARK(BM_AppendToPlainVectorsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelUpdateSceneView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerialUpdateSceneView)->Unit(benchmark::kMillisecond)->UseRealTime();
