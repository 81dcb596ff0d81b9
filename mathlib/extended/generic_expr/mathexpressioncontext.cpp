/*
 * Keeps the constants, functions and variables that expressions may name. Each kind has a vector
 * of records and a map from name token to vector index, and the two are changed together. The
 * index doubles as the function index or variable slot that compiled code carries, so registration
 * order matters: a runtime must be built from a context whose numbering matches the one used to
 * compile. Constants have no such number, since the compiler copies their value into the code.
 */
#include <generic_expr/mathexpressionbuiltins.h>
#include <generic_expr/mathexpressioncontext.h>

#include <bit>

namespace
{
// Adds a new message to the result and formats into it in place.
void AddError(MathExpressionRegisterResult_t& result, const char* fmt, ...) PLINTH0_PRINTF(2, 3);
void AddError(MathExpressionRegisterResult_t& result, const char* fmt, ...)
{
	CBufferString& text = result.m_Errors[result.m_Errors.AddToTail()];
	va_list args;
	va_start(args, fmt);
	text.AppendFormatV(fmt, args);
	va_end(args);
}

// Returns null for an unknown token. The pointer leads into the vector, so registering another
// record of that kind may move it.
template <typename T>
const T* FindIn(const CUtlVector<T>& records, const CUtlHashMap<CUtlStringToken, int>& map, CUtlStringToken token)
{
	const int i = map.Find(token);
	return i == map.InvalidIndex() ? nullptr : &records[map.Element(i)];
}
} // namespace

MathExpressionRegisterResult_t CMathExpressionContext::RegisterConstant(const char* name, float32 value)
{
	MathExpressionRegisterResult_t result;
	const CUtlStringToken token(name);
	// Names are compared by token alone, so two names with the same token count as duplicates. The
	// first registration stays.
	if (m_ConstantMap.HasElement(token))
	{
		AddError(result, "Cannot register constant %s more than once", name ? name : "");
		return result;
	}
	MathExpressionConstant_t& c = m_Constants[m_Constants.AddToTail()];
	c.m_Name.Set(name);
	c.m_Token = token;
	c.m_flValue = value;
	m_ConstantMap.Insert(token, m_Constants.Count() - 1);
	result.m_bSuccess = true;
	return result;
}

// A name that was registered earlier keeps its own record, because the duplicate is refused and
// the results are not looked at here. A second call therefore adds nothing.
void CMathExpressionContext::RegisterBuiltins()
{
	RegisterConstant("true", 1.0f);
	RegisterConstant("false", 0.0f);
	RegisterConstant("pi", std::bit_cast<float32>(0x40490FDBu));
	for (const GenericExprFunction_t& row : GenericExprFunctionTable)
		RegisterFunction(row.m_pName, row.m_nParameterCount, row.m_bPure != 0, row.m_pCallback);
	// Tells the runtime's constructor not to put built-in callbacks over functions that share
	// their names.
	m_bBuiltinsRegistered = true;
}

// A null callback is accepted. Fold leaves calls to such a function alone, and Run reports an
// error unless the runtime's constructor supplied a built-in of the same name.
MathExpressionRegisterResult_t CMathExpressionContext::RegisterFunction(const char* name, int32 parameterCount,
	bool pure, MathExpressionFunction_t callback)
{
	MathExpressionRegisterResult_t result;
	const CUtlStringToken token(name);
	// The cap also bounds the index, which calls carry in 16 bits.
	if (m_Functions.Count() >= MATH_EXPR_MAX_FUNCTIONS)
	{
		AddError(result, "Cannot register more than %i functions", MATH_EXPR_MAX_FUNCTIONS);
		return result;
	}
	if (m_FunctionMap.HasElement(token))
	{
		AddError(result, "Cannot register function %s more than once", name ? name : "");
		return result;
	}
	const int index = m_Functions.AddToTail();
	MathExpressionFunctionRecord_t& f = m_Functions[index];
	f.m_pCallback = callback;
	f.m_Name.Set(name);
	f.m_Token = token;
	f.m_nParameterCount = parameterCount;
	f.m_nIndex = uint16(index);
	f.m_bPure = pure ? 1 : 0;
	m_FunctionMap.Insert(token, index);
	result.m_nIndex = uint16(index);
	result.m_bSuccess = true;
	return result;
}

// A variable takes one slot however many components it has. No address is given here: the runtime
// holds the pointers, one for each slot.
MathExpressionRegisterResult_t CMathExpressionContext::RegisterVariable(const char* name, uint8 type,
	int componentCount, uint8 hostFlag)
{
	MathExpressionRegisterResult_t result;
	const char* shown = name ? name : "";
	const CUtlStringToken token(name);
	// The else-if chain reports just the first problem found. Several components need the float
	// type because the component load reads floats, and the limit of 255 exists because the count
	// is stored in a uint8, where 256 would become 0.
	if (type == EXPR_VAR_UNSUPPORTED || type > EXPR_VAR_FLOAT)
		AddError(result, "Cannot register variable %s because it is an unsupported type", shown);
	else if (componentCount <= 0)
		AddError(result, "Cannot register variable %s: it has no components", shown);
	else if (componentCount >= 2 && type != EXPR_VAR_FLOAT)
		AddError(result, "Cannot register variable %s: only float variables can have multiple components", shown);
	else if (componentCount > 255)
		AddError(result, "Cannot register variable %s: it has more than %i components", shown, 255);
	else if (m_Variables.Count() >= MATH_EXPR_MAX_VARIABLES)
		AddError(result, "Cannot register more than %i variables", MATH_EXPR_MAX_VARIABLES);
	else if (m_VariableMap.HasElement(token))
		AddError(result, "Cannot register variable %s more than once", shown);
	if (!result.IsSuccess())
		return result;

	const int slot = m_Variables.AddToTail();
	MathExpressionVariable_t& v = m_Variables[slot];
	v.m_Name.Set(name);
	v.m_Token = token;
	v.m_nSlot = uint16(slot);
	v.m_nComponents = uint8(componentCount);
	v.m_nType = type;
	v.m_nHostFlag = hostFlag;
	m_VariableMap.Insert(token, slot);
	result.m_nIndex = uint16(slot);
	result.m_bSuccess = true;
	return result;
}

// Slots start again at 0 afterwards, so programs compiled earlier would read whatever is
// registered next. Constants and functions stay.
void CMathExpressionContext::ClearVariables()
{
	m_Variables.Purge();
	m_VariableMap.RemoveAll();
}

const MathExpressionConstant_t* CMathExpressionContext::FindConstant(CUtlStringToken token) const
{
	return FindIn(m_Constants, m_ConstantMap, token);
}

const MathExpressionFunctionRecord_t* CMathExpressionContext::FindFunction(CUtlStringToken token) const
{
	return FindIn(m_Functions, m_FunctionMap, token);
}

const MathExpressionVariable_t* CMathExpressionContext::FindVariable(CUtlStringToken token) const
{
	return FindIn(m_Variables, m_VariableMap, token);
}

// Looks up by registration index, not by token; an index out of range gives null.
const MathExpressionFunctionRecord_t* CMathExpressionContext::GetFunction(int index) const
{
	return index >= 0 && index < m_Functions.Count() ? &m_Functions[index] : nullptr;
}
