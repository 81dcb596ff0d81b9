/*
 * Compiles text expressions and runs them against a smart prop evaluation context, keeping the
 * compiled programs per list of variable names and component counts. BindVariables picks or builds
 * the Binding_t for a list, makes it m_pCurrent and points the runner at the entries' cached
 * floats. Evaluate then finds or compiles the text under that binding and runs it, lending the
 * context to the runner as m_pHost so the registered functions can reach it. The bindings share
 * one math context, so m_pRegistered records whose names it holds, and a compile under another
 * binding registers its own names first.
 */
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

// Must agree with CaselessEqual_t: names that compare equal without regard to case have to hash
// alike, or a lookup would miss them.
uint32 CSmartPropExpressionEnvironment::CaselessHash_t::operator()(const char* text) const { return HashCaselessName(text); }

bool CSmartPropExpressionEnvironment::CaselessEqual_t::operator()(const char* a, const char* b) const { return strcasecmp(a, b) == 0; }

namespace
{
CSmartPropEvaluationContext* ContextOf(CMathExpressionRuntime* runtime)
{
	// The host is set only while Evaluate runs, so each function below has a fallback value for a
	// null context.
	return runtime ? static_cast<CSmartPropEvaluationContext*>(runtime->m_pHost) : nullptr;
}

float32 InstanceCount(CMathExpressionRuntime* r, const float32*, int)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	// Script values are floats, so counts and indices are exact only up to 16777216.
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
	// Falls back to 1 rather than 0, so an expression that multiplies by the scale is left
	// unchanged when there is no context.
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
// Drops the fraction toward zero and clamps to the int32 range: -2.7 gives -2, and 3e9 gives
// 2147483647.
int32 TruncToInt(float f)
{
	const float t = std::trunc(f);
	// Converting an out-of-range float to int is undefined in C++, so the range is tested first.
	// The upper test is a strict one against 2147483648 because a float cannot hold 2147483647.
	// Written as a negation, the test also catches NaN, which fails both comparisons and ends as
	// the lowest int32.
	if (!(t >= -2147483648.0f && t < 2147483648.0f))
		return t > 0 ? 2147483647 : int32(-2147483647 - 1);
	return int32(t);
}
float32 RandomIntFn(CMathExpressionRuntime* r, const float32* args, int count)
{
	CSmartPropEvaluationContext* c = ContextOf(r);
	if (!c || count != 2)
		return 0.0f;
	// Bounds are truncated, not rounded, so RandomInt(1.9, 4.9) asks the context for 1 and 4.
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
	// The argument counts given here must stay in step with the count checks inside the functions,
	// which return 0 for anything but two arguments.
	m_pMathContext->RegisterFunction("RandomFloat", 2, false, RandomFloatFn);
	m_pMathContext->RegisterFunction("RandomInt", 2, false, RandomIntFn);
	m_pRunner = new CMathExpressionRuntime(*m_pMathContext);
	m_pRunner->m_pHost = nullptr;
	// Expressions run before any binding see no variables.
	CUtlVector<SmartPropVariableEntry_t> none;
	// Also leaves m_pCurrent non-null, which GetOrCompileProgram relies on when it dereferences it
	// unchecked.
	BindVariables(none);
}

CSmartPropExpressionEnvironment::~CSmartPropExpressionEnvironment()
{
	for (Binding_t* binding : m_Bindings)
		delete binding;
	m_Bindings.Purge();
	// The runner was built on a reference to the math context, so it goes first.
	delete m_pRunner;
	delete m_pMathContext;
}

namespace
{
// Lists bound under one environment whose programs are kept. An evaluation alternates between a few (an outer
// definition and the definitions it nests); a tree of more distinct definitions compiles again for the oldest.
constexpr int kMaxKeptBindings = 16;

// Turns a null name into an empty one, so the hash and strcasecmp get a real string.
const char* NameOf(const SmartPropVariableEntry_t& entry) { return entry.m_Name.Get() ? entry.m_Name.Get() : ""; }

// Folds the count, names and component counts, in order, into a quick first test. Different lists
// may share a signature, so a hit still has to pass Matches. It reads the same properties as
// Matches; if it took in more, such as the exact data type, equal layouts would be missed.
uint32 BindingSignature(const CUtlVector<SmartPropVariableEntry_t>& entries)
{
	uint32 h = uint32(entries.Count());
	for (const SmartPropVariableEntry_t& entry : entries)
		h = (h * 16777619u) ^ HashCaselessName(NameOf(entry)) ^ uint32(SmartPropDataTypeComponentCount(entry.m_nDataType));
	return h;
}
} // namespace

CSmartPropExpressionEnvironment::Binding_t::~Binding_t() { DeletePrograms(); }

void CSmartPropExpressionEnvironment::Binding_t::DeletePrograms()
{
	for (int i = m_Programs.FirstIndex(); i >= 0; i = m_Programs.NextIndex(i))
		delete m_Programs.Element(i);
	m_Programs.RemoveAll();
	// The index was filled with pointers to the failures' own text, so it is emptied before they
	// are deleted.
	m_FailureIndex.RemoveAll();
	for (Failure_t* failure : m_Failures)
		delete failure;
	m_Failures.Purge();
}

// Compares layout only: same order, caseless names and component counts. Values and exact data
// types don't matter, so two types with equal component counts can share compiled programs.
bool CSmartPropExpressionEnvironment::Binding_t::Matches(const CUtlVector<SmartPropVariableEntry_t>& entries) const
{
	if (entries.Count() != m_Names.Count())
		return false;
	for (int i = 0; i < entries.Count(); ++i)
	{
		if (m_Components[i] != SmartPropDataTypeComponentCount(entries[i].m_nDataType) ||
			!CaselessEqual_t()(m_Names[i].Get() ? m_Names[i].Get() : "", NameOf(entries[i])))
			return false;
	}
	return true;
}

// Drops compiled programs and remembered failures but keeps the bindings and their slots, so later
// calls compile afresh without binding again.
void CSmartPropExpressionEnvironment::DeletePrograms()
{
	for (Binding_t* binding : m_Bindings)
		binding->DeletePrograms();
}

// Counts successful programs of the current binding only; remembered failures are left out.
int CSmartPropExpressionEnvironment::CachedProgramCount() const { return m_pCurrent ? m_pCurrent->m_Programs.Count() : 0; }

void CSmartPropExpressionEnvironment::RegisterBinding(Binding_t& binding)
{
	m_pMathContext->ClearVariables();
	binding.m_Slots.SetCount(binding.m_Names.Count());
	for (int i = 0; i < binding.m_Names.Count(); ++i)
	{
		const MathExpressionRegisterResult_t result =
			m_pMathContext->RegisterVariable(binding.m_Names[i].Get(), EXPR_VAR_FLOAT, binding.m_Components[i], 1);
		// A slot is kept only if it lies below the number of names, since BindVariables sizes the
		// runner's table to that number. Every other result becomes -1, which BindVariables skips.
		const int slot = result.IsSuccess() && result.m_nIndex != 0xFFFF ? int(result.m_nIndex) : -1;
		binding.m_Slots[i] = slot >= 0 && slot < binding.m_Names.Count() ? slot : -1;
	}
	m_pRegistered = &binding;
}

const CMathExpressionProgram* CSmartPropExpressionEnvironment::GetOrCompileProgram(const char* text, CBufferString* errors)
{
	Binding_t& binding = *m_pCurrent;
	const char* key = text ? text : "";
	const int found = binding.m_Programs.Find(key);
	if (found >= 0)
		return binding.m_Programs.Element(found);
	const int failed = binding.m_FailureIndex.Find(key);
	// A text that failed once under this binding is not compiled again; its stored messages are
	// repeated to each caller.
	if (failed >= 0)
	{
		if (errors)
			errors->Append(binding.m_Failures[binding.m_FailureIndex.Element(failed)]->m_Errors.Get());
		return nullptr;
	}
	// The names are registered again in the same order, so they get the slots the runner points at.
	if (m_pRegistered != &binding)
		RegisterBinding(binding);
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
		binding.m_Failures.AddToTail(failure);
		// The key is the failure's own copy of the text, as the caller's string may be gone by the
		// next lookup.
		binding.m_FailureIndex.Insert(failure->m_Text.Get(), binding.m_Failures.Count() - 1);
		if (errors)
			errors->Append(messages.Get());
		return nullptr;
	}
	// Messages from a successful compile reach the caller this once; later hits return the program
	// without them.
	if (errors)
		errors->Append(messages.Get());
	binding.m_Programs.Insert(program->m_Expression.Get(), program);
	return program;
}

bool CSmartPropExpressionEnvironment::Evaluate(CSmartPropEvaluationContext* context, const char* text, float* out, CBufferString* errors)
{
	float local = 0.0f;
	// A null out is allowed. The result starts at 0, so a text that does not compile leaves 0
	// behind.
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
	// Rebinding the layout already in use is the common short cut and needs no signature.
	Binding_t* binding = m_pCurrent && m_pCurrent->Matches(entries) ? m_pCurrent : nullptr;
	if (!binding)
	{
		const uint32 signature = BindingSignature(entries);
		for (Binding_t* kept : m_Bindings)
		{
			if (kept->m_nSignature == signature && kept->Matches(entries))
			{
				binding = kept;
				break;
			}
		}
	}
	if (!binding)
	{
		if (m_Bindings.Count() >= kMaxKeptBindings)
		{
			int oldest = 0;
			for (int i = 1; i < m_Bindings.Count(); ++i)
			{
				if (m_Bindings[i]->m_nLastUse < m_Bindings[oldest]->m_nLastUse)
					oldest = i;
			}
			// Both pointers are cleared before the delete so neither is left aimed at the freed
			// binding. A null m_pRegistered makes the next compile register names again.
			if (m_pRegistered == m_Bindings[oldest])
				m_pRegistered = nullptr;
			if (m_pCurrent == m_Bindings[oldest])
				m_pCurrent = nullptr;
			delete m_Bindings[oldest];
			m_Bindings.Remove(oldest);
		}
		binding = new Binding_t;
		binding->m_nSignature = BindingSignature(entries);
		binding->m_Names.SetCount(entries.Count());
		binding->m_Components.SetCount(entries.Count());
		for (int i = 0; i < entries.Count(); ++i)
		{
			binding->m_Names[i].Set(NameOf(entries[i]));
			binding->m_Components[i] = SmartPropDataTypeComponentCount(entries[i].m_nDataType);
		}
		m_Bindings.AddToTail(binding);
		RegisterBinding(*binding);
	}
	// Stamped on every bind, reused or new, so the smallest stamp marks the binding unused for
	// longest, the one dropped when a seventeenth layout arrives.
	binding->m_nLastUse = ++m_nUseClock;
	m_pCurrent = binding;
	// Each entry's slot as the binding's registration gave it; an entry that was never registered (its name, or
	// its name's token, already taken) keeps no slot, so it cannot take over the other entry's variable.
	m_pRunner->SetVariableCount(entries.Count());
	for (int i = 0; i < entries.Count(); ++i)
	{
		// Done even when the binding is reused, because the same layout may come from another
		// vector. The runner is given addresses inside the entries, so they must stay in place
		// while expressions run, and growing the vector calls for a new bind.
		if (binding->m_Slots[i] >= 0)
			m_pRunner->SetVariableAddress(binding->m_Slots[i], entries[i].m_flCached);
	}
}
