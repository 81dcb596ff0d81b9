// A definition of 100 groups of 100 models, each model scaled by two expressions over a variable, evaluated into a
// part set; the floor runs the same expressions on variables bound once and adds the same 10,000 parts directly.
// Saving and restoring states under n distinct names, at several sizes, shows how the saved-state lookup grows; so does
// binding the same n variable names again.
#include <benchmark/benchmark.h>

#include <plinth0/bufferstring.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropexpressionenvironment.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproproot.h>
#include <smartprops/smartpropvariabletable.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kGroups = 100;
constexpr int kModelsPerGroup = 100;
const char* const kExpressionX = "Scale * 2 + InstanceIndex()";
const char* const kExpressionY = "Scale > 1 ? Scale : 1";

struct Fixture
{
	SmartPropDefinitionResource_t definition;

	Fixture()
	{
		CSmartPropRoot* root = new CSmartPropRoot;
		root->m_nMaxDepth.m_Components[0].m_Value.SetInt(8);
		CSmartPropVariable_Float* scale = new CSmartPropVariable_Float;
		scale->m_VariableName.Set("Scale");
		scale->m_DefaultValue = 1.5f;
		root->m_Variables.AddToTail(scale);
		int32 id = 1;
		for (int g = 0; g < kGroups; ++g)
		{
			CSmartPropElement_Group* group = new CSmartPropElement_Group;
			group->m_nElementID = id++;
			for (int m = 0; m < kModelsPerGroup; ++m)
			{
				CSmartPropElement_Model* model = new CSmartPropElement_Model(m % 2 ? "models/a.zmdl" : "models/b.zmdl");
				model->m_nElementID = id++;
				model->m_vModelScale.m_nMode = SMARTPROP_VALUE_COMPONENTS;
				model->m_vModelScale.m_Components[0].SetForm(SMARTPROP_VALUE_EXPRESSION, kExpressionX);
				model->m_vModelScale.m_Components[1].SetForm(SMARTPROP_VALUE_EXPRESSION, kExpressionY);
				group->m_Children.AddToTail(model);
			}
			root->m_Children.AddToTail(group);
		}
		root->TakeOwnershipOfTree();
		definition.m_pRoot = root;
	}
};

Fixture& GetFixture()
{
	static Fixture f;
	return f;
}

void BM_EvaluateDefinition(benchmark::State& state)
{
	Fixture& f = GetFixture();
	for (auto _ : state)
	{
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(&f.definition, CTransform(), Color(255, 255, 255, 255), nullptr);
		if (parts.PartCount() != kGroups * kModelsPerGroup)
			std::abort();
		benchmark::DoNotOptimize(parts.m_Parts.Base());
	}
	state.SetItemsProcessed(state.iterations() * kGroups * kModelsPerGroup);
}
BENCHMARK(BM_EvaluateDefinition)->Unit(benchmark::kMillisecond);

// Floor: the two expressions of every part on a variable bound once, and the part added directly.
void BM_Floor_ExpressionsAndAddPart(benchmark::State& state)
{
	CSmartPropExpressionEnvironment env;
	CUtlVector<SmartPropVariableEntry_t> entries;
	SmartPropVariableEntry_t& entry = entries[entries.AddToTail()];
	entry.m_Name.Set("Scale");
	entry.m_nDataType = SMARTPROP_DATATYPE_FLOAT;
	entry.m_flCached[0] = 1.5f;
	env.BindVariables(entries);
	CResourceNameTyped models[2];
	models[0].SetName("models/b.zmdl");
	models[1].SetName("models/a.zmdl");
	CBufferString errors;
	for (auto _ : state)
	{
		CSmartPropPartSet parts;
		for (int i = 0; i < kGroups * kModelsPerGroup; ++i)
		{
			float x = 0.0f, y = 0.0f;
			env.Evaluate(nullptr, kExpressionX, &x, &errors);
			env.Evaluate(nullptr, kExpressionY, &y, &errors);
			SmartPropPart_t& part = parts.AddPart(models[i % 2], -1, -1, -1, SMARTPROP_DEFORMATION_FULL);
			part.m_vNonUniformScale = Vector{x, y, 1.0f};
		}
		benchmark::DoNotOptimize(parts.m_Parts.Base());
	}
	state.SetItemsProcessed(state.iterations() * kGroups * kModelsPerGroup);
}
BENCHMARK(BM_Floor_ExpressionsAndAddPart)->Unit(benchmark::kMillisecond);

// Binding the same n names again with their values elsewhere, as after every nested definition: the programs are
// kept and only the value pointers move, so the cost grows with n alone.
void BM_RebindSameNames(benchmark::State& state)
{
	const int count = int(state.range(0));
	CSmartPropExpressionEnvironment env;
	CUtlVector<SmartPropVariableEntry_t> entries;
	char name[32];
	for (int i = 0; i < count; ++i)
	{
		SmartPropVariableEntry_t& entry = entries[entries.AddToTail()];
		std::snprintf(name, sizeof(name), "var%d", i);
		entry.m_Name.Set(name);
		entry.m_nDataType = i % 2 ? SMARTPROP_DATATYPE_VECTOR3 : SMARTPROP_DATATYPE_FLOAT;
	}
	env.BindVariables(entries);
	CUtlVector<SmartPropVariableEntry_t> copies[2] = {entries, entries};
	int which = 0;
	for (auto _ : state)
	{
		env.BindVariables(copies[which]);
		which ^= 1;
	}
	benchmark::DoNotOptimize(env.CachedProgramCount());
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RebindSameNames)->Arg(16)->Arg(128)->Arg(1024);

// n states saved under distinct names, each saved again and restored: every name is new once and found twice.
void BM_SaveStatesByName(benchmark::State& state)
{
	const int count = int(state.range(0));
	CUtlVector<CUtlString> names;
	for (int i = 0; i < count; ++i)
	{
		CUtlString& name = names[names.AddToTail()];
		name.Format("state_%d", i);
	}
	for (auto _ : state)
	{
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		for (const CUtlString& name : names)
			context.SaveState(name.Get());
		bool all = true;
		for (const CUtlString& name : names)
		{
			context.SaveState(name.Get());
			all = context.RestoreState(name.Get()) && all;
		}
		if (!all)
			std::abort();
		benchmark::DoNotOptimize(all);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SaveStatesByName)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace

