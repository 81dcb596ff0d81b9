// The parse step over the generated lexer and parser, the tree builders their actions call, and the
// error messages that replace the runtime's own error display.
#include <generic_expr/genericexprparser.h>

#include "genericexpr_build.h"
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include "generic_exprLexer.h"
#include "generic_exprParser.h"

#include <plinth0/strtools_parse.h>
#include <plinth0/utlhashmap.h>

namespace
{
// Everything one parse run shares with the recognizers through their user pointer.
struct GenericExprErrorSink_t
{
	CGenericExprParser* m_pResult = nullptr;
	CBufferString* m_pError = nullptr;
	bool m_bErrorSeen = false;
	bool m_bTooDeep = false;
	bool m_bTooDeepReported = false;
	int m_nNesting = 0;
	bool m_bTooTall = false;
	CGenericExprPart* m_pRoot = nullptr;
	// Nodes built but not yet attached to a parent (or made the root), with the depth of their subtree. A rule that
	// fails leaves its nodes here, and a call may wait here while each of its arguments fails: the lookups must not
	// walk past those, or a damaged text costs the square of its length.
	CUtlHashMap<CGenericExprPart*, int> m_Pending;
};

GenericExprErrorSink_t* Sink(void* p)
{
	return static_cast<GenericExprErrorSink_t*>(p);
}

void AppendError(GenericExprErrorSink_t* sink, const char* fmt, ...) PLINTH0_PRINTF(2, 3);
void AppendError(GenericExprErrorSink_t* sink, const char* fmt, ...)
{
	if (!sink->m_pError->IsEmpty())
		sink->m_pError->Append("\n");
	va_list args;
	va_start(args, fmt);
	sink->m_pError->AppendFormatV(fmt, args);
	va_end(args);
	sink->m_bErrorSeen = true;
}

CGenericExprPart* Track(void* sink, CGenericExprPart* node, int depth)
{
	Sink(sink)->m_Pending.Insert(node, depth);
	return node;
}

// Takes a pending node out of the pending list for a parent; depth receives its subtree's depth
// (0 for a missing child).
CGenericExprPart* Attach(void* sink, void* child, int* depth = nullptr)
{
	auto* node = static_cast<CGenericExprPart*>(child);
	int d = 0;
	if (node)
	{
		CUtlHashMap<CGenericExprPart*, int>& pending = Sink(sink)->m_Pending;
		const int i = pending.Find(node);
		if (i != pending.InvalidIndex())
		{
			d = pending.Element(i);
			pending.RemoveAt(i);
		}
	}
	if (depth)
		*depth = d;
	return node;
}

// The tree's users walk it recursively, so a parse refuses a tree deeper than the bound: left-associative
// chains ('1+1+1...') grow it without any parenthesis. False (reported once per parse) when a parent of
// children this deep would pass the bound.
bool DepthFits(void* sink, int childDepth)
{
	if (childDepth + 1 <= GENERIC_EXPR_MAX_DEPTH)
		return true;
	GenericExprErrorSink_t* s = Sink(sink);
	if (!s->m_bTooTall)
	{
		s->m_bTooTall = true;
		AppendError(s, "Expression tree deeper than %d levels", GENERIC_EXPR_MAX_DEPTH);
	}
	return false;
}

// The short exception names the messages use in place of this runtime's qualified ones.
const char* ExceptionName(pANTLR3_EXCEPTION ex)
{
	switch (ex->type)
	{
	case ANTLR3_EARLY_EXIT_EXCEPTION:
		return "Early exit";
	case ANTLR3_MISMATCHED_SET_EXCEPTION:
		return "Mismatched set";
	case ANTLR3_MISMATCHED_TOKEN_EXCEPTION:
		return "Mismatched Token Exception";
	default:
		return ex->name ? static_cast<const char*>(ex->name) : "";
	}
}

// The runtime's error display, replaced for both recognizers: one message per recognition error.
void ANTLR3_CDECL DisplayRecognitionError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* tokenNames)
{
	GenericExprErrorSink_t* sink = Sink(recognizer->state->userp);
	pANTLR3_EXCEPTION ex = recognizer->state->exception;
	if (!sink || !ex)
		return;
	// Past the nesting bound the rest of the input is skipped, so the error that follows (the refused rule's,
	// or the end of input met inside it) is the bound's; it is told once.
	if (sink->m_bTooDeep)
	{
		if (!sink->m_bTooDeepReported)
		{
			sink->m_bTooDeepReported = true;
			AppendError(sink, "Expression nested more than %d levels deep", GENERIC_EXPR_MAX_NESTING);
		}
		return;
	}

	const bool isParser = recognizer->type == ANTLR3_TYPE_PARSER;
	const char* tokenText = "<Unknown>";
	pANTLR3_COMMON_TOKEN token = isParser ? static_cast<pANTLR3_COMMON_TOKEN>(ex->token) : nullptr;
	pANTLR3_STRING text = token ? token->getText(token) : nullptr;
	if (text && text->chars)
		tokenText = reinterpret_cast<const char*>(text->chars);

	CBufferString expecting;
	if (tokenNames && ex->expecting != ANTLR3_TOKEN_INVALID)
	{
		if (ex->expecting == ANTLR3_TOKEN_EOF)
			expecting.Set("(Expecting EOF)");
		else
			expecting.Format("(Expecting %s)", reinterpret_cast<const char*>(tokenNames[ex->expecting]));
	}

	switch (ex->type)
	{
	case ANTLR3_UNWANTED_TOKEN_EXCEPTION:
		AppendError(sink, "Unwanted token '%s' %s", tokenText, expecting.Get());
		break;
	case ANTLR3_MISSING_TOKEN_EXCEPTION:
		AppendError(sink, "Missing token %s", expecting.Get());
		break;
	case ANTLR3_RECOGNITION_EXCEPTION:
	case ANTLR3_NO_VIABLE_ALT_EXCEPTION:
		if (token)
			AppendError(sink, "Unexpected token '%s' %s", tokenText, expecting.Get());
		else if (ex->c == 0)
			AppendError(sink, "Recognition exception");
		else if (ex->c == ANTLR3_CHARSTREAM_EOF)
			AppendError(sink, "Unexpected end of file");
		else
		{
			const int c = static_cast<signed char>(ex->c);
			AppendError(sink, "Unexpected character '%c' (0x%02X)", c, c);
		}
		break;
	default:
		AppendError(sink, "%s: %s %s", ExceptionName(ex),
			ex->message ? static_cast<const char*>(ex->message) : "", expecting.Get());
		break;
	}
}

} // namespace

extern "C" {

int GenericExpr_EnterNesting(void* sink)
{
	GenericExprErrorSink_t* s = Sink(sink);
	if (++s->m_nNesting > GENERIC_EXPR_MAX_NESTING)
	{
		s->m_bTooDeep = true;
		return 0;
	}
	return 1;
}

void GenericExpr_LeaveNesting(void* sink)
{
	if (Sink(sink)->m_nNesting > 0)
		--Sink(sink)->m_nNesting;
}

void GenericExpr_SetRoot(void* sink, void* node)
{
	GenericExprErrorSink_t* s = Sink(sink);
	CGenericExprPart* root = Attach(sink, node);
	if (s->m_pRoot && s->m_pRoot != root)
		delete s->m_pRoot;
	s->m_pRoot = root;
}

// A parent that would pass the depth bound is not built: its children are freed (each is within the
// bound) and the rule yields no node; the parse then fails on the error already appended.
void* GenericExpr_MakeTernary(void* sink, void* condition, void* ifTrue, void* ifFalse)
{
	int dc, dt, df;
	CGenericExprPart* c = Attach(sink, condition, &dc);
	CGenericExprPart* t = Attach(sink, ifTrue, &dt);
	CGenericExprPart* f = Attach(sink, ifFalse, &df);
	const int depth = std::max(dc, std::max(dt, df));
	if (!DepthFits(sink, depth))
	{
		delete c;
		delete t;
		delete f;
		return nullptr;
	}
	return Track(sink, new CGenericExpr_TernaryConditional(c, t, f), depth + 1);
}

void* GenericExpr_MakeBinary(void* sink, int op, void* left, void* right)
{
	int dl, dr;
	CGenericExprPart* l = Attach(sink, left, &dl);
	CGenericExprPart* r = Attach(sink, right, &dr);
	const int depth = std::max(dl, dr);
	if (!DepthFits(sink, depth))
	{
		delete l;
		delete r;
		return nullptr;
	}
	return Track(sink, new CGenericExpr_Binary(op, l, r), depth + 1);
}

void* GenericExpr_MakeUnary(void* sink, int op, void* operand)
{
	int depth;
	CGenericExprPart* o = Attach(sink, operand, &depth);
	if (!DepthFits(sink, depth))
	{
		delete o;
		return nullptr;
	}
	return Track(sink, new CGenericExpr_Unary(op, o), depth + 1);
}

void* GenericExpr_MakeProperty(void* sink, void* object, const char* name)
{
	int depth;
	CGenericExprPart* o = Attach(sink, object, &depth);
	if (!DepthFits(sink, depth))
	{
		delete o;
		return nullptr;
	}
	return Track(sink, new CGenericExpr_Property(o, name ? name : ""), depth + 1);
}

void* GenericExpr_MakeVariable(void* sink, const char* name)
{
	return Track(sink, new CGenericExpr_VariableReference(name ? name : ""), 1);
}

void* GenericExpr_MakeBool(void* sink, int value)
{
	return Track(sink, new CGenericExpr_BoolLiteral(value != 0), 1);
}

void* GenericExpr_MakeInt(void* sink, const char* text)
{
	return Track(sink, new CGenericExpr_IntLiteral(Z_atoi(text ? text : "")), 1);
}

void* GenericExpr_MakeFloat(void* sink, const char* text)
{
	return Track(sink, new CGenericExpr_FloatLiteral(Z_atof(text ? text : "")), 1);
}

void* GenericExpr_MakeString(void* sink, const char* tokenText, int doubleQuoted)
{
	return Track(sink, new CGenericExpr_StringLiteral(tokenText ? tokenText : "", doubleQuoted ? 1 : 0), 1);
}

void* GenericExpr_MakeCall(void* sink, const char* name)
{
	return Track(sink, new CGenericExpr_FunctionCall(name ? name : ""), 1);
}

void GenericExpr_AddArgument(void* sink, void* call, void* argument)
{
	auto* c = static_cast<CGenericExprPart*>(call);
	int depth;
	CGenericExprPart* a = Attach(sink, argument, &depth);
	if (!c || c->m_nKind != GENERIC_EXPR_FUNCTION_CALL || !DepthFits(sink, depth))
	{
		delete a;
		return;
	}
	static_cast<CGenericExpr_FunctionCall*>(c)->m_Parameters.AddToTail(a);
	// The call is still pending (its parent attaches it later): its depth grows with each argument.
	CUtlHashMap<CGenericExprPart*, int>& pending = Sink(sink)->m_Pending;
	const int i = pending.Find(c);
	if (i != pending.InvalidIndex())
		pending.Element(i) = std::max(pending.Element(i), depth + 1);
}

} // extern "C"

CGenericExprParser::CGenericExprParser() : m_VariableNames(0, 16, false), m_FunctionNames(0, 16, false) {}

CGenericExprParser::~CGenericExprParser()
{
	Clear();
}

void CGenericExprParser::Clear()
{
	delete m_pRoot;
	m_pRoot = nullptr;
	m_VariableNames.RemoveAll();
	m_FunctionNames.RemoveAll();
}

void CGenericExprParser::CollectNames(CGenericExprPart* node)
{
	if (!node)
		return;
	switch (node->m_nKind)
	{
	case GENERIC_EXPR_UNARY:
		CollectNames(static_cast<CGenericExpr_Unary*>(node)->m_pOperand);
		break;
	case GENERIC_EXPR_BINARY:
		CollectNames(static_cast<CGenericExpr_Binary*>(node)->m_pLeft);
		CollectNames(static_cast<CGenericExpr_Binary*>(node)->m_pRight);
		break;
	case GENERIC_EXPR_TERNARY_CONDITIONAL:
	{
		auto* t = static_cast<CGenericExpr_TernaryConditional*>(node);
		CollectNames(t->m_pCondition);
		CollectNames(t->m_pTrue);
		CollectNames(t->m_pFalse);
		break;
	}
	case GENERIC_EXPR_PROPERTY:
		CollectNames(static_cast<CGenericExpr_Property*>(node)->m_pObject);
		break;
	case GENERIC_EXPR_VARIABLE_REFERENCE:
	{
		auto* v = static_cast<CGenericExpr_VariableReference*>(node);
		v->m_nSymbolIndex = UtlSymId_t(m_VariableNames.AddString(v->m_Name.Get()));
		break;
	}
	case GENERIC_EXPR_FUNCTION_CALL:
	{
		auto* f = static_cast<CGenericExpr_FunctionCall*>(node);
		f->m_nSymbolIndex = UtlSymId_t(m_FunctionNames.AddString(f->m_Name.Get()));
		for (CGenericExprPart* p : f->m_Parameters)
			CollectNames(p);
		break;
	}
	default:
		break;
	}
}

bool CGenericExprParser::Parse(const char* text, CBufferString* error, bool allowDollar)
{
	Clear();
	m_bAllowDollar = allowDollar;
	CBufferString privateError;
	CBufferString* errorText = error ? error : &privateError;

	GenericExprErrorSink_t sink;
	sink.m_pResult = this;
	sink.m_pError = errorText;

	static const char* const s_pszInputName = "expr";
	const int length = text ? int(std::strlen(text)) : 0;
	bool runOk = false;
	if (length == 0)
	{
		AppendError(&sink, "No input data for '%s'. (Empty buffer.)", s_pszInputName);
	}
	else
	{
		// 8-bit characters, read in place (the runtime does not copy the text).
		pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text)),
			ANTLR3_ENC_8BIT, ANTLR3_UINT32(length), reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(s_pszInputName)));
		pgeneric_exprLexer lexer = input ? generic_exprLexerNew(input) : nullptr;
		pANTLR3_COMMON_TOKEN_STREAM tokens = nullptr;
		pgeneric_exprParser parser = nullptr;
		if (!lexer)
		{
			AppendError(&sink, "Failed to allocate a lexer for '%s'. (Out of memory?)", s_pszInputName);
		}
		else if (!(tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer))))
		{
			AppendError(&sink, "Failed to allocate a token stream for '%s'. (Out of memory?)", s_pszInputName);
		}
		else if (!(parser = generic_exprParserNew(tokens)) || !parser->pParser)
		{
			AppendError(&sink, "Failed to allocate a parser for '%s'. (Out of memory?)", s_pszInputName);
		}
		else
		{
			lexer->pLexer->rec->displayRecognitionError = DisplayRecognitionError;
			lexer->pLexer->rec->state->userp = &sink;
			parser->pParser->rec->displayRecognitionError = DisplayRecognitionError;
			parser->pParser->rec->state->userp = &sink;

			parser->start(parser);

			const int lexerErrors = int(lexer->pLexer->rec->state->errorCount);
			const int parserErrors = int(parser->pParser->rec->state->errorCount);
			if (lexerErrors > 0)
				AppendError(&sink, "Lexer encountered %d error(s)", lexerErrors);
			else if (parserErrors > 0)
				AppendError(&sink, "Parser encountered %d error(s)", parserErrors);
			else
				runOk = true;
		}
		// Reverse order of creation.
		if (parser)
		{
			if (parser->pParser)
				parser->free(parser);
			else
				ANTLR3_FREE(parser);
		}
		if (tokens)
			tokens->free(tokens);
		if (lexer)
			lexer->free(lexer);
		if (input)
			input->close(input);
	}

	for (int i = sink.m_Pending.FirstIndex(); i != sink.m_Pending.InvalidIndex(); i = sink.m_Pending.NextIndex(i))
		delete sink.m_Pending.Key(i);
	sink.m_Pending.RemoveAll();
	m_pRoot = sink.m_pRoot;

	if (!runOk || sink.m_bErrorSeen)
	{
		Clear();
		return false;
	}
	if (!m_pRoot)
	{
		errorText->Set("No data");
		return false;
	}
	CollectNames(m_pRoot);
	if (!m_bAllowDollar)
	{
		for (int i = 0; i < m_VariableNames.GetNumStrings(); ++i)
		{
			const char* name = m_VariableNames.String(CUtlSymbol(UtlSymId_t(i)));
			if (name[0] == '$')
			{
				errorText->Format("Disallowed variable name: %s", name);
				Clear();
				return false;
			}
		}
	}
	return true;
}
