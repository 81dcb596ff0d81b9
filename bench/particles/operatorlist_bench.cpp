// One operator list of 4,000, 16,000, 64,000 and 128,000 entries whose first half names no operator and whose second half
// converts: the dropped entries must leave the list in one pass, so the cost per entry stays flat (items/s).
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/keyvalues3.h>
#include <pcf_to_quarn2/pcf_to_quarn2.h>
#include <plinth0/logging.h>
#include <quarn1importlib/particlematerials.h>

#include <benchmark/benchmark.h>

namespace
{
CDmElement* NewElement(const char* type, const char* name)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name));
}

// A definition whose "operators" list refers count / 2 times to an unknown operator, then count / 2 times to a
// known one without settings.
CDmElement* MakeDefinition(int count)
{
	CDmElement* unknown = NewElement("DmeParticleOperator", "no such operator");
	unknown->SetValue("functionName", "no such operator");
	CDmElement* known = NewElement("DmeParticleOperator", "Lifespan Decay");
	known->SetValue("functionName", "Lifespan Decay");
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "long list");
	CDmAttribute* list = definition->CreateAttribute("operators", AT_ELEMENT_ARRAY);
	CDmArrayAttributeOp<DmElementHandle_t> array(list);
	for (int i = 0; i < count; ++i)
		array.InsertBefore(array.Count(), (i < count / 2 ? unknown : known)->GetHandle());
	return definition;
}

void BM_OperatorListHalfDropped(benchmark::State& state)
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bReady;
	const int count = int(state.range(0));
	CDmElement* definition = MakeDefinition(count);
	for (auto _ : state)
	{
		KeyValues3 root(KV3_TYPE_TABLE);
		ImportOperatorList(definition, &root, "m_Operators", "operators", "particles/long_list.zpcf");
		state.PauseTiming();
		const int kept = root.FindMemberNoHint("m_Operators")->GetArrayElementCount();
		ClearParticleImportWarnings();
		state.ResumeTiming();
		if (kept != count - count / 2)
		{
			state.SkipWithError("the list kept the wrong number of operators");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_OperatorListHalfDropped)->Arg(4000)->Arg(16000)->Arg(64000)->Arg(128000)->Unit(benchmark::kMillisecond);
