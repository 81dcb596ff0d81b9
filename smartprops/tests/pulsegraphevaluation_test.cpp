// A smart prop evaluated through its graph: the fixture in element form and as a stored graph of the same layout
// give the same parts, choice records and handles, whatever the override actions ask of the pick.
#include "layouttesthelpers.h"
#include "pulsegraphtesthelpers.h"

#include <plinth0/logging.h>
#include <smartprops/smartpropchoice.h>

#include <set>

namespace
{
struct BothForms_t
{
	BothForms_t() : m_Graph(graphtest::ReadData("pickplace_graph.kv3"))
	{
		m_Element.Load(graphtest::ReadData("pickplace.zsmart"));
	}

	// One evaluation of the graph with the configurations its previous run handed back.
	std::string EvaluateGraph(const CUtlVector<SmartPropElementAction_t>* actions, const CTransform& at = CTransform())
	{
		m_GraphParts.Purge();
		m_GraphHandles.Purge();
		SmartPropEvaluationRequest_t request;
		request.m_Transform = at;
		request.m_pElementConfigs = &m_GraphConfigs;
		request.m_pElementActions = actions;
		request.m_pChoiceHandlesOut = &m_GraphHandles;
		EXPECT_TRUE(EvaluateSmartPropPulseGraph(m_Graph.m_Instance, request, m_GraphParts));
		return layouttest::SavePartSet(m_GraphParts);
	}
	std::string EvaluateElements(const CUtlVector<SmartPropElementAction_t>* actions, const CTransform& at = CTransform())
	{
		m_Element.m_Parts.Purge();
		m_ElementHandles.Purge();
		SmartPropEvaluationRequest_t request;
		request.m_Transform = at;
		request.m_pDefinition = m_Element.m_pDefinition;
		request.m_pElementConfigs = &m_Element.m_Configs;
		request.m_pElementActions = actions;
		request.m_pChoiceHandlesOut = &m_ElementHandles;
		EvaluateSmartPropDefinition(request, m_Element.m_Parts);
		return layouttest::SavePartSet(m_Element.m_Parts);
	}

	layouttest::LayoutRun_t m_Element;
	graphtest::CSmartPropGraph m_Graph;
	CSmartPropPartSet m_GraphParts;
	CUtlVector<SmartPropElementConfig_t> m_GraphConfigs;
	CUtlVector<SmartPropChoiceHandle_t> m_GraphHandles, m_ElementHandles;
};

std::string ChoiceRecords(const CUtlVector<SmartPropElementConfig_t>& configs)
{
	std::string out;
	for (const SmartPropElementConfig_t& config : configs)
	{
		for (int i = 0; i < config.m_ElementPath.Count(); ++i)
			out += std::to_string(config.m_ElementPath[i]) + ".";
		out += "=" + std::to_string(config.m_nChoiceValue) + " ";
	}
	return out;
}

std::string Handles(const CUtlVector<SmartPropChoiceHandle_t>& handles)
{
	std::string out;
	for (const SmartPropChoiceHandle_t& h : handles)
		out += std::to_string(h.m_Transform.m_vPosition.x) + "," + std::to_string(h.m_Transform.m_vPosition.z) + " " +
			   std::to_string(h.m_nColor) + " " + std::to_string(h.m_nSize) + "; ";
	return out;
}
} // namespace

TEST(SmartPropGraphEvaluation, PickAndModelsMatchTheElementFormUnderEveryAction)
{
	BothForms_t forms;
	const CTransform at(Vector{64.0f, -32.0f, 8.0f}, 1.5f, Quaternion());
	// Each row runs on the records the rows before it left, in both forms.
	const int32 actions[] = {SMARTPROP_ACTION_KEEP, SMARTPROP_ACTION_NEXT, SMARTPROP_ACTION_KEEP, SMARTPROP_ACTION_PREVIOUS,
		SMARTPROP_ACTION_RANDOMIZE, SMARTPROP_ACTION_NEXT, SMARTPROP_ACTION_NONE, SMARTPROP_ACTION_RANDOMIZE};
	std::set<std::string> placedBarrels;
	for (int32 action : actions)
	{
		CUtlVector<SmartPropElementAction_t> list;
		list[list.AddToTail()].m_nAction = action;
		const std::string elements = forms.EvaluateElements(&list, at);
		const std::string graph = forms.EvaluateGraph(&list, at);
		EXPECT_EQ(graph, elements) << "action " << action;
		EXPECT_EQ(ChoiceRecords(forms.m_GraphConfigs), ChoiceRecords(forms.m_Element.m_Configs)) << "action " << action;
		EXPECT_EQ(Handles(forms.m_GraphHandles), Handles(forms.m_ElementHandles)) << "action " << action;
		ASSERT_GE(forms.m_GraphParts.PartCount(), 1);
		// The crate stands beside the pick in every run; the pick's barrel is the part before it.
		const SmartPropPart_t& last = forms.m_GraphParts.m_Parts.Tail();
		EXPECT_STREQ(last.GetResourceName().GetName(), "models/props/crate.zmdl");
		if (forms.m_GraphParts.PartCount() == 2)
			placedBarrels.insert(forms.m_GraphParts.m_Parts[0].GetResourceName().GetName());
	}
	// Stepping through the choices reached both branches of the graph.
	EXPECT_EQ(placedBarrels.size(), 2u);
}

TEST(SmartPropGraphEvaluation, ModelArgumentsReachThePart)
{
	BothForms_t forms;
	forms.EvaluateGraph(nullptr);
	ASSERT_EQ(forms.m_GraphParts.PartCount(), 2);
	const SmartPropPart_t& crate = forms.m_GraphParts.m_Parts[1];
	EXPECT_STREQ(crate.GetMaterialGroup(), "rusty");
	EXPECT_EQ(crate.GetLodLevel(), 1);
	ASSERT_EQ(crate.m_ElementPath.Count(), 1);
	EXPECT_EQ(crate.m_ElementPath[0], 4);
	const SmartPropPart_t& barrel = forms.m_GraphParts.m_Parts[0];
	ASSERT_EQ(barrel.m_ElementPath.Count(), 2);
	EXPECT_EQ(barrel.m_ElementPath[0], 1);
}

TEST(SmartPropGraphEvaluation, InstancePointsAtNoEvaluationOutsideARun)
{
	BothForms_t forms;
	forms.EvaluateGraph(nullptr);
	EXPECT_EQ(forms.m_Graph.m_Instance.GetEvaluationContext(), nullptr);
	EXPECT_EQ(forms.m_Graph.m_Instance.GetOutput(), nullptr);
}
