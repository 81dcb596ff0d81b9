/*
 * Evaluates formulas given as text. SetExpression splits the text into tokens and registers
 * unknown names as variables with value 0, SetVariable gives them values, and Evaluate can then
 * run repeatedly on the same tokens. Evaluation is recursive descent: a rule consumes tokens and
 * leaves one value on a stack, or fails and lets the position and stack be rewound. Rules nest
 * from the conditional down through the binary operators and unary signs to numbers, names, calls
 * and parentheses.
 */
#include <mathlib/inlineexpressioncalculator.h>
#include <mathlib/noise.h>

#include <plinth0/strtools_math.h>
#include <plinth0/strtools_parse.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Tried in this order, so two-character operators win over their prefixes.
const char* const s_Operators[] = {"(", ")", "==", "!=", ">=", "<=", ">", "<", "||", "&&", "!", "+", "-", "*", "/", "%",
	"?", ":", ","};

// Links a hashed name to its argument count, carried by the kind, and to a case number in the
// matching Call function.
struct FunctionName_t
{
	int32 m_nKind;
	int32 m_nIndex;
	CUtlStringToken m_Token;
};

// The index must agree with the case labels in Call1, Call2, Call3 and Call5. The last entry of a
// group is reached through the default label, so a new function needs its own case before that
// label.
const FunctionName_t s_Functions[] = {
	{INLINE_EXPR_FUNCTION1, 0, MakeStringToken("abs")},
	{INLINE_EXPR_FUNCTION1, 1, MakeStringToken("sqr")},
	{INLINE_EXPR_FUNCTION1, 2, MakeStringToken("sqrt")},
	{INLINE_EXPR_FUNCTION1, 3, MakeStringToken("sin")},
	{INLINE_EXPR_FUNCTION1, 4, MakeStringToken("asin")},
	{INLINE_EXPR_FUNCTION1, 5, MakeStringToken("cos")},
	{INLINE_EXPR_FUNCTION1, 6, MakeStringToken("acos")},
	{INLINE_EXPR_FUNCTION1, 7, MakeStringToken("tan")},
	{INLINE_EXPR_FUNCTION1, 8, MakeStringToken("exp")},
	{INLINE_EXPR_FUNCTION1, 9, MakeStringToken("log")},
	{INLINE_EXPR_FUNCTION1, 10, MakeStringToken("radians")},
	{INLINE_EXPR_FUNCTION1, 11, MakeStringToken("degrees")},
	{INLINE_EXPR_FUNCTION1, 12, MakeStringToken("floor")},
	{INLINE_EXPR_FUNCTION1, 13, MakeStringToken("ceiling")},
	{INLINE_EXPR_FUNCTION1, 14, MakeStringToken("round")},
	{INLINE_EXPR_FUNCTION1, 15, MakeStringToken("sign")},
	{INLINE_EXPR_FUNCTION2, 0, MakeStringToken("min")},
	{INLINE_EXPR_FUNCTION2, 1, MakeStringToken("max")},
	{INLINE_EXPR_FUNCTION2, 2, MakeStringToken("atan2")},
	{INLINE_EXPR_FUNCTION2, 3, MakeStringToken("pow")},
	{INLINE_EXPR_FUNCTION3, 0, MakeStringToken("between")},
	{INLINE_EXPR_FUNCTION3, 1, MakeStringToken("clamp")},
	{INLINE_EXPR_FUNCTION3, 2, MakeStringToken("ramp")},
	{INLINE_EXPR_FUNCTION3, 3, MakeStringToken("lerp")},
	{INLINE_EXPR_FUNCTION3, 4, MakeStringToken("ramp_clamped")},
	{INLINE_EXPR_FUNCTION3, 5, MakeStringToken("lerp_clamped")},
	{INLINE_EXPR_FUNCTION3, 6, MakeStringToken("lerp_smooth")},
	{INLINE_EXPR_FUNCTION3, 7, MakeStringToken("noise")},
	{INLINE_EXPR_FUNCTION5, 0, MakeStringToken("rescale")},
	{INLINE_EXPR_FUNCTION5, 1, MakeStringToken("rescale_clamped")},
};

inline bool IsTrue(float32 v)
{
	return v != 0.0f; // NaN counts as true
}

inline bool IsNameChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool IsWhite(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The conversion also reads the words inf, infinity and nan. When such a word is only the start of a longer name
// ("inflate", "nanny"), the name is an identifier, not a number followed by the rest of the name.
bool EndsInsideName(const char* text, const char* end)
{
	// The number conversion skips leading white space by itself, so the word may start later than
	// text does.
	while (IsWhite(*text))
		++text;
	const bool word = (*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z');
	// For "inflate" the conversion stops before the l; both neighbours of that point are name
	// characters, so the word is treated as a name. Text that starts with a digit is not affected.
	return word && IsNameChar(end[-1]) && IsNameChar(*end);
}

// Arguments are not checked for range, so sqrt(-1) yields NaN and the evaluation still succeeds.
float32 Call1(int index, float32 x)
{
	switch (index)
	{
	case 0: return std::fabs(x);
	case 1: return x * x;
	case 2: return std::sqrt(x);
	case 3: return std::sin(x);
	case 4: return std::asin(x);
	case 5: return std::cos(x);
	case 6: return std::acos(x);
	case 7: return std::tan(x);
	case 8: return std::exp(x);
	case 9: return std::log(x);
	case 10: return x * std::bit_cast<float32>(0x3C8EFA35u);
	case 11: return x * std::bit_cast<float32>(0x42652EE0u);
	case 12: return std::floor(x);
	case 13: return std::ceil(x);
	// Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
	case 14: return std::floor(x + 0.5f);
	// Zero counts as positive, so sign(0) is 1.
	default: return x >= 0.0f ? 1.0f : -1.0f;
	}
}

float32 Call2(int index, float32 x, float32 a)
{
	switch (index)
	{
	// A comparison with NaN is false, so the second argument is returned: min(NaN, 1) is 1, but
	// min(1, NaN) is NaN.
	case 0: return x < a ? x : a;
	case 1: return x > a ? x : a;
	case 2: return std::atan2(x, a);
	default: return std::pow(x, a);
	}
}

float32 Call3(int index, float32 x, float32 a, float32 b)
{
	switch (index)
	{
	// Both bounds are included.
	case 0: return (a <= x && x <= b) ? 1.0f : 0.0f;
	case 1: return a > x ? a : (b < x ? b : x);
	// The inverse of lerp: ramp(5, 0, 10) is 0.5. Equal bounds divide by zero and give an infinity
	// or NaN.
	case 2: return (x - a) / (b - a);
	case 3: return a + (b - a) * x;
	case 4:
	{
		const float32 r = (x - a) / (b - a);
		return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
	}
	case 5:
	{
		const float32 v = a + (b - a) * x;
		// Takes a as the low end and b as the high end, so it relies on a <= b.
		return a > v ? a : (b < v ? b : v);
	}
	// Eases in and out between a and b: x = 0.25 gives a weight of 0.1875 - 0.03125 = 0.15625. x
	// itself is not clamped.
	case 6: return a + (b - a) * (3.0f * x * x - 2.0f * x * x * x);
	default: return GradientNoise3D(x, a, b);
	}
}

float32 Call5(int index, float32 x, float32 a, float32 b, float32 c, float32 d)
{
	// Maps x from the range a..b to c..d: rescale(5, 0, 10, 100, 200) is 100 + 0.5 * 100 = 150.
	const float32 w = c + (x - a) / (b - a) * (d - c);
	if (index == 0)
		return w;
	return c > w ? c : (d < w ? d : w);
}

// One evaluation: the token cursor, the value stack and the recursion depth.
class CInlineEvaluation
{
public:
	// Keeps references only, so the tokens and variables must outlive the evaluation and stay
	// unchanged during it.
	CInlineEvaluation(const CUtlVector<CInlineExpressionCalculator::Token_t>& tokens,
		const CUtlHashMap<CUtlStringToken, float32>& variables)
		: m_Tokens(tokens), m_Variables(variables)
	{
	}

	bool Expression();
	CUtlVector<float32> m_Stack;
	// Once set it stays set, so rewinding cannot hide that the bound was hit.
	bool m_bTooDeep = false;

private:
	// A point to return to: token position and stack height belong together, since a failed rule
	// may have both consumed tokens and pushed values.
	struct Mark_t
	{
		int m_nPos;
		int m_nHeight;
	};
	Mark_t Mark() const { return {m_nPos, m_Stack.Count()}; }
	// Returns false so that a failing rule can rewind and report failure in one statement.
	bool Restore(const Mark_t& m)
	{
		m_nPos = m.m_nPos;
		m_Stack.SetCount(m.m_nHeight);
		return false;
	}
	// False past the last token, so rules may look ahead without their own end check.
	bool Peek(int kind) const { return m_nPos < m_Tokens.Count() && m_Tokens[m_nPos].m_nKind == kind; }
	bool Accept(int kind)
	{
		if (!Peek(kind))
			return false;
		++m_nPos;
		return true;
	}
	// The stack must not be empty; callers pop only values that successful rules have just pushed.
	float32 Pop()
	{
		const float32 v = m_Stack.Tail();
		m_Stack.RemoveMultipleFromTail(1);
		return v;
	}
	void Push(float32 v) { m_Stack.AddToTail(v); }

	// Guards each rule against unbounded recursion. Hitting the bound fails the whole evaluation:
	// backtracking would otherwise quietly drop the part of the formula beyond it.
	struct Depth_t
	{
		// Counting in the constructor and destructor keeps the depth right on every return path.
		explicit Depth_t(CInlineEvaluation& e) : m_Eval(e) { ++m_Eval.m_nDepth; }
		~Depth_t() { --m_Eval.m_nDepth; }
		bool Ok() const
		{
			if (m_Eval.m_nDepth <= INLINE_EXPR_MAX_DEPTH)
				return true;
			m_Eval.m_bTooDeep = true;
			return false;
		}
		CInlineEvaluation& m_Eval;
	};

	template <typename Next, typename Self, typename Apply>
	bool Binary(Next next, Self self, const int* ops, int opCount, Apply apply);
	bool Or();
	bool And();
	bool Equality();
	bool Relational();
	bool Additive();
	bool Multiplicative();
	bool Unary();
	bool Primary();
	bool Arguments(int count);

	const CUtlVector<CInlineExpressionCalculator::Token_t>& m_Tokens;
	const CUtlHashMap<CUtlStringToken, float32>& m_Variables;
	int m_nPos = 0;
	// Counts active rules, not parentheses. Reaching a plain number takes nine: Expression, six
	// binary levels, Unary and Primary. A number inside one pair of parentheses takes 18.
	int m_nDepth = 0;
};

// Parses a condition with an optional ? : part. Both branches are evaluated and only then is one
// chosen. If the optional part does not parse, it is rewound and the value before the question
// mark stands.
bool CInlineEvaluation::Expression()
{
	Depth_t depth(*this);
	if (!depth.Ok())
		return false;
	const Mark_t start = Mark();
	if (!Or())
		return Restore(start);
	const Mark_t optional = Mark();
	if (Accept(INLINE_EXPR_QUESTION) && Expression() && Accept(INLINE_EXPR_COLON) && Expression())
	{
		// Values come off in reverse order of parsing: for 1 ? 2 : 3 the pops give 3, 2, 1.
		const float32 ifFalse = Pop();
		const float32 ifTrue = Pop();
		const float32 condition = Pop();
		Push(IsTrue(condition) ? ifTrue : ifFalse);
		return true;
	}
	Restore(optional);
	return true;
}

// Shared body of the binary levels: next parses the tighter-binding left operand, self the right
// operand at the same level. Chains thus group from the right: 8 - 4 - 2 takes 4 - 2 first. On
// success the two operands are replaced by one result.
template <typename Next, typename Self, typename Apply>
bool CInlineEvaluation::Binary(Next next, Self self, const int* ops, int opCount, Apply apply)
{
	Depth_t depth(*this);
	if (!depth.Ok())
		return false;
	const Mark_t start = Mark();
	if (!(this->*next)())
		return Restore(start);
	const Mark_t optional = Mark();
	for (int i = 0; i < opCount; ++i)
	{
		if (!Accept(ops[i]))
			continue;
		if ((this->*self)())
		{
			const float32 b = Pop();
			const float32 a = Pop();
			Push(apply(ops[i], a, b));
			return true;
		}
		// The operator is consumed but no operand follows; leaving the loop rewinds to just after
		// the left operand.
		break;
	}
	Restore(optional);
	return true;
}

bool CInlineEvaluation::Or()
{
	static const int ops[] = {INLINE_EXPR_OR};
	// The right side is parsed and computed even when the left is already true, since its tokens
	// must be consumed anyway. The result is exactly 1 or 0.
	return Binary(&CInlineEvaluation::And, &CInlineEvaluation::Or, ops, 1,
		[](int, float32 a, float32 b) { return (IsTrue(a) || IsTrue(b)) ? 1.0f : 0.0f; });
}

bool CInlineEvaluation::And()
{
	static const int ops[] = {INLINE_EXPR_AND};
	return Binary(&CInlineEvaluation::Equality, &CInlineEvaluation::And, ops, 1,
		[](int, float32 a, float32 b) { return (IsTrue(a) && IsTrue(b)) ? 1.0f : 0.0f; });
}

bool CInlineEvaluation::Equality()
{
	static const int ops[] = {INLINE_EXPR_EQUAL, INLINE_EXPR_NOT_EQUAL};
	return Binary(&CInlineEvaluation::Relational, &CInlineEvaluation::Equality, ops, 2, [](int op, float32 a, float32 b) {
		// Exact comparison without tolerance; NaN is unequal to everything, itself included.
		const bool equal = a == b;
		return (op == INLINE_EXPR_EQUAL ? equal : !equal) ? 1.0f : 0.0f;
	});
}

bool CInlineEvaluation::Relational()
{
	static const int ops[] = {INLINE_EXPR_GREATER_EQUAL, INLINE_EXPR_LESS_EQUAL, INLINE_EXPR_GREATER, INLINE_EXPR_LESS};
	return Binary(&CInlineEvaluation::Additive, &CInlineEvaluation::Relational, ops, 4, [](int op, float32 a, float32 b) {
		bool r;
		switch (op)
		{
		case INLINE_EXPR_GREATER_EQUAL: r = a >= b; break;
		case INLINE_EXPR_LESS_EQUAL: r = a <= b; break;
		case INLINE_EXPR_GREATER: r = a > b; break;
		default: r = a < b; break;
		}
		return r ? 1.0f : 0.0f;
	});
}

bool CInlineEvaluation::Additive()
{
	static const int ops[] = {INLINE_EXPR_PLUS, INLINE_EXPR_MINUS};
	return Binary(&CInlineEvaluation::Multiplicative, &CInlineEvaluation::Additive, ops, 2,
		[](int op, float32 a, float32 b) { return op == INLINE_EXPR_PLUS ? a + b : a - b; });
}

bool CInlineEvaluation::Multiplicative()
{
	static const int ops[] = {INLINE_EXPR_MULTIPLY, INLINE_EXPR_DIVIDE, INLINE_EXPR_MODULO};
	return Binary(&CInlineEvaluation::Unary, &CInlineEvaluation::Multiplicative, ops, 3, [](int op, float32 a, float32 b) {
		if (op == INLINE_EXPR_MULTIPLY)
			return a * b;
		return op == INLINE_EXPR_DIVIDE ? a / b : Z_fmodf(a, b);
	});
}

bool CInlineEvaluation::Unary()
{
	Depth_t depth(*this);
	if (!depth.Ok())
		return false;
	const Mark_t start = Mark();
	for (int op : {INLINE_EXPR_PLUS, INLINE_EXPR_MINUS, INLINE_EXPR_NOT})
	{
		if (!Accept(op))
			continue;
		// Recursion allows stacked signs such as !!x, applied from the innermost outwards.
		if (!Unary())
			return Restore(start);
		const float32 v = Pop();
		// Not yields 1 only for zero, so NaN gives 0, in line with IsTrue.
		Push(op == INLINE_EXPR_PLUS ? v : op == INLINE_EXPR_MINUS ? -v : (v == 0.0f ? 1.0f : 0.0f));
		return true;
	}
	return Primary();
}

// Needs exactly count expressions separated by commas, and leaves their values on the stack in
// order. It does not rewind on failure; Primary does that.
bool CInlineEvaluation::Arguments(int count)
{
	if (!Accept(INLINE_EXPR_OPEN_PAREN))
		return false;
	for (int i = 0; i < count; ++i)
	{
		if (i > 0 && !Accept(INLINE_EXPR_COMMA))
			return false;
		if (!Expression())
			return false;
	}
	return Accept(INLINE_EXPR_CLOSE_PAREN);
}

bool CInlineEvaluation::Primary()
{
	Depth_t depth(*this);
	if (!depth.Ok() || m_nPos >= m_Tokens.Count())
		return false;
	const Mark_t start = Mark();
	const CInlineExpressionCalculator::Token_t& t = m_Tokens[m_nPos];
	switch (t.m_nKind)
	{
	case INLINE_EXPR_NUMBER:
		++m_nPos;
		Push(t.m_flValue);
		return true;
	case INLINE_EXPR_IDENTIFIER:
	{
		++m_nPos;
		// The token stores the hash of the name, which is enough to look the variable up; a name
		// that is not found reads as 0.
		const int i = m_Variables.Find(CUtlStringToken(t.m_nValue));
		Push(i == m_Variables.InvalidIndex() ? 0.0f : m_Variables.Element(i));
		return true;
	}
	case INLINE_EXPR_OPEN_PAREN:
		++m_nPos;
		// The inner value simply stays on the stack as the value of the parentheses.
		if (Expression() && Accept(INLINE_EXPR_CLOSE_PAREN))
			return true;
		return Restore(start);
	case INLINE_EXPR_FUNCTION1:
	case INLINE_EXPR_FUNCTION2:
	case INLINE_EXPR_FUNCTION3:
	case INLINE_EXPR_FUNCTION5:
	{
		++m_nPos;
		// Relies on the kinds for one, two and three arguments being consecutive; five is handled
		// apart because there is no kind for four.
		const int count = t.m_nKind == INLINE_EXPR_FUNCTION5 ? 5 : t.m_nKind - INLINE_EXPR_FUNCTION1 + 1;
		if (!Arguments(count))
			return Restore(start);
		float32 a[5];
		// The last argument is on top of the stack, so filling from the end puts the first one in
		// a[0].
		for (int i = count - 1; i >= 0; --i)
			a[i] = Pop();
		const int index = int(t.m_nValue);
		float32 v;
		switch (count)
		{
		case 1: v = Call1(index, a[0]); break;
		case 2: v = Call2(index, a[0], a[1]); break;
		case 3: v = Call3(index, a[0], a[1], a[2]); break;
		default: v = Call5(index, a[0], a[1], a[2], a[3], a[4]); break;
		}
		Push(v);
		return true;
	}
	default:
		// An operator where an operand should start fails without consuming anything.
		return false;
	}
}
} // namespace

CInlineExpressionCalculator::~CInlineExpressionCalculator()
{
	delete m_pNames;
}

// Replaces the tokens and the collected names, but keeps variables and their values from earlier
// calls. Null text leaves no tokens, so Evaluate then fails.
void CInlineExpressionCalculator::SetExpression(const char* text, bool collectNames)
{
	m_Tokens.RemoveAll();
	delete m_pNames;
	m_pNames = collectNames ? new CUtlVector<CUtlString>() : nullptr;
	if (!text)
		return;

	const char* p = text;
	while (*p)
	{
		// 1. An operator, after spaces and tabs.
		const char* q = p;
		while (*q == ' ' || *q == '\t')
			++q;
		bool matched = false;
		// The kind is also the index into s_Operators, so the table and the kinds up to
		// INLINE_EXPR_COMMA must keep the same order. Operators come before numbers, so "-3"
		// becomes a minus and a 3.
		for (int kind = 0; kind <= INLINE_EXPR_COMMA; ++kind)
		{
			const size_t len = std::strlen(s_Operators[kind]);
			if (std::strncmp(q, s_Operators[kind], len) == 0)
			{
				Token_t& t = m_Tokens[m_Tokens.AddToTail()];
				t.m_nKind = kind;
				t.m_nValue = 0;
				p = q + len;
				matched = true;
				break;
			}
		}
		if (matched)
			continue;

		// 2. A number.
		char* end = nullptr;
		const double number = Z_strtod(p, &end);
		// end equal to p means that no number was read, and the text is then tried as a name.
		if (end && end != p && !EndsInsideName(p, end))
		{
			Token_t& t = m_Tokens[m_Tokens.AddToTail()];
			t.m_nKind = INLINE_EXPR_NUMBER;
			t.m_flValue = float32(number);
			p = end;
			continue;
		}

		// 3. An identifier: a function name or a variable. White space that only ends the text ends the formula.
		while (IsWhite(*p))
			++p;
		if (!*p)
			break;
		const char* nameStart = p;
		while (IsNameChar(*p))
			++p;
		if (p == nameStart)
		{
			// A character that fits nowhere voids the whole formula rather than leaving a part of
			// it to be evaluated. Variables registered before that point remain.
			m_Tokens.RemoveAll();
			return;
		}
		CUtlString name;
		name.Set(nameStart, int(p - nameStart));
		const CUtlStringToken token(name.Get());
		Token_t& t = m_Tokens[m_Tokens.AddToTail()];
		t.m_nKind = INLINE_EXPR_IDENTIFIER;
		t.m_nValue = token.GetHashCode();
		// Function names win over variables, so a variable called min cannot be read by a formula.
		for (const FunctionName_t& f : s_Functions)
		{
			if (f.m_Token == token)
			{
				t.m_nKind = f.m_nKind;
				t.m_nValue = uint32(f.m_nIndex);
				break;
			}
		}
		// A known variable keeps its value and is not listed again: "a + a * b" collects a and b
		// once each, and a name set earlier through SetVariable is not collected.
		if (t.m_nKind == INLINE_EXPR_IDENTIFIER && !m_Variables.HasElement(token))
		{
			m_Variables.Insert(token, 0.0f);
			if (m_pNames)
				m_pNames->AddToTail(name);
		}
	}
}

void CInlineExpressionCalculator::SetVariable(const char* name, float32 value)
{
	// Works before or after SetExpression, also for names the formula does not use.
	m_Variables.InsertOrReplace(CUtlStringToken(name), value);
}

bool CInlineExpressionCalculator::Evaluate(float32* result) const
{
	CInlineEvaluation evaluation(m_Tokens, m_Variables);
	// The depth flag is checked separately because a rule that hit the bound inside an optional
	// part is rewound, and Expression can still return true.
	if (m_Tokens.Count() > 0 && evaluation.Expression() && !evaluation.m_bTooDeep &&
		evaluation.m_Stack.Count() == 1)
	{
		*result = evaluation.m_Stack[0];
		return true;
	}
	*result = 0.0f;
	return false;
}

// The returned text belongs to the name list, so it is valid only until the next SetExpression or
// the end of the calculator.
const char* CInlineExpressionCalculator::GetName(int index) const
{
	if (!m_pNames || index < 0 || index >= m_pNames->Count())
		return "";
	return (*m_pNames)[index].Get();
}
