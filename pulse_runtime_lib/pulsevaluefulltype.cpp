/*
 * Describes the type of a Pulse value as a kind, an optional subtype symbol and, for arrays, an
 * owned chain of element types. Changes to the kind are followed by Normalize, which keeps the
 * rule that an array has an element level and other kinds have none; comparison, hashing, naming
 * and parsing then simply walk that chain. Type names are written and read as colon-separated
 * text, and the KeyValues3 functions store that same text. Questions about handle subtypes and
 * extra compatibility go to the g_pPulseTypeHooks object when one is set.
 */
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/murmurhash.h>

#include <cstring>

// May be null: each use below tests it first, and without it only the built-in rules apply.
IPulseTypeHooks* g_pPulseTypeHooks = nullptr;

namespace
{
constexpr uint32 kTypeHashSeed = 0x3501a674;

// Turns an invalid symbol into empty text, so callers can copy or hash the result without a null
// check.
const char* SubTypeText(CGlobalSymbolCaseSensitive symbol)
{
	return symbol.IsValid() ? symbol.Get() : "";
}
} // namespace

CPulseValueFullType::CPulseValueFullType(int32 type, const char* subType)
{
	// The kind has to be set before Normalize, which decides from it whether an element level is
	// needed.
	SetKindAndSubType(type, subType);
	Normalize();
}

CPulseValueFullType::CPulseValueFullType(const CPulseValueFullType& other)
{
	SetKindAndSubType(other.m_nType, SubTypeText(other.m_SubType));
	Normalize();
	CopyElementChain(m_pElementType, other.m_pElementType);
}

CPulseValueFullType& CPulseValueFullType::operator=(const CPulseValueFullType& other)
{
	if (this == &other)
		return *this;
	// A source inside our own chain would be freed by the normalisation below: copy it out first.
	for (const CPulseValueFullType* level = m_pElementType; level; level = level->m_pElementType)
		if (level == &other)
		{
			// The copy owns its own chain, so the nested assignment passes both checks above and
			// recurses only once.
			CPulseValueFullType copy(other);
			return *this = copy;
		}
	SetKindAndSubType(other.m_nType, SubTypeText(other.m_SubType));
	Normalize();
	CopyElementChain(m_pElementType, other.m_pElementType);
	return *this;
}

CPulseValueFullType::~CPulseValueFullType()
{
	FreeElementChain();
}

void CPulseValueFullType::FreeElementChain()
{
	// Each level is detached before it is deleted, so a deep chain never recurses through the destructors.
	CPulseValueFullType* level = m_pElementType;
	m_pElementType = nullptr;
	while (level)
	{
		CPulseValueFullType* next = level->m_pElementType;
		// With the link cleared, the destructor run by the delete finds no chain of its own to
		// free.
		level->m_pElementType = nullptr;
		delete level;
		level = next;
	}
}

void CPulseValueFullType::SetKindAndSubType(int32 type, const char* subType)
{
	m_nType = type;
	m_SubType = _MakeGlobalSymbolCaseSensitive(subType ? subType : "");
}

// Restores the chain rule after a change of kind: an array without an element gets a default one,
// an existing element is kept, and any other kind loses its chain.
void CPulseValueFullType::Normalize()
{
	if (m_nType == PVAL_ARRAY)
	{
		if (!m_pElementType)
			m_pElementType = new CPulseValueFullType();
		return;
	}
	FreeElementChain();
}

// Copies level by level in a loop. Normalize gives the destination its next level whenever the
// source level is an array, so both pointers run out together when the source keeps the chain
// rule.
void CPulseValueFullType::CopyElementChain(CPulseValueFullType* destination, const CPulseValueFullType* source)
{
	while (destination && source)
	{
		destination->SetKindAndSubType(source->m_nType, SubTypeText(source->m_SubType));
		destination->Normalize();
		destination = destination->m_pElementType;
		source = source->m_pElementType;
	}
}

void CPulseValueFullType::SetElementType(const CPulseValueFullType& element)
{
	// Silently ignored for kinds other than arrays, which have no element to set.
	if (m_nType != PVAL_ARRAY)
		return;
	Normalize();
	*m_pElementType = element;
}

void CPulseValueFullType::Reset()
{
	m_nType = PVAL_INVALID;
	m_SubType = CGlobalSymbolCaseSensitive();
	Normalize();
}

// Compares two chains from the given levels down. It stops when a ends; since only arrays have a
// next level, chains equal up to that point also end together.
bool CPulseValueFullType::Matches(const CPulseValueFullType* a, const CPulseValueFullType* b)
{
	for (; a; a = a->m_pElementType, b = b->m_pElementType)
		if (!b || a->m_nType != b->m_nType || !(a->m_SubType == b->m_SubType))
			return false;
	return true;
}

bool CPulseValueFullType::operator==(const CPulseValueFullType& other) const
{
	if (m_nType != other.m_nType || !(m_SubType == other.m_SubType))
		return false;
	return !m_pElementType || Matches(m_pElementType, other.m_pElementType);
}

void CPulseValueFullType::GetStorageSize(int32* size, int32* alignment) const
{
	// Kinds past the last one in the table, or without an entry, report size 0 and alignment 1.
	const PulseValueTypeInfo_t* info = m_nType <= PVAL_PARTICLE_EHANDLE ? GetPulseValueTypeInfo(m_nType) : nullptr;
	*size = info ? info->m_nSize : 0;
	*alignment = info ? info->m_nAlignment : 1;
}

// XORs the hashes of kind and subtype text over the levels. Equal types give equal hashes, but the
// reverse does not hold, as XOR ignores the order of levels; confirm a match with operator==.
uint32 CPulseValueFullType::Hash() const
{
	uint32 h = 0;
	for (const CPulseValueFullType* t = this; t; t = t->m_pElementType)
	{
		const uint8 typeBytes[4] = {uint8(t->m_nType), uint8(uint32(t->m_nType) >> 8),
			uint8(uint32(t->m_nType) >> 16), uint8(uint32(t->m_nType) >> 24)};
		const char* sub = SubTypeText(t->m_SubType);
		h ^= MurmurHash2(typeBytes, 4, kTypeHashSeed) ^ MurmurHash2(sub, int(std::strlen(sub)), kTypeHashSeed);
	}
	return h;
}

int32 CPulseValueFullType::GetNestingDepth() const
{
	int32 depth = 0;
	for (const CPulseValueFullType* t = m_pElementType; t; t = t->m_pElementType)
		++depth;
	return depth;
}

// An array of a subtyped kind gives three parts, such as "PVAL_ARRAY:PVAL_EHANDLE:name". Array
// levels add a colon and move on to the element; the first other level ends the text.
void CPulseValueFullType::AppendTypeName(CBufferString& out) const
{
	for (const CPulseValueFullType* t = this; t; t = t->m_pElementType)
	{
		if (const char* name = PulseValueTypeName(t->m_nType))
			out.Append(name);
		if (t->m_nType == PVAL_ARRAY)
		{
			out.Append(":");
			continue;
		}
		if (IsPulseSubTypedKind(t->m_nType) && t->m_SubType.IsValid())
		{
			out.Append(":");
			out.Append(t->m_SubType.Get());
		}
		return;
	}
}

const char* CPulseValueFullType::GetTypeName(CBufferString& out) const
{
	out.Clear();
	AppendTypeName(out);
	return out.Get();
}

void CPulseValueFullType::AppendFriendlyName(CBufferString& out) const
{
	const CPulseValueFullType* t = this;
	// Kinds outside this range go straight to the table name below. Inside it, arrays add their
	// prefix and step down, and a subtyped kind is shown by its subtype alone.
	while (t && t->m_nType >= PVAL_EHANDLE && t->m_nType <= PVAL_TYPESAFE_INT64)
	{
		if (t->m_nType == PVAL_ARRAY)
		{
			out.Append(GetPulseValueTypeInfo(PVAL_ARRAY)->m_pszFriendlyName);
			out.Append(":");
			t = t->m_pElementType;
			continue;
		}
		if (!IsPulseSubTypedKind(t->m_nType) || !t->m_SubType.IsValid())
			break;
		out.Append(t->m_SubType.Get());
		return;
	}
	if (!t)
		return;
	if (const PulseValueTypeInfo_t* info = GetPulseValueTypeInfo(t->m_nType))
		out.Append(info->m_pszFriendlyName ? info->m_pszFriendlyName : info->m_pszName);
}

const char* CPulseValueFullType::GetFriendlyName(CBufferString& out) const
{
	out.Clear();
	AppendFriendlyName(out);
	return out.Get();
}

bool CPulseValueFullType::ParseTypeName(const char* text)
{
	return ParseTypeNameAtDepth(text, 0);
}

// For "PVAL_ARRAY:PVAL_INT" the first colon gives a name of 10 characters, and the element level
// then parses the rest, "PVAL_INT", at depth 1. Failure leaves this type reset.
bool CPulseValueFullType::ParseTypeNameAtDepth(const char* text, int32 depth)
{
	Reset();
	if (!text || !*text)
		return false;
	const char* colon = std::strchr(text, ':');
	const int32 nameLength = colon ? int32(colon - text) : int32(std::strlen(text));
	int32 type = PVAL_INVALID;
	if (!PulseValueTypeFromName(text, nameLength, &type))
	{
		// These two spellings are accepted beside the table names. "PVAL_INVALID" parses
		// successfully to an invalid type, so a caller that needs a usable type must also check
		// IsValid.
		if (nameLength == 12 && std::strncmp(text, "PVAL_INVALID", 12) == 0)
			type = PVAL_INVALID;
		else if (nameLength == 8 && std::strncmp(text, "PVAL_ANY", 8) == 0)
			type = PVAL_UNKNOWN;
		else
			return false;
	}
	m_nType = type;
	// Creates the element level that the recursive parse below writes into.
	Normalize();
	const char* rest = colon ? colon + 1 : nullptr;
	if (type == PVAL_ARRAY)
	{
		// Each array level adds one element level; deeper texts than the limit are refused, not followed.
		if (depth >= PULSE_MAX_TYPE_NESTING || !m_pElementType->ParseTypeNameAtDepth(rest ? rest : "", depth + 1))
		{
			Reset();
			return false;
		}
	}
	else if (IsPulseSubTypedKind(type))
		m_SubType = _MakeGlobalSymbolCaseSensitive(rest ? rest : "");
	return true;
}

// Does not compare the kinds in its first test, so callers must have done that, as
// IsCompatibleWith does.
bool CPulseValueFullType::SameShapeAs(const CPulseValueFullType& other) const
{
	if (m_SubType == other.m_SubType && (!m_pElementType || Matches(m_pElementType, other.m_pElementType)))
		return true;
	// One-way rule: an array of ints fits an array of unknown, but not the other way round.
	return m_nType == PVAL_ARRAY && other.m_nType == PVAL_ARRAY && other.m_pElementType &&
		other.m_pElementType->m_nType == PVAL_UNKNOWN;
}

bool CPulseValueFullType::CanConvertTo(const CPulseValueFullType& target) const
{
	if (m_nType == PVAL_UNKNOWN || target.m_nType == PVAL_UNKNOWN)
		return true;
	const PulseTypeCompatibilityFn hooks = [](const CPulseValueFullType& a, const CPulseValueFullType& b) {
		return g_pPulseTypeHooks && g_pPulseTypeHooks->AreTypesCompatible(a, b);
	};
	// Conversions between different kinds are found here, so this must come before the test for
	// equal kinds.
	if (FindConversion(target, false, hooks))
		return true;
	if (m_nType != target.m_nType)
		return false;
	return IsCompatibleWith(target);
}

bool CPulseValueFullType::IsCompatibleWith(const CPulseValueFullType& other) const
{
	if (m_nType != other.m_nType)
		return false;
	if (SameShapeAs(other))
		return true;
	return g_pPulseTypeHooks && g_pPulseTypeHooks->AreTypesCompatible(*this, other);
}

bool CPulseValueFullType::IsValueCompatibleWith(const void* value, const CPulseValueFullType& target) const
{
	if (m_nType != target.m_nType)
		return false;
	if (m_SubType == target.m_SubType && (!m_pElementType || Matches(m_pElementType, target.m_pElementType)))
		return true;
	// A target that names no subtype accepts any value of the same kind.
	if (!target.m_SubType.IsValid())
		return true;
	// For these handle kinds the declared subtype may be wider than the actual object, so the
	// hooks look at the value itself. Without hooks the answer is no.
	if (m_nType == PVAL_EHANDLE || m_nType == PVAL_LUMIRA_PANEL_HANDLE || m_nType == PVAL_TEST_HANDLE)
		return g_pPulseTypeHooks && g_pPulseTypeHooks->DoesValueFitSubType(*this, value, target);
	return false;
}

// Handle kinds can be narrowed by the hooks from the value; without hooks the declared type is
// returned. Kinds that hold no value of their own, or lie outside the table, give a reset type.
void CPulseValueFullType::GetRuntimeType(CPulseValueFullType& out, const void* value) const
{
	switch (m_nType)
	{
	case PVAL_EHANDLE:
	case PVAL_LUMIRA_PANEL_HANDLE:
	case PVAL_TEST_HANDLE:
		if (g_pPulseTypeHooks)
			g_pPulseTypeHooks->GetRuntimeType(out, *this, value);
		else
			out = *this;
		return;
	case PVAL_VOID:
	case PVAL_CURSOR_FLOW:
	case PVAL_UNKNOWN:
		out.Reset();
		return;
	default:
		if (m_nType < PVAL_VOID || m_nType > PVAL_PARTICLE_EHANDLE)
			out.Reset();
		else
			out = *this;
		return;
	}
}

void CPulseValueFullType::SaveToKV3(KeyValues3* out) const
{
	CBufferString text;
	out->SetToEmptyTable();
	out->SetMemberString("m_Type", GetTypeName(text));
}

// Accepts both a table with m_Type, as SaveToKV3 writes, and a bare string. The type is reset
// first, so a failed load leaves it invalid and not at its former value.
bool CPulseValueFullType::LoadFromKV3(const KeyValues3& value)
{
	const KeyValues3* text = &value;
	if (value.GetType() == KV3_TYPE_TABLE)
		text = const_cast<KeyValues3&>(value).FindMemberNoHint("m_Type");
	Reset();
	if (!text || text->GetType() != KV3_TYPE_STRING)
		return false;
	return ParseTypeName(text->GetString());
}
