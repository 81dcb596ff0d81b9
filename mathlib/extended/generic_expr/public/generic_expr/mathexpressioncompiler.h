// Compiles generic expressions to the byte code of CMathExpressionRuntime: parse, fold what is known
// at compile time, generate stack code for the rest.
#pragma once

#include <generic_expr/mathexpressioncontext.h>

class CGenericExprPart;

class CMathExpressionCompiler
{
public:
	// True when the program is complete; on false the program is untouched and error says why.
	bool Compile(const char* text, const CMathExpressionContext& context, CMathExpressionProgram& program,
		CBufferString* error = nullptr);

	bool m_bAllowStringLiterals = false;

private:
	bool Fold(const CGenericExprPart* node, float32* value);
	bool EmitOperand(const CGenericExprPart* node);
	bool Generate(const CGenericExprPart* node);
	bool GenerateLogical(const CGenericExprPart* node, int op, uint16 label);
	bool Fail(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	void EmitOp(uint8 op);
	void EmitU16(uint16 value);
	void EmitFloat(float32 value);
	void EmitJump(uint8 op, uint16 label);
	uint16 NewLabel();
	void SetLabel(uint16 label) { m_Labels[label] = m_Code.Count(); }
	void NoteRead(uint16 slot);

	CUtlHashMap<CUtlStringToken, uint16> m_NamedTemps;
	CUtlHashMap<CUtlStringToken, uint16> m_ReadVariables;
	CUtlHashMap<CUtlStringToken, uint16> m_WrittenVariables;
	CUtlHashMap<const CGenericExprPart*, float32> m_Folded;
	const CMathExpressionContext* m_pContext = nullptr;
	CUtlVector<uint8> m_Code;
	CUtlVector<int32> m_Labels;
	CUtlVector<int32> m_Fixups;
	CBufferString* m_pError = nullptr;
};
