// Shared set-up of the operation tests: a host answering traces from a small scene, a probe element that records
// the evaluation state it meets, definitions run from text, and a converter that writes every call into a log.
#pragma once

#include "evaluationtesthelpers.h"
#include "smartproptesthelpers.h"

#include <gtest/gtest.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropdefinitionheader.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartproproot.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace operationtest
{
// The scene: the ground plane z = 0 (normal up), a wall at x = 50 (its normal facing the tracer), and open sky
// everywhere else. Each
// request is recorded with its filter flags.
class CSceneHost final : public CSmartPropEvaluator
{
public:
	// Treats the ray as start + direction * t and keeps the smallest t. The requested distance is
	// compared with t directly, so it is a length only if the direction has length one. From (0,
	// 0, 100) straight down with distance 1000, t is 100 and the hit is at (0, 0, 0).
	bool Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result) override
	{
		// Recorded before the scene is tested, so requests that miss are in the list too.
		m_Requests.push_back(request);
		const Vector& s = request.m_vStart;
		const Vector& d = request.m_vDirection;
		// Starts at the full distance, and the tests below use <=, so a surface exactly at the end
		// of the ray still counts.
		float best = request.m_flDistance;
		bool hit = false;
		// The ground is hit only from above or from on it. Requiring d.z below zero also keeps the
		// division from having a zero divisor.
		if (d.z < 0.0f && s.z >= 0.0f)
		{
			const float t = -s.z / d.z;
			if (t <= best)
			{
				best = t;
				result.m_vNormal = Vector{0.0f, 0.0f, 1.0f};
				result.m_pHitObject = &m_Ground;
				hit = true;
			}
		}
		// The ray must head towards the wall from its own side, which makes t zero or more in both
		// cases: from x = 80 with d.x = -1, t is (50 - 80) / -1 = 30.
		if ((d.x > 0.0f && s.x <= 50.0f) || (d.x < 0.0f && s.x >= 50.0f))
		{
			const float t = (50.0f - s.x) / d.x;
			// The wall is tested second, so it wins a tie. From (0, 0, 50) along (1, 0, -1) both
			// surfaces have t = 50, and the wall is reported.
			if (t <= best)
			{
				best = t;
				result.m_vNormal = Vector{d.x > 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f};
				result.m_pHitObject = &m_Wall;
				hit = true;
			}
		}
		// On a miss the result is left as the caller passed it in.
		if (hit)
			result.m_vPosition = s + d * best;
		return hit;
	}
	bool AllowsExperimentalNodeSets() override { return m_bAllowExperimental; }

	// The values of m_Ground and m_Wall do not matter. Their addresses serve as the identities of
	// the hit objects and stay valid as long as the host lives.
	int m_Ground = 0;
	int m_Wall = 0;
	bool m_bAllowExperimental = true;
	// Grows over repeated evaluations; nothing here clears it.
	std::vector<SmartPropTraceRequest_t> m_Requests;
};

// Records what the evaluation state is when it runs (after its modifiers).
class CProbeElement final : public CSmartPropElement
{
public:
	void Evaluate(CSmartPropEvaluationContext& context) override
	{
		// Tells whether the probe was reached. If it stays at zero, the other members still hold
		// what an earlier run left there, or their initial values.
		++m_nRuns;
		m_Transform = context.GetTransform();
		m_Tint = context.GetTintColor();
		m_vNormal = context.GetSurfaceNormal();
		m_pSurface = context.GetSurface();
		m_Floats.clear();
		m_Vectors.clear();
		m_Colors.clear();
		m_Strings.clear();
		// Each watched name is read through all four getters, whatever its type, so a test has to
		// look in the map that fits the variable. For the vector and the colour, the map first
		// creates an entry and the getter then writes into it.
		for (const std::string& name : m_Watch)
		{
			m_Floats[name] = context.GetFloatVariable(name.c_str());
			context.GetVectorVariable(m_Vectors[name], name.c_str());
			context.GetColorVariable(m_Colors[name], name.c_str());
			m_Strings[name] = context.GetStringVariable(name.c_str());
		}
	}
	// Has to be filled before the run, as the variables are read during the evaluation.
	std::vector<std::string> m_Watch;
	std::map<std::string, float> m_Floats;
	std::map<std::string, Vector> m_Vectors;
	std::map<std::string, Color> m_Colors;
	std::map<std::string, std::string> m_Strings;
	int m_nRuns = 0;
	CTransform m_Transform;
	Color m_Tint;
	Vector m_vNormal{0.0f, 0.0f, 0.0f};
	void* m_pSurface = nullptr;
};

// A definition from text; its first top-level element's modifiers apply to a probe placed after it (the element
// is a modify-state element, so its changes carry on).
struct OperationRun_t
{
	SmartPropDefinitionResource_t m_Definition;
	CProbeElement m_Probe;
	CSceneHost m_Host;
	CSmartPropPartSet m_Parts;
	// Handed to the context before an evaluation and collected again after it, so the records of
	// one run are the input of the next.
	CUtlVector<SmartPropElementConfig_t> m_Configs;
	CUtlVector<SmartPropLocator_t> m_Locators;
	CTransform m_Object;
	Color m_ObjectTint{255, 255, 255, 255};

	// The root holds a pointer to m_Probe, which is a member and not a heap object. Members are
	// destroyed in reverse order, the probe before the definition, so it must be taken out of the
	// children first. The root is null if nothing was loaded.
	~OperationRun_t()
	{
		if (m_Definition.m_pRoot)
			m_Definition.m_pRoot->m_Children.FindAndRemove(&m_Probe);
	}

	// Loads the definition and runs it; the probe follows the definition's own children.
	void Run(const char* text)
	{
		// The text is parsed on the first call only. A later call with another text evaluates the
		// definition already loaded, so a new definition needs a new OperationRun_t.
		if (!m_Definition.m_pRoot)
		{
			CUtlString error;
			m_Definition.m_pRoot = LoadSmartPropRootFromText(text, "test.zsmart", &error);
			// A fatal check returns from Run but not from the test that called it, and the
			// evaluation below is then skipped.
			ASSERT_NE(m_Definition.m_pRoot, nullptr) << error.Get();
			EXPECT_TRUE(error.IsEmpty()) << error.Get();
			// Differs from the 1 that Definition gives to its element, so the two keep separate
			// ids.
			m_Probe.m_nElementID = 99;
			m_Definition.m_pRoot->m_Children.AddToTail(&m_Probe);
		}
		Evaluate();
	}
	void Evaluate()
	{
		// Parts and the run counter start afresh for each evaluation, while the instance records
		// and the host's requests carry over.
		m_Parts.Purge();
		m_Probe.m_nRuns = 0;
		CSmartPropEvaluationContext context(&m_Host, nullptr, &m_Parts);
		// Records must be set before the evaluation and can be collected only after it, while the
		// context still exists.
		context.SetInstanceRecords(&m_Configs);
		context.Evaluate(&m_Definition, m_Object, m_ObjectTint, nullptr);
		context.CollectInstanceRecords(&m_Configs);
		context.CollectLocators(&m_Locators);
	}
};

// A definition text with the given variables (a KV3 array body) and one modify-state element holding the
// modifiers (a KV3 array body).
inline std::string Definition(const std::string& variables, const std::string& modifiers)
{
	// The variables are joined in as they are. VectorVariable and FloatVariable end in a comma, so
	// their results can be strung together without further punctuation.
	return "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
		   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_Variables = [ " +
		variables + " ] m_Children = [ { _class = \"CSmartPropElement_ModifyState\" m_nElementID = 1 m_Modifiers = [ " + modifiers +
		" ] } ] }";
}

inline std::string VectorVariable(const char* name)
{
	// The default of 9s stands out: a test that expects other numbers can tell a variable that was
	// written from one left alone.
	return std::string("{ _class = \"CSmartPropVariable_Vector3D\" m_VariableName = \"") + name + "\" m_DefaultValue = [ 9.0, 9.0, 9.0 ] },";
}
inline std::string FloatVariable(const char* name)
{
	// The default of -1 plays the same part as the 9s of the vector.
	return std::string("{ _class = \"CSmartPropVariable_Float\" m_VariableName = \"") + name + "\" m_DefaultValue = -1.0 },";
}

inline std::string VectorText(const Vector& v)
{
	char text[96];
	// Adding 0.0 turns a negative zero into a positive one, but a small value such as -0.0004
	// still prints as -0.000, which the loop below handles.
	std::snprintf(text, sizeof(text), "(%.3f, %.3f, %.3f)", double(v.x) + 0.0, double(v.y) + 0.0, double(v.z) + 0.0);
	// Negative zero prints as -0.000; a value that rounds to zero is shown as 0.
	std::string s(text);
	// Ends because each replacement removes a minus sign. Three decimals are printed, so the match
	// is always a whole number and never the start of a longer one.
	for (size_t at = s.find("-0.000"); at != std::string::npos; at = s.find("-0.000"))
		s.replace(at, 6, "0.000");
	return s;
}

// Every call on the converter becomes a line; cells are numbered handles, attributes show as their stored text.
class CLoggingConverter final : public ISmartPropPulseConverter
{
public:
	// Turns a handle back into its number; null gives 0. Handles are never dereferenced.
	static int Id(const SmartPropPulseCell_t* cell) { return int(reinterpret_cast<intptr_t>(cell)); }
	// The one place where cells are made, so numbering and refusal work alike for the create calls
	// that use it.
	SmartPropPulseCell_t* Cell(const std::string& what)
	{
		if (m_bFail)
		{
			Log("refuse " + what);
			return nullptr;
		}
		Log("cell " + std::to_string(++m_nCells) + " " + what);
		// Counting starts at 1, so a created cell is never null.
		return reinterpret_cast<SmartPropPulseCell_t*>(intptr_t(m_nCells));
	}
	// KV3 text on one line: runs of white space become one space.
	static std::string Flat(const KeyValues3& value)
	{
		// The text "{\n\ta = 1\n}\n" becomes "{ a = 1 }". White space inside quoted strings is
		// folded as well. Leading space is dropped here, trailing space after the loop.
		std::string out;
		for (char c : smartproptest::KV3Text(value))
		{
			const bool space = c == ' ' || c == '\n' || c == '\t';
			if (space && (out.empty() || out.back() == ' '))
				continue;
			out += space ? ' ' : c;
		}
		while (!out.empty() && out.back() == ' ')
			out.pop_back();
		return out;
	}
	static std::string Attribute(const CEvaluatedAttribute& attribute)
	{
		// Goes through the stored form, so a literal shows as its value and a bound attribute as a
		// table such as { m_SourceName = "Turn" }.
		KeyValues3 value;
		attribute.SaveKV3(value);
		return Flat(value);
	}
	void Log(const std::string& line) { m_Log += line + "\n"; }

	void ReportMessage(int severity, const char* text) override { Log("report " + std::to_string(severity) + " " + text); }
	SmartPropPulseCell_t* CreateCell(const char* name) override { return Cell(name); }
	SmartPropPulseCell_t* CreateRequirementCell(SmartPropPulseCell_t* cell, const char* className) override
	{
		return Cell(std::string("requirement ") + className + " on " + std::to_string(Id(cell)));
	}
	SmartPropPulseCell_t* CreateSetVariableStep(const char* name, const CSmartPropAttributeVariableValue& value) override
	{
		return Cell(std::string("set variable ") + name + " = " + Attribute(value));
	}
	SmartPropPulseCell_t* CreateValueCell(const char* className) override { return Cell(std::string("value ") + className); }
	SmartPropPulseCell_t* CreateOutputToVariableStep(const char* name, SmartPropPulseCell_t* node, const char* output) override
	{
		return Cell(std::string("output ") + std::to_string(Id(node)) + "." + output + " to " + name);
	}
	// The converter offers no reference cell, and the test for a reference below answers no.
	SmartPropPulseCell_t* GetSmartPropReferenceCell() override { return nullptr; }
	bool TestSmartPropReference(const char*) override { return false; }
	SmartPropPulseCell_t* CreateEnabledGate(const CEvaluatedAttribute& enabled) override { return Cell("gate " + Attribute(enabled)); }
	void ApplyEnabledState(const CEvaluatedAttribute& enabled, SmartPropPulseCell_t* cell) override
	{
		Log("enabled " + std::to_string(Id(cell)) + " " + Attribute(enabled));
	}
	void BindCellProperty(SmartPropPulseCell_t* cell, const char* name, const CEvaluatedAttribute& attribute) override
	{
		Log("bind " + std::to_string(Id(cell)) + "." + name + " = " + Attribute(attribute));
	}
	void BindCellPropertyToComparison(SmartPropPulseCell_t* cell, const char* name,
		const CSmartPropVariableComparison& comparison) override
	{
		Log("bind " + std::to_string(Id(cell)) + "." + name + " = compare " + comparison.m_Name.Get() + " " +
			std::to_string(comparison.m_Comparison) + " " + smartproptest::ToText(comparison.m_Value));
	}
	void BindCellArrayProperty(SmartPropPulseCell_t* cell, const char* name, const CEvaluatedAttribute*, int count) override
	{
		// Logs just the number of elements, not their values.
		Log("bind array " + std::to_string(Id(cell)) + "." + name + " count " + std::to_string(count));
	}
	void ProvideCellResult(SmartPropPulseCell_t* node, const char* output, const char* flag, const char* variable) override
	{
		// The quotes make an output without a variable visible as ''.
		Log("result " + std::to_string(Id(node)) + "." + output + " via " + flag + " to '" + variable + "'");
	}
	void SetCellInputRandom(SmartPropPulseCell_t* node, const char* input, float min, float max) override
	{
		// std::to_string prints six decimals, which is why the expected logs have 1.000000 here
		// but 1.0 for bound attributes.
		Log("random " + std::to_string(Id(node)) + "." + input + " " + std::to_string(min) + " " + std::to_string(max));
	}
	void SetCellInputConstant(SmartPropPulseCell_t* node, const char* input, float value) override
	{
		Log("constant " + std::to_string(Id(node)) + "." + input + " " + std::to_string(value));
	}
	void ConnectCellOutput(SmartPropPulseCell_t* target, const char* input, SmartPropPulseCell_t* source, const char* output) override
	{
		Log("connect " + std::to_string(Id(target)) + "." + input + " <- " + std::to_string(Id(source)) + "." + output);
	}
	void SetCellStaticAttribute(SmartPropPulseCell_t* cell, const char* name, const KeyValues3& value) override
	{
		Log("static " + std::to_string(Id(cell)) + "." + name + " = " + Flat(value));
	}
	void BeginOutflowList(SmartPropPulseOutflowList_t** out, SmartPropPulseCell_t* cell, const char* name) override
	{
		*out = reinterpret_cast<SmartPropPulseOutflowList_t*>(intptr_t(Id(cell)));
		// The handle of the list is the number of its cell, so the "end list" line shows which
		// list is being closed.
		Log("begin list " + std::to_string(Id(cell)) + "." + name);
	}
	void BeginOutflow() override { Log("begin outflow"); }
	void EndOutflow() override { Log("end outflow"); }
	void EndOutflowList(SmartPropPulseOutflowList_t* handle) override
	{
		Log("end list " + std::to_string(int(reinterpret_cast<intptr_t>(handle))));
	}
	SmartPropPulseCell_t* CreateSaveStateStep(const char* name) override { return Cell(std::string("save state ") + name); }
	SmartPropPulseCell_t* CreateRestoreStateStep(const char* name) override { return Cell(std::string("restore state ") + name); }

	std::string m_Log;
	int m_nCells = 0;
	// Set by a test before converting, to make Cell return null.
	bool m_bFail = false;
};
} // namespace operationtest
