// Test doubles for evaluation tests: an attribute context answering from tables, and a host answering traces.
#pragma once

#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropevaluator.h>

#include <map>
#include <string>
#include <vector>

namespace smartproptest
{
// Variables by name (any KV3 value) and expression results by text; records what was asked.
class CTableAttributeContext final : public IAttributeEvaluationContext
{
public:
	// A name that is not in the table reads from the null value Find hands back, and the "" passed
	// here is then the fallback.
	const char* GetStringVariable(const char* name) override { return Find(name).GetString(""); }
	bool GetBoolVariable(const char* name) override { return Find(name).GetBool(); }
	int32 GetIntVariable(const char* name) override { return Find(name).GetInt32(); }
	float GetFloatVariable(const char* name) override { return Find(name).GetFloat(); }
	void GetVector2DVariable(Vector2D& out, const char* name) override
	{
		// Zeroed first, so a component that GetFloatArray leaves unwritten comes out as 0 and not
		// as an indeterminate value.
		float f[2] = {};
		// Find returns a const reference, hence the cast. For an unknown name it refers to the
		// shared static null, so a call made through the cast must only read.
		const_cast<KeyValues3&>(Find(name)).GetFloatArray(2, f);
		out = Vector2D{f[0], f[1]};
	}
	void GetVectorVariable(Vector& out, const char* name) override
	{
		float f[3] = {};
		const_cast<KeyValues3&>(Find(name)).GetFloatArray(3, f);
		out = Vector{f[0], f[1], f[2]};
	}
	void GetVector4DVariable(Vector4D& out, const char* name) override
	{
		float f[4] = {};
		const_cast<KeyValues3&>(Find(name)).GetFloatArray(4, f);
		out = Vector4D{f[0], f[1], f[2], f[3]};
	}
	void GetColorVariable(Color& out, const char* name) override { out = const_cast<KeyValues3&>(Find(name)).GetColor(); }
	void GetAnglesVariable(QAngle& out, const char* name) override
	{
		float f[3] = {};
		const_cast<KeyValues3&>(Find(name)).GetFloatArray(3, f);
		out = QAngle(f[0], f[1], f[2]);
	}
	float EvaluateFloatExpression(const char* text) override
	{
		// Recorded before the lookup, so m_Asked also holds texts without a result, in call order
		// and with repeats. A bool expression passes through here too and adds one entry.
		m_Asked.push_back(text);
		auto it = m_Expressions.find(text);
		return it == m_Expressions.end() ? 0.0f : it->second;
	}
	bool EvaluateBoolExpression(const char* text) override
	{
		const float f = EvaluateFloatExpression(text);
		// Values within 0.0001 of zero count as false: 0.00005 is false, while 0.5 and -1 are
		// true. A text without a result gives 0 and so false.
		return f > 0.0001f || f < -0.0001f;
	}

	// Creates the entry on first use and returns the existing one afterwards. The reference stays
	// valid while more names are added, because std::map does not move its elements.
	KeyValues3& Set(const char* name) { return m_Variables[name]; }
	std::map<std::string, KeyValues3> m_Variables;
	std::map<std::string, float> m_Expressions;
	std::vector<std::string> m_Asked;

private:
	const KeyValues3& Find(const char* name)
	{
		// Static because Find returns a reference, which must outlive the call.
		static const KeyValues3 null;
		auto it = m_Variables.find(name ? name : "");
		return it == m_Variables.end() ? null : it->second;
	}
};

// Answers every trace with one surface and records the requests.
class CTableHost final : public CSmartPropEvaluator
{
public:
	bool Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result) override
	{
		// Stored before the hit test, so a trace that misses is recorded as well. On a miss the
		// caller's result is left untouched.
		m_Requests.push_back(request);
		if (!m_bHit)
			return false;
		result = m_Result;
		return true;
	}
	bool AllowsExperimentalNodeSets() override { return m_bAllowExperimental; }

	bool m_bHit = true;
	bool m_bAllowExperimental = false;
	SmartPropTraceResult_t m_Result;
	std::vector<SmartPropTraceRequest_t> m_Requests;
};
} // namespace smartproptest

#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>

namespace smartproptest
{
// A KV3 value from text without a header ("{ a = 1 }", "[1, 2]", "3.5").
inline KeyValues3 ParseKV3(const char* text)
{
	KeyValues3 out;
	CUtlString error;
	LoadKV3Text_NoHeader(&out, &error, text);
	return out;
}

inline std::string KV3Text(const KeyValues3& value)
{
	CUtlString text, error;
	SaveKV3Text_NoHeader(&value, &error, &text);
	// Building a std::string from a null pointer is undefined, so a null text becomes an empty
	// one.
	return text.Get() ? text.Get() : "";
}
} // namespace smartproptest
