// A smart prop evaluated through its graph: the fixture in element form and as a stored graph of the same layout
// (a weighted pick, a moved and randomly scaled model with keys, models placed along a path) give the same parts, choice records and handles,
// whatever the override actions ask of the pick.
#include "layouttesthelpers.h"
#include "pulsegraphtesthelpers.h"

#include <plinth0/logging.h>
#include <smartprops/smartpropchoice.h>

#include <cstring>
#include <initializer_list>
#include <set>

namespace
{
struct BothForms_t
{
	BothForms_t(const std::string& graph = graphtest::ReadData("pickplace_graph.kv3"),
		const std::string& elements = graphtest::ReadData("pickplace.zsmart"))
		: m_Graph(graph)
	{
		m_Element.Load(elements);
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

// The model of the first part whose element path starts with `prefix`; empty when none does.
std::string PartAt(const CSmartPropPartSet& parts, std::initializer_list<int32> prefix)
{
	for (const SmartPropPart_t& part : parts.m_Parts)
	{
		bool match = part.m_ElementPath.Count() >= int(prefix.size());
		int i = 0;
		for (int32 id : prefix)
			match = match && part.m_ElementPath[i++] == id;
		if (match)
			return part.GetResourceName().GetName();
	}
	return std::string();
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
		const std::string barrel = PartAt(forms.m_GraphParts, {1});
		if (!barrel.empty())
			placedBarrels.insert(barrel);
	}
	// Stepping through the choices reached both branches of the graph.
	EXPECT_EQ(placedBarrels.size(), 2u);
}

// The fixture with other weights on the pick's two choices, in both forms.
std::string WithWeights(std::string text, const std::string& first, const std::string& second, const char* a,
	const char* b)
{
	const size_t at = text.find(first);
	EXPECT_NE(at, std::string::npos);
	text.replace(at, first.size(), a);
	const size_t next = text.find(second, at + std::strlen(a));
	EXPECT_NE(next, std::string::npos);
	text.replace(next, second.size(), b);
	return text;
}

TEST(SmartPropGraphEvaluation, ChoiceWeightsDecideThePickInBothForms)
{
	struct Case_t
	{
		const char* m_pszFirst;
		const char* m_pszSecond;
		const char* m_pszPicked; // null: either, as long as both forms agree
	};
	const Case_t cases[] = {
		{"1.0", "0.0", "models/props/barrel_a.zmdl"},
		{"0.0", "1.0", "models/props/barrel_b.zmdl"},
		{"3.0", "1.0", nullptr},
		{"1.0", "3.0", nullptr},
		{"0.25", "0.25", nullptr},
	};
	const std::string graph = graphtest::ReadData("pickplace_graph.kv3");
	const std::string elements = graphtest::ReadData("pickplace.zsmart");
	for (const Case_t& c : cases)
	{
		const std::string graphValue[2] = {std::string("m_Value = ") + c.m_pszFirst + " }",
			std::string("m_Value = ") + c.m_pszSecond + " }"};
		const std::string elementValue[2] = {std::string("m_flWeight = ") + c.m_pszFirst,
			std::string("m_flWeight = ") + c.m_pszSecond};
		BothForms_t forms(WithWeights(graph, "m_Value = 3.0 }", "m_Value = 1.0 }", graphValue[0].c_str(), graphValue[1].c_str()),
			WithWeights(elements, "m_flWeight = 3.0", "m_flWeight = 1.0", elementValue[0].c_str(), elementValue[1].c_str()));
		const std::string expected = forms.EvaluateElements(nullptr);
		EXPECT_EQ(forms.EvaluateGraph(nullptr), expected) << c.m_pszFirst << " " << c.m_pszSecond;
		if (c.m_pszPicked)
		{
			EXPECT_EQ(PartAt(forms.m_GraphParts, {1}), c.m_pszPicked) << c.m_pszFirst << " " << c.m_pszSecond;
		}
	}
}

TEST(SmartPropGraphEvaluation, ModelArgumentsAndPathPlacementsReachTheParts)
{
	BothForms_t forms;
	forms.EvaluateGraph(nullptr);
	const CSmartPropPartSet& parts = forms.m_GraphParts;
	int posts = 0;
	for (const SmartPropPart_t& part : parts.m_Parts)
	{
		const std::string model = part.GetResourceName().GetName();
		if (model == "models/props/crate.zmdl")
		{
			EXPECT_STREQ(part.GetMaterialGroup(), "rusty");
			EXPECT_EQ(part.GetLodLevel(), 1);
			// Moved up 16 and scaled by a draw in [0.5, 1.5] before it was placed.
			EXPECT_FLOAT_EQ(part.m_Transform.m_vPosition.z, 16.0f);
			EXPECT_GE(part.m_Transform.m_flScale, 0.5f);
			EXPECT_LE(part.m_Transform.m_flScale, 1.5f);
			EXPECT_NE(part.m_Transform.m_flScale, 1.0f);
			ASSERT_EQ(part.m_ElementPath.Count(), 1);
			EXPECT_EQ(part.m_ElementPath[0], 4);
		}
		else if (model == "models/props/post.zmdl")
		{
			// The place, the position's instance index, the post.
			ASSERT_EQ(part.m_ElementPath.Count(), 3);
			EXPECT_EQ(part.m_ElementPath[0], 5);
			EXPECT_EQ(part.m_ElementPath[2], 6);
			++posts;
		}
		else
		{
			ASSERT_EQ(part.m_ElementPath.Count(), 2) << model;
			EXPECT_EQ(part.m_ElementPath[0], 1) << model;
			EXPECT_EQ(model == "models/props/barrel_b.zmdl" ? 2.0f : 1.0f, part.m_vNonUniformScale.x) << model;
		}
	}
	// The default path runs 200 units: positions every 60 units and its two control points.
	EXPECT_GE(posts, 4);
}

TEST(SmartPropGraphEvaluation, InstancePointsAtNoEvaluationOutsideARun)
{
	BothForms_t forms;
	forms.EvaluateGraph(nullptr);
	EXPECT_EQ(forms.m_Graph.m_Instance.GetEvaluationContext(), nullptr);
	EXPECT_EQ(forms.m_Graph.m_Instance.GetOutput(), nullptr);
}
