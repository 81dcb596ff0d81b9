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
	// Binds every entry by name to its cached value. Programs compiled under another list are not used; those
	// compiled under this same list of names before are.
	void BindVariables(CUtlVector<SmartPropVariableEntry_t>& entries);
	void DeletePrograms();

	// Programs cached under the list bound now.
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
	// Texts that failed to compile under a binding, with their messages: a failing text gives the same failure and
	// messages again without being parsed again. Not counted as cached programs.
	struct Failure_t
	{
		CUtlString m_Text;
		CUtlString m_Errors;
	};
	// One list of bound names and component counts with the programs compiled under it. Registration gives the
	// names the same slots whenever the same list is bound, so its programs stay valid when it is bound again, as
	// an outer definition's list is after each nested definition.
	struct Binding_t
	{
		~Binding_t();
		void DeletePrograms();
		bool Matches(const CUtlVector<SmartPropVariableEntry_t>& entries) const;

		CUtlVector<CUtlString> m_Names;
		CUtlVector<int> m_Components;
		// The runner slot each entry got, -1 for an entry that could not be registered.
		CUtlVector<int> m_Slots;
		uint32 m_nSignature = 0;
		uint64 m_nLastUse = 0;
		CUtlHashMap<const char*, CMathExpressionProgram*, CaselessHash_t, CaselessEqual_t> m_Programs;
		CUtlVector<Failure_t*> m_Failures;
		CUtlHashMap<const char*, int, CaselessHash_t, CaselessEqual_t> m_FailureIndex;
	};
	// Registers the binding's names in the math context, which then compiles against them.
	void RegisterBinding(Binding_t& binding);

	CMathExpressionContext* m_pMathContext;
	CMathExpressionRuntime* m_pRunner;
	// The lists bound so far, at most a fixed number (the least recently bound goes first); the current one, and
	// the one whose names the math context holds (registration waits for the first text to compile).
	CUtlVector<Binding_t*> m_Bindings;
	Binding_t* m_pCurrent = nullptr;
	Binding_t* m_pRegistered = nullptr;
	uint64 m_nUseClock = 0;
};
