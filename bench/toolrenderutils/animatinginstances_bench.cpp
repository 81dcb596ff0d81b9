// Tool model instances that start playing a sequence join the manager's animating list and leave it when they are
// destroyed. A level of many animated props makes and drops thousands of them, so the cost per instance must not
// grow with how many are animating already. Each size makes that many instances of a two-bone model, starts each
// one's sequence, then destroys them in the order they were made; the floor does the same without a sequence, so
// no instance joins the list. Figures are per instance (items_per_second), for 1,000 to 16,000 instances.
#include <toolrenderutils/activityregistry.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/toolmodelinstance/modelinstancemanager.h>

#include <modeltestsupport/testanimationdata.h>
#include <modeltestsupport/testanimationservices.h>
#include <modeltestsupport/testinstancehost.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr char kModelName[] = "models/walker.zmdl";

struct Setup_t
{
	Setup_t()
	{
		SetToolResourceSystem(&m_Resources);
		m_Animation.AddSequence("idle", "ACT_IDLE");
		modeltest::TestModelDesc_t desc;
		desc.m_Name = kModelName;
		desc.m_Bones = {"root", "spine"};
		m_pModel = modeltest::MakeTestModel(desc, modeltest::SharedTestMaterials());
		m_pModel->m_pAnimationData = &m_Animation;
		m_hModel = m_Resources.Add(kModelName, m_pModel.get(), true);
	}
	~Setup_t() { SetToolResourceSystem(nullptr); }

	CTestToolResources m_Resources;
	CActivityRegistry m_Registry;
	modeltest::CTestAnimationServices m_Services{&m_Registry};
	modeltest::CTestAnimationData m_Animation;
	std::unique_ptr<CModel> m_pModel;
	ToolResourceHandle_t m_hModel = nullptr;
};

void MakeAndDestroy(benchmark::State& state, bool play)
{
	Setup_t setup;
	const int count = int(state.range(0));
	std::vector<std::unique_ptr<modeltest::CTestInstanceHost>> hosts;
	hosts.reserve(size_t(count));
	for (auto _ : state)
	{
		for (int i = 0; i < count; ++i)
		{
			hosts.push_back(std::make_unique<modeltest::CTestInstanceHost>());
			modeltest::CTestInstanceHost& host = *hosts.back();
			host.Init(TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE, nullptr);
			host.SetModel(setup.m_hModel);
			if (play)
				host.SetSequenceIndex(0);
		}
		benchmark::DoNotOptimize(CModelInstanceManager::Get().GetAnimatingInstances().Count());
		hosts.clear();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_AnimatingInstancesMadeAndDestroyed(benchmark::State& state)
{
	MakeAndDestroy(state, true);
}

void BM_StillInstancesMadeAndDestroyedFloor(benchmark::State& state)
{
	MakeAndDestroy(state, false);
}
} // namespace

BENCHMARK(BM_StillInstancesMadeAndDestroyedFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatingInstancesMadeAndDestroyed)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
