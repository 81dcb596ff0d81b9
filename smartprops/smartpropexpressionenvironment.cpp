#include <smartprops/smartpropexpressionenvironment.h>

#include <generic_expr/mathexpressioncompiler.h>
#include <generic_expr/mathexpressioncontext.h>
#include <generic_expr/mathexpressionruntime.h>
#include <smartprops/caselessnameindex.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropvariabletable.h>

#include <cmath>
#include <strings.h>

uint32 CSmartPropExpressionEnvironment::CaselessHash_t::operator()(const char* text) const { return HashCaselessName(text); }

bool CSmartPropExpressionEnvironment::CaselessEqual_t::operator()(const char* a, const char* b) const { return strcasecmp(a, b) == 0; }

namespace
{
CSmartPropEvaluationContext* ContextOf(CMathExpressionRuntime* runtime)
{
	return runtime ? static_cast<CSmartPropEvaluationContext*>(runtime->m_pHost) : nullptr;
}

float32 InstanceCount(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	return c ? float32(c->GetLayoutValues().m_nInstanceCount) : 0.0f;
}
float32 InstanceIndex(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	return c ? float32(c->GetLayoutValues().m_nInstanceIndex) : 0.0f;
}
float32 EvaluationDepth(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	return c ? float32(c->GetEvaluationDepth()) : 0.0f;
}
float32 MaxEvaluationDepth(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	return c ? float32(c->GetMaxEvaluationDepth()) : 0.0f;
}
float32 PathParameter(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	return c ? c->GetLayoutValues().m_flPathParameter : 0.0f;
}
float32 LinearScale(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	return c ? c->GetLayoutValues().m_flLinearScale : 1.0f;
}
float32 LineLength(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	return c ? c->GetLayoutValues().m_flLineLength : 0.0f;
}
float32 RandomFloatFn(CMathExpressionRuntime* r, const float32* args, int count)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	if (!c || count != 2)
		return 0.0f;
	return c->RandomFloat(args[0], args[1], 0.0f);
}
int32 TruncToInt(float f)
{
	const float t = std::trunc(f);
	if (!(t >= -2147483648.0f && t < 2147483648.0f))
		return t > 0 ? 2147483647 : int32(-2147483647 - 1);
	return int32(t);
}
float32 RandomIntFn(CMathExpressionRuntime* r, const float32* args, int count)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	if (!c || count != 2)
		return 0.0f;
	return float32(c->RandomInt(TruncToInt(args[0]), TruncToInt(args[1])));
}
} // namespace

CSmartPropExpressionEnvironment::CSmartPropExpressionEnvironment()
{
	m_pMathContext = new CMathExpressionContext;
	m_pMathContext->RegisterBuiltins();
	m_pMathContext->RegisterFunction("InstanceCount", 0, false, InstanceCount);
	m_pMathContext->RegisterFunction("InstanceIndex", 0, false, InstanceIndex);
	m_pMathContext->RegisterFunction("EvaluationDepth", 0, false, EvaluationDepth);
	m_pMathContext->RegisterFunction("MaxEvaluationDepth", 0, false, MaxEvaluationDepth);
	m_pMathContext->RegisterFunction("PathParameter", 0, false, PathParameter);
	m_pMathContext->RegisterFunction("LinearScale", 0, false, LinearScale);
	m_pMathContext->RegisterFunction("LineLength", 0, false, LineLength);
	m_pMathContext->RegisterFunction("RandomFloat", 2, false, RandomFloatFn);
	m_pMathContext->RegisterFunction("RandomInt", 2, false, RandomIntFn);
	m_pRunner = new CMathExpressionRuntime(*m_pMathContext);
	m_pRunner->m_pHost = nullptr;
}

CSmartPropExpressionEnvironment::~CSmartPropExpressionEnvironment()
{
	DeletePrograms();
	delete m_pRunner;
	delete m_pMathContext;
}

void CSmartPropExpressionEnvironment::DeletePrograms()
{
	for (int i = m_ProgramCache.FirstIndex(); i >= 0; i = m_ProgramCache.NextIndex(i))
		delete m_ProgramCache.Element(i);
	m_ProgramCache.RemoveAll();
	m_FailureIndex.RemoveAll();
	for (Failure_t* failure : m_Failures)
		delete failure;
	m_Failures.Purge();
}

int CSmartPropExpressionEnvironment::CachedProgramCount() const { return m_ProgramCache.Count(); }

const CMathExpressionProgram* CSmartPropExpressionEnvironment::GetOrCompileProgram(const char* text, CBufferString* errors)
{
	const char* key = text ? text : "";
	const int found = m_ProgramCache.Find(key);
	if (found >= 0)
		return m_ProgramCache.Element(found);
	const int failed = m_FailureIndex.Find(key);
	if (failed >= 0)
	{
		if (errors)
			errors->Append(m_Failures[m_FailureIndex.Element(failed)]->m_Errors.Get());
		return nullptr;
	}
	CMathExpressionProgram* program = new CMathExpressionProgram;
	program->m_Expression.Set(key);
	CMathExpressionCompiler compiler;
	CBufferString messages;
	if (!compiler.Compile(key, *m_pMathContext, *program, &messages))
	{
		delete program;
		Failure_t* failure = new Failure_t;
		failure->m_Text.Set(key);
		failure->m_Errors.Set(messages.Get());
		m_Failures.AddToTail(failure);
		m_FailureIndex.Insert(failure->m_Text.Get(), m_Failures.Count() - 1);
		if (errors)
			errors->Append(messages.Get());
		return nullptr;
	}
	if (errors)
		errors->Append(messages.Get());
	m_ProgramCache.Insert(program->m_Expression.Get(), program);
	return program;
}

bool CSmartPropExpressionEnvironment::Evaluate(CSmartPropEvaluationContext* context, const char* text, float* out, CBufferString* errors)
{
	float local = 0.0f;
	float* slot = out ? out : &local;
	*slot = 0.0f;
	m_pRunner->m_pHost = context;
	bool success = false;
	if (const CMathExpressionProgram* program = GetOrCompileProgram(text, errors))
		success = m_pRunner->Run(*program, slot, errors);
	m_pRunner->m_pHost = nullptr;
	return success;
}

void CSmartPropExpressionEnvironment::BindVariables(CUtlVector<SmartPropVariableEntry_t>& entries)
{
	bool same = entries.Count() == m_BoundNames.Count();
	for (int i = 0; same && i < entries.Count(); ++i)
	{
		same = m_BoundComponents[i] == SmartPropDataTypeComponentCount(entries[i].m_nDataType) &&
			   CaselessEqual_t()(m_BoundNames[i].Get() ? m_BoundNames[i].Get() : "", entries[i].m_Name.Get() ? entries[i].m_Name.Get() : "");
	}
	if (same)
	{
		// Same names in the same order: the same slots, as the full binding gave them. Only the values moved. The
		// slots are not looked up again by token: an entry that was never registered (its name, or its name's token,
		// already taken) would find the other entry's variable and take it over.
		for (int i = 0; i < entries.Count(); ++i)
		{
			if (m_BoundSlots[i] >= 0)
				m_pRunner->SetVariableAddress(m_BoundSlots[i], entries[i].m_flCached);
		}
		return;
	}
	m_BoundNames.SetCount(entries.Count());
	m_BoundComponents.SetCount(entries.Count());
	for (int i = 0; i < entries.Count(); ++i)
	{
		m_BoundNames[i].Set(entries[i].m_Name.Get() ? entries[i].m_Name.Get() : "");
		m_BoundComponents[i] = SmartPropDataTypeComponentCount(entries[i].m_nDataType);
	}
	DeletePrograms();
	m_pMathContext->ClearVariables();
	CUtlVector<int> slots;
	slots.SetCount(entries.Count());
	for (int i = 0; i < entries.Count(); ++i)
	{
		const MathExpressionRegisterResult_t result = m_pMathContext->RegisterVariable(entries[i].m_Name.Get(), EXPR_VAR_FLOAT,
			SmartPropDataTypeComponentCount(entries[i].m_nDataType), 1);
		slots[i] = result.IsSuccess() && result.m_nIndex != 0xFFFF ? int(result.m_nIndex) : -1;
	}
	m_pRunner->SetVariableCount(entries.Count());
	m_BoundSlots.SetCount(entries.Count());
	for (int i = 0; i < entries.Count(); ++i)
	{
		m_BoundSlots[i] = slots[i] >= 0 && slots[i] < entries.Count() ? slots[i] : -1;
		if (m_BoundSlots[i] >= 0)
			m_pRunner->SetVariableAddress(m_BoundSlots[i], entries[i].m_flCached);
	}
}
