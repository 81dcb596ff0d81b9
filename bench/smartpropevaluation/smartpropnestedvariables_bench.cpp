// A definition that places n nested smart props, each with variables of its own, beside the outer definition's model
// placed between them: every nested definition binds its variables for expressions and the outer ones come back
// after it, so the same few expression texts are run under two alternating bindings n times. The floor places the
// same n nested definitions and outer models when both definitions bind one variable of the same name (the binding
// then stays); the cost per nested definition should be close to the floor's and flat over n.
#include <benchmark/benchmark.h>

#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproproot.h>

#include <cstdlib>

namespace
{
CSmartPropElement_Model* ScaledModel(int32 id, const char* model, const char* expressionX, const char* expressionY)
{
	CSmartPropElement_Model* element = new CSmartPropElement_Model(model);
	element->m_nElementID = id;
	element->m_vModelScale.m_nMode = SMARTPROP_VALUE_COMPONENTS;
	element->m_vModelScale.m_Components[0].SetForm(SMARTPROP_VALUE_EXPRESSION, expressionX);
	element->m_vModelScale.m_Components[1].SetForm(SMARTPROP_VALUE_EXPRESSION, expressionY);
	return element;
}

void AddFloatVariable(CSmartPropRoot* root, const char* name, float value)
{
	CSmartPropVariable_Float* variable = new CSmartPropVariable_Float;
	variable->m_VariableName.Set(name);
	variable->m_DefaultValue = value;
	root->m_Variables.AddToTail(variable);
}

// The outer definition places count copies of (outer model, nested reference); the nested one places one model.
struct NestedFixture_t
{
	SmartPropDefinitionResource_t m_Inner;
	SmartPropDefinitionResource_t m_Outer;

	NestedFixture_t(int count, bool sameNames)
	{
		CSmartPropRoot* inner = new CSmartPropRoot;
		AddFloatVariable(inner, sameNames ? "Scale" : "Width", 2.0f);
		if (!sameNames)
			AddFloatVariable(inner, "Height", 3.0f);
		inner->m_Children.AddToTail(sameNames ? ScaledModel(1, "models/inner.zmdl", "Scale * 2", "Scale + 1")
											  : ScaledModel(1, "models/inner.zmdl", "Width * 2", "Height + 1"));
		inner->TakeOwnershipOfTree();
		m_Inner.m_pRoot = inner;
		m_Inner.m_Name.SetName("smartprops/inner.zsmart");

		CSmartPropRoot* outer = new CSmartPropRoot;
		AddFloatVariable(outer, "Scale", 1.5f);
		int32 id = 1;
		for (int i = 0; i < count; ++i)
		{
			outer->m_Children.AddToTail(ScaledModel(id++, "models/outer.zmdl", "Scale * 2 + InstanceIndex()", "Scale > 1 ? Scale : 1"));
			CSmartPropElement_SmartProp* reference = new CSmartPropElement_SmartProp;
			reference->m_nElementID = id++;
			reference->m_nResolvedSmartPropIndex = 0;
			outer->m_Children.AddToTail(reference);
		}
		outer->TakeOwnershipOfTree();
		m_Outer.m_pRoot = outer;
		m_Outer.m_Name.SetName("smartprops/outer.zsmart");
		m_Outer.m_ReferencedData.AddToTail(&m_Inner);
	}
};

void RunNested(benchmark::State& state, bool sameNames)
{
	const int count = int(state.range(0));
	NestedFixture_t fixture(count, sameNames);
	for (auto _ : state)
	{
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(&fixture.m_Outer, CTransform(), Color(255, 255, 255, 255), nullptr);
		if (parts.PartCount() != 2 * count)
			std::abort();
		benchmark::DoNotOptimize(parts.m_Parts.Base());
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_NestedDefinitionsWithOwnVariables(benchmark::State& state) { RunNested(state, false); }
BENCHMARK(BM_NestedDefinitionsWithOwnVariables)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_Floor_NestedDefinitionsWithTheSameVariable(benchmark::State& state) { RunNested(state, true); }
BENCHMARK(BM_Floor_NestedDefinitionsWithTheSameVariable)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
} // namespace
