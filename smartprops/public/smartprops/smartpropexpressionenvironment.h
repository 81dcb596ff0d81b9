// The smart-prop side of the expression language: evaluation-state functions, variables bound by name, and
// compiled programs cached by their text (letter case ignored).
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CBufferString;
class CMathExpressionContext;
class CMathExpressionProgram;
class CMathExpressionRuntime;
class CSmartPropEvaluationContext;
struct SmartPropVariableEntry_t;

class CSmartPropExpressionEnvironment
{
public:
	CSmartPropExpressionEnvironment();
	~CSmartPropExpressionEnvironment();
	CSmartPropExpressionEnvironment(const CSmartPropExpressionEnvironment&) = delete;
	CSmartPropExpressionEnvironment& operator=(const CSmartPropExpressionEnvironment&) = delete;

	// out (optional) is 0 unless a run wrote it; false when the text does not compile or run.
	bool Evaluate(CSmartPropEvaluationContext* context, const char* text, float* out, CBufferString* errors);
	const CMathExpressionProgram* GetOrCompileProgram(const char* text, CBufferString* errors);
	// Binds every entry by name to its cached value; empties the program cache.
	void BindVariables(CUtlVector<SmartPropVariableEntry_t>& entries);
	void DeletePrograms();

	int CachedProgramCount() const;

	// Keys are the programs' own copies of their texts.
	struct CaselessHash_t
	{
		uint32 operator()(const char* text) const;
	};
	struct CaselessEqual_t
	{
		bool operator()(const char* a, const char* b) const;
	};

private:
	CMathExpressionContext* m_pMathContext;
	CMathExpressionRuntime* m_pRunner;
	CUtlHashMap<const char*, CMathExpressionProgram*, CaselessHash_t, CaselessEqual_t> m_ProgramCache;
	// Texts that failed to compile under the current binding, with their messages: a failing text gives the same
	// failure and messages again without being parsed again. Not counted as cached programs.
	struct Failure_t
	{
		CUtlString m_Text;
		CUtlString m_Errors;
	};
	CUtlVector<Failure_t*> m_Failures;
	CUtlHashMap<const char*, int, CaselessHash_t, CaselessEqual_t> m_FailureIndex;
	// The names and component counts last bound: a binding of the same list keeps the programs, whose variable
	// slots stay valid, and only re-points the values.
	CUtlVector<CUtlString> m_BoundNames;
	CUtlVector<int> m_BoundComponents;
	// The runner slot each bound entry got, -1 for an entry that could not be registered.
	CUtlVector<int> m_BoundSlots;
};
