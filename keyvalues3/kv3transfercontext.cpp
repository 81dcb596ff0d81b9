/*
 * Moves data between a KeyValues3 tree and native fields, through a load context and a save
 * context that share an error-collecting base. Both contexts keep a stack of values whose tail is
 * mirrored in m_pCurrent, the table where members are looked up or created, so pushes and pops
 * have to pair up. A load picks its source in BeginMember, converts it into the output and ends
 * with EndMember; the load context also keeps a member path that DescribeContext turns into text.
 * Errors do not stop a transfer: ReportError collects the text and clears m_nOk while the
 * converters carry on with a substitute value.
 */
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3transfersavestate.h>

#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlscratchmemorypool.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace
{
// A member path entry is one 64-bit number: either a plain text pointer or a tag in the upper half
// with a 32-bit payload below. Index 5 is stored as 0xFFFFFFF000000005. This relies on no text
// pointer having one of the two tags as its upper 32 bits.
constexpr uint64 kPathIndexTag = 0xFFFFFFF0ull;
constexpr uint64 kPathTokenTag = 0xFFFFFFF1ull;
const char kEmptyMemberName[] = "<empty member name>";

// A vector left on a scratch block by an earlier load cannot grow there (the block is borrowed): before it must hold
// more than the block does, its elements move to storage of its own.
template <class T>
void LeaveBorrowedStorageFor(CUtlVector<T>& vector, int count)
{
	// Storage the vector owns can grow by itself, and a borrowed block that is large enough stays
	// in use, so both return early.
	if (!vector.IsExternallyAllocated() || count <= vector.NumAllocated())
		return;
	CUtlVector<T> owned;
	// The capacity is reserved up front so that the moves below need no reallocation; the old
	// count is smaller than the requested one here.
	owned.EnsureCapacityExact(count);
	for (int i = 0; i < vector.Count(); ++i)
		owned.AddToTail(std::move(vector[i]));
	vector = std::move(owned);
}
} // namespace

// Stands in for a member that exists neither in the data nor in the defaults. It is one object
// shared by all callers and must never be modified. It is created on first use and never deleted,
// so references stay valid even while other statics are being destroyed.
const KeyValues3& KV3SharedNullValue()
{
	static const KeyValues3* s_pNull = new KeyValues3(KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
	return *s_pNull;
}

// ---- base ----

void CKV3TransferContextBase::ReportError(const ParseErrorRecord_t& record)
{
	// One error marks the whole context as failed; later successful members do not set the flag
	// back.
	m_nOk = 0;
	if (!m_ErrorText.IsEmpty())
		m_ErrorText.Append("\n");
	FormatErrorPrefix(record, m_ErrorText, ": ");
	m_ErrorText.Append(record.m_pMessage ? record.m_pMessage : "");
	// Several messages here end in a newline of their own. Trimming it keeps the separator above
	// from producing blank lines between errors.
	m_ErrorText.TrimTail("\t\r\n ");
}

// The token and the object go into two parallel vectors, so an index in one must mean the same
// entry in the other. Duplicates are not rejected, but FindInterface returns the first match, so a
// second object under the same token is never found.
void CKV3TransferContextBase::AddInterface(const KV3TransferInterfaceId_t& id, void* object)
{
	m_InterfaceTokens.AddToTail(id.m_nToken);
	m_Interfaces.AddToTail(object);
}

void* CKV3TransferContextBase::FindInterface(const KV3TransferInterfaceId_t& id, bool optional)
{
	for (int i = 0; i < m_InterfaceTokens.Count(); ++i)
		if (m_InterfaceTokens[i] == id.m_nToken)
			return m_Interfaces[i];
	// A missing required interface is reported as an error and still yields null, so callers have
	// to check the result in both modes.
	if (!optional)
		ReportTransferError(this, "Missing required transfer interface: %s", id.m_pszName);
	return nullptr;
}

void ReportTransferError(IErrorListener* listener, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	CBufferString message;
	message.AppendFormatV(format, args);
	va_end(args);
	// The message is already formatted, so it goes through "%s"; passed as the format itself, a
	// percent sign in the data would be read as a conversion.
	Z_StringParseError(PARSE_REPORT_ERRORS, listener, "%s", message.Get());
}

// ---- load context ----

bool CKV3TransferLoadContext::DescribeContext(CBufferString& out)
{
	bool printed = false;
	for (int i = 0; i < m_MemberPath.Count(); ++i)
	{
		const uint64 entry = m_MemberPath[i];
		// A null text pointer makes a zero entry, which holds its place on the stack for the
		// matching pop but prints nothing.
		if (entry == 0)
			continue;
		const uint64 tag = entry >> 32;
		if (tag == kPathIndexTag)
			out.AppendFormat("[%u]", uint32(entry));
		else if (tag == kPathTokenTag)
			out.AppendFormat("{0x%x}", uint32(entry));
		else
		{
			if (i > 0)
				out.Append(".");
			out.Append(reinterpret_cast<const char*>(static_cast<uintptr_t>(entry)));
		}
		printed = true;
	}
	return printed;
}

void CKV3TransferLoadContext::PushValue(KeyValues3* value)
{
	m_ValueStack.AddToTail(value);
	m_pCurrent = value;
}

// Returns the number of values left. Popping an empty stack is harmless: the current value becomes
// null and the result is 0.
int32 CKV3TransferLoadContext::PopValue()
{
	if (m_ValueStack.Count() > 0)
		m_ValueStack.RemoveMultipleFromTail(1);
	m_pCurrent = m_ValueStack.Count() > 0 ? m_ValueStack.Tail() : nullptr;
	return m_ValueStack.Count();
}

// Reports and returns false once the depth has reached the limit, so that deep nesting ends in an
// error and not in exhausting the call stack. The caller has to skip the descent itself.
bool CKV3TransferLoadContext::CheckDepth()
{
	if (GetDepth() < KV3_TRANSFER_MAX_DEPTH)
		return true;
	ReportTransferError(this, "Stack depth limit hit (%d)", GetDepth());
	return false;
}

// Prefers the readable text, then the token, then a fixed placeholder. One entry is added in every
// case, so a single PopMemberName always undoes it. Only the text pointer is stored, so the text
// must live until that pop.
void CKV3TransferLoadContext::PushMemberName(const KV3MemberName_t& name)
{
	if (name.m_pszText && *name.m_pszText)
		m_MemberPath.AddToTail(uint64(reinterpret_cast<uintptr_t>(name.m_pszText)));
	else if (name.m_nToken != 0)
		m_MemberPath.AddToTail((kPathTokenTag << 32) | name.m_nToken);
	else
		m_MemberPath.AddToTail(uint64(reinterpret_cast<uintptr_t>(kEmptyMemberName)));
}

void CKV3TransferLoadContext::PushArrayIndex(int32 index)
{
	// The cast to uint32 keeps a negative index from sign-extending over the tag in the upper
	// half.
	m_MemberPath.AddToTail((kPathIndexTag << 32) | uint32(index));
}

void CKV3TransferLoadContext::PushMemberPathText(const char* text)
{
	m_MemberPath.AddToTail(uint64(reinterpret_cast<uintptr_t>(text)));
}

void CKV3TransferLoadContext::PopMemberName()
{
	if (m_MemberPath.Count() > 0)
		m_MemberPath.RemoveMultipleFromTail(1);
}

// Returns raw, 16-byte aligned memory with no objects constructed in it, or null without a pool or
// with a negative argument. Both factors are widened before the multiplication, so the product is
// not computed in 32 bits. Callers treat null as "use the vector's own storage".
void* CKV3TransferLoadContext::AllocScratch(int32 count, int32 size)
{
	if (!m_pScratchPool || count < 0 || size < 0)
		return nullptr;
	return m_pScratchPool->AllocAligned(std::size_t(count) * std::size_t(size), 16);
}

// Chooses the value to read: the member in the current table, else the one in the defaults, else
// the shared null, so the result is never a null pointer. The path grows only when the member was
// found in the data; the pushed flag carries this to EndMember, which must be called with it after
// the conversion.
const KeyValues3* CKV3TransferLoadContext::BeginMember(const KV3MemberName_t& name, const KV3TransferScope* defaults,
                                                       bool* pushed)
{
	*pushed = false;
	KeyValues3* parent = m_pCurrent;
	if (parent && parent->IsTable())
	{
		int hint = -1;
		// A member that is present but null is still returned, so an explicit null in the data
		// wins over the default.
		if (KeyValues3* member = parent->FindMember(name, &hint))
		{
			PushMemberName(name);
			*pushed = true;
			return member;
		}
	}
	else if (parent && !parent->IsNull())
		ReportTransferError(this, "Class data is a '%s', not a table\n", KV3BasicTypeToString(parent->GetType()));
	// Reached after a failed lookup and also when the current value is missing, null or not a
	// table, so even wrongly typed data falls back to the defaults.
	if (defaults)
		if (KeyValues3* d = defaults->FindMember(name, nullptr))
			return d;
	return &KV3SharedNullValue();
}

KeyValues3* KV3TransferScope::FindMember(const KV3MemberName_t& name, KeyValues3* defaultValue) const
{
	int hint = -1;
	return m_pDefaults ? m_pDefaults->FindMember(name, &hint, defaultValue) : defaultValue;
}

// Always writes a result, even when it reports an error: lossy casts keep the converted number,
// while pointers and unsupported types give 0.
void KV3ToInt32(CKV3TransferLoadContext* context, const KeyValues3& value, int32* out)
{
	char a[64], b[64];
	switch (value.GetType())
	{
	case KV3_TYPE_NULL:
		*out = 0;
		return;
	case KV3_TYPE_BOOL:
		*out = value.GetBool() ? 1 : 0;
		return;
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	{
		if (value.GetType() == KV3_TYPE_UINT && value.GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportTransferError(context, "Pointers cannot be used as numeric values");
			*out = 0;
			return;
		}
		const bool isInt = value.GetType() == KV3_TYPE_INT;
		const uint64 stored = isInt ? uint64(value.GetInt()) : value.GetUInt64();
		// Keeps the low 32 bits and then compares. The int 4294967297 becomes 1 and is reported;
		// the uint 4294967295 becomes -1 and is reported as well.
		const int32 result = int32(uint32(stored));
		// A uint survives only below 2^31: one that wraps to a negative number does not, though its bits match.
		if (isInt ? int64(result) != int64(stored) : stored > uint64(INT32_MAX))
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
			                    isInt ? Z_Int64ToString_Unsafe(int64(stored), a) : Z_UInt64ToString_Unsafe(stored, a),
			                    Z_Int32ToString_Unsafe(result, b));
		*out = result;
		return;
	}
	case KV3_TYPE_DOUBLE:
	{
		const double d = value.GetDouble();
		int32 result = 0;
		// The bounds are exclusive and one past the int32 limits because the cast truncates toward
		// zero: 2147483647.5 still fits as 2147483647. Casting a double outside them is undefined
		// in C++, so those saturate by sign, and NaN keeps the 0 set above.
		if (std::isfinite(d) && d > -2147483649.0 && d < 2147483648.0)
			result = int32(d);
		else if (!std::isnan(d))
			result = d < 0 ? INT32_MIN : INT32_MAX;
		// Reports any change at all, including a dropped fraction: 2.75 gives 2 with an error. NaN
		// compares unequal to everything, so it is reported too.
		if (double(result) != d)
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
			                    Z_DoubleToString_Unsafe(d, a), Z_Int32ToString_Unsafe(result, b));
		*out = result;
		return;
	}
	case KV3_TYPE_STRING:
		*out = Z_StringToInt32(value.GetString(), 0, nullptr, context, PARSE_REPORT_ERRORS);
		return;
	default:
		ReportTransferError(context, "Unsupported KV3 basic type '%s' (%d)!", KV3BasicTypeToString(value.GetType()),
		                    int(value.GetType()));
		*out = 0;
		return;
	}
}

// Follows the pattern of KV3ToInt32, with integers checked by a round trip through float. A double
// is simply narrowed, with no report of lost precision.
void CKV3TransferLoadContext::ConvertToFloat32(float* out, const KeyValues3& value)
{
	char a[64], b[64];
	switch (value.GetType())
	{
	case KV3_TYPE_NULL:
		*out = 0.0f;
		return;
	case KV3_TYPE_BOOL:
		*out = value.GetBool() ? 1.0f : 0.0f;
		return;
	case KV3_TYPE_INT:
	{
		const int64 stored = value.GetInt();
		// A float holds 24 significant bits, so 16777217 becomes 16777216, fails the comparison
		// below and is reported.
		const float f = float(stored);
		// Back to 64 bits, saturating at the range ends.
		const int64 back =
		    f >= 9223372036854775808.0f ? INT64_MAX : (f < -9223372036854775808.0f ? INT64_MIN : int64(f));
		if (back != stored)
			ReportTransferError(this, "Cast of %s loses value information (returning %s)\n",
			                    Z_Int64ToString_Unsafe(stored, a), Z_FloatToString_Unsafe(f, b));
		*out = f;
		return;
	}
	case KV3_TYPE_UINT:
	{
		if (value.GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportTransferError(this, "Pointers cannot be used as numeric values");
			*out = 0.0f;
			return;
		}
		const uint64 stored = value.GetUInt64();
		const float f = float(stored);
		// A large uint64 can round up to 2^64 as a float, and casting that back would be
		// undefined, hence the saturation.
		const uint64 back = f >= 18446744073709551616.0f ? UINT64_MAX : uint64(f);
		if (back != stored)
			ReportTransferError(this, "Cast of %s loses value information (returning %s)\n",
			                    Z_UInt64ToString_Unsafe(stored, a), Z_FloatToString_Unsafe(f, b));
		*out = f;
		return;
	}
	case KV3_TYPE_DOUBLE:
		*out = float(value.GetDouble());
		return;
	case KV3_TYPE_STRING:
		*out = Z_StringToFloat32(value.GetString(), 0.0f, nullptr, this, PARSE_REPORT_ERRORS);
		return;
	default:
		ReportTransferError(this, "Unsupported KV3 basic type '%s' (%d)!", KV3BasicTypeToString(value.GetType()),
		                    int(value.GetType()));
		*out = 0.0f;
		return;
	}
}

// Without defaults a missing member reads the shared null, so the output is set to 0 and does not
// keep its earlier value.
void CKV3TransferLoadContext::LoadMemberInt32(const KV3MemberName_t& name, int32* out)
{
	bool pushed;
	const KeyValues3* v = BeginMember(name, nullptr, &pushed);
	KV3ToInt32(this, *v, out);
	EndMember(pushed);
}

void CKV3TransferLoadContext::LoadMemberInt32WithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults,
                                                         int32* out)
{
	bool pushed;
	const KeyValues3* v = BeginMember(name, defaults, &pushed);
	KV3ToInt32(this, *v, out);
	EndMember(pushed);
}

void CKV3TransferLoadContext::LoadMemberFloat32WithDefault(const KV3MemberName_t& name,
                                                           const KV3TransferScope* defaults, float* out)
{
	bool pushed;
	const KeyValues3* v = BeginMember(name, defaults, &pushed);
	ConvertToFloat32(out, *v);
	EndMember(pushed);
}

void CKV3TransferLoadContext::LoadMemberBoolWithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults,
                                                        bool* out)
{
	bool pushed;
	const KeyValues3* v = BeginMember(name, defaults, &pushed);
	*out = v->GetBool();
	EndMember(pushed);
}

void CKV3TransferLoadContext::LoadMemberFloat3WithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults,
                                                          float out[3])
{
	bool pushed;
	const KeyValues3* v = BeginMember(name, defaults, &pushed);
	const_cast<KeyValues3*>(v)->GetFloatArray(3, out);
	EndMember(pushed);
}

void CKV3TransferLoadContext::LoadMemberStringWithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults,
                                                          CUtlString* out)
{
	bool pushed;
	const KeyValues3* v = BeginMember(name, defaults, &pushed);
	v->ToUtlString(*out);
	EndMember(pushed);
}

void CKV3TransferLoadContext::LoadMemberBufferStringWithDefault(const KV3MemberName_t& name,
	const KV3TransferScope* defaults, CBufferString* out)
{
	bool pushed;
	const KeyValues3* v = BeginMember(name, defaults, &pushed);
	// ToString writes a placeholder for a value without text form and returns null: that reads as empty.
	if (!v->ToString(*out))
		out->Clear();
	EndMember(pushed);
}

// Replaces the vector's contents with the array's; a missing or non-array value leaves it empty.
// When a scratch block is available the vector borrows it, so it must not be used after the pool's
// memory is released.
void CKV3TransferLoadContext::LoadInt32ArrayMember(const KV3MemberName_t& name, CUtlVector<int32>& out,
	const KV3TransferScope* fallback)
{
	bool pushed;
	KeyValues3* value = const_cast<KeyValues3*>(BeginMember(name, fallback, &pushed));
	const int n = value->IsArray() ? value->GetArrayElementCount() : 0;
	// Switches to a new block only when the existing elements fit into it. A shorter array just
	// shrinks the vector in its present storage.
	if (n > 0 && n >= out.Count())
	{
		if (void* block = AllocScratch(n, int(sizeof(int32))))
		{
			int32* elements = static_cast<int32*>(block);
			const int live = out.Count();
			for (int i = 0; i < live; ++i)
				elements[i] = out[i];
			// The vector borrows the block, which it never frees.
			out.~CUtlVector<int32>();
			::new (static_cast<void*>(&out)) CUtlVector<int32>(elements, n, live);
		}
	}
	// Matters when no scratch block was obtained: a vector still borrowing from an earlier load
	// could not grow in SetCount.
	LeaveBorrowedStorageFor(out, n);
	out.SetCount(n);
	if (n > 0)
		value->GetIntArray(n, out.Base());
	EndMember(pushed);
}

void CKV3TransferLoadContext::LoadStringVector(const KeyValues3& array, CUtlVector<CUtlString>& out)
{
	const int n = array.IsArray() ? array.GetArrayElementCount() : 0;
	// With a scratch pool the element array lives there: loading many small vectors then costs no heap block.
	if (n > 0 && n >= out.Count())
	{
		if (void* block = AllocScratch(n, int(sizeof(CUtlString))))
		{
			CUtlString* elements = static_cast<CUtlString*>(block);
			const int live = out.Count();
			for (int i = 0; i < live; ++i)
				::new (static_cast<void*>(elements + i)) CUtlString(std::move(out[i]));
			// The old storage is destroyed (and freed unless it was borrowed already); the vector then borrows
			// the block, which it never frees.
			out.~CUtlVector<CUtlString>();
			::new (static_cast<void*>(&out)) CUtlVector<CUtlString>(elements, n, live);
		}
	}
	LeaveBorrowedStorageFor(out, n);
	// Strings already in the vector are kept and overwritten below; SetCount only adds or removes
	// the difference.
	out.SetCount(n);
	KeyValues3& source = const_cast<KeyValues3&>(array);
	for (int i = 0; i < n && i < array.GetArrayElementCount(); ++i)
	{
		PushArrayIndex(i);
		source.GetArrayElement(i)->ToUtlString(out[i]);
		PopMemberName();
	}
}

void CKV3TransferLoadContext::LoadMemberInt64Vector(const KeyValues3& array, CUtlVector<int64>& out)
{
	const int n = array.IsArray() ? array.GetArrayElementCount() : 0;
	LeaveBorrowedStorageFor(out, n);
	out.SetCount(n);
	KeyValues3& source = const_cast<KeyValues3&>(array);
	for (int i = 0; i < n; ++i)
	{
		PushArrayIndex(i);
		// The context is passed as the listener and the index is on the path during the cast, so a
		// reported loss can name the element.
		out[i] = source.GetArrayElement(i)->CastToInt64(nullptr, -1, this);
		PopMemberName();
	}
}

// Reads one element as three floats. A typed array has no separate element values, so it is first
// expanded into generic form, which changes how the array is stored despite the const reference.
void CKV3TransferLoadContext::ReadVectorElement(const KeyValues3& array, int index, float out[3])
{
	KeyValues3& source = const_cast<KeyValues3&>(array);
	if (source.IsTypedArray())
		source.ExpandTypedArray();
	KeyValues3* element = source.GetArrayElement(index);
	if (element)
		element->GetFloatArray(3, out); // fills what the element holds, zeros the rest
	else
		out[0] = out[1] = out[2] = 0.0f;
}

// ---- save context ----

void CKV3TransferSaveContext::PushValue(KeyValues3* value)
{
	m_ValueStack.AddToTail(value);
	m_pCurrent = value;
}

int32 CKV3TransferSaveContext::PopValue()
{
	if (m_ValueStack.Count() > 0)
		m_ValueStack.RemoveMultipleFromTail(1);
	m_pCurrent = m_ValueStack.Count() > 0 ? m_ValueStack.Tail() : nullptr;
	return m_ValueStack.Count();
}

bool CKV3TransferSaveContext::CheckDepth()
{
	if (GetDepth() < KV3_TRANSFER_MAX_DEPTH)
		return true;
	ReportTransferError(this, "Stack depth limit hit (%d)", GetDepth());
	return false;
}

// Gives the value the shape its class kind needs before any member is saved. An unknown kind is
// reported, leaves a null and returns false, so the caller must not go on to save members.
bool CKV3TransferSaveContext::PrepareClassTable(KeyValues3* value, int32 kind, const char* className)
{
	switch (kind)
	{
	case CLASS_KIND_PLAIN:
		value->SetToEmptyTable();
		return true;
	case CLASS_KIND_POLYMORPHIC:
		value->SetToEmptyTable();
		value->SetMemberString("_class", className ? className : "", KV3_SUBTYPE_STRING);
		return true;
	case CLASS_KIND_EMPTY:
		value->PrepareForType(KV3_TB_NULL, KV3_SUBTYPE_NULL);
		return true;
	default:
		ReportTransferError(this, "Failed to save unsupported class");
		value->PrepareForType(KV3_TB_NULL, KV3_SUBTYPE_NULL);
		return false;
	}
}

// Writes a table with its class name, then lets the callback add members with that table as the
// current value. A null object becomes a null value.
void CKV3TransferSaveContext::SavePolymorphicObject(KeyValues3* value, const void* object, const char* className,
	SaveObjectFn_t save)
{
	if (!object)
	{
		value->SetToNull();
		return;
	}
	PrepareClassTable(value, CLASS_KIND_POLYMORPHIC, className);
	PushValue(value);
	// When the limit is hit the callback is skipped, but the pop below still has to run to balance
	// the push.
	if (CheckDepth())
		save(object, this);
	PopValue();
	// The flag belongs to the whole context, so an error reported before this object also turns it
	// into null, not just one raised by its own callback.
	if (!IsOk())
		value->SetToNull();
}

void CKV3TransferSaveContext::BeginPointerArray(KeyValues3* array, int count)
{
	array->SetToEmptyArray();
	// Each slot starts out null, so one that is never filled reads back as a null pointer. A
	// negative count gives an empty array.
	array->SetArrayElementCount(count < 0 ? 0 : count, KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
}

// Every SaveMember method goes through here. Without a current table it returns null and the save
// is silently dropped. A name that already exists is reported, yet its value is returned, so the
// later save overwrites the earlier one.
KeyValues3* CKV3TransferSaveContext::CreateMember(const KV3MemberName_t& name)
{
	if (!m_pCurrent || !m_pCurrent->IsTable())
		return nullptr;
	int hint = -1;
	if (KeyValues3* existing = m_pCurrent->FindMember(name, &hint))
	{
		ReportTransferError(this, "Double-save to Member '%s'", name.m_pszText);
		return existing;
	}
	return m_pCurrent->SetMemberNull(name);
}

void CKV3TransferSaveContext::SaveMemberInt32(const KV3MemberName_t& name, const int32& value)
{
	if (KeyValues3* m = CreateMember(name))
		m->SetInt(value, KV3_SUBTYPE_INT32);
}

void CKV3TransferSaveContext::SaveMemberBool(const KV3MemberName_t& name, const bool& value)
{
	// Any non-zero byte counts as true, whatever the caller's storage held.
	unsigned char byte;
	// Copies the raw byte because reading a bool that holds something other than 0 or 1 is
	// undefined.
	std::memcpy(&byte, &value, 1);
	if (KeyValues3* m = CreateMember(name))
		m->SetBool(byte != 0);
}

void CKV3TransferSaveContext::SaveMemberFloat32(const KV3MemberName_t& name, const float& value)
{
	if (KeyValues3* m = CreateMember(name))
		m->SetFloat(value, KV3_SUBTYPE_FLOAT32);
}

void CKV3TransferSaveContext::SaveMemberString(const KV3MemberName_t& name, const CBufferString& text)
{
	if (KeyValues3* m = CreateMember(name))
	{
		// Text of up to 7 characters fits with its terminator in the value's 8 inline bytes and
		// adds nothing. Longer text is counted in 16-byte steps with room for the terminator:
		// length 15 adds 16, length 16 adds 32.
		if (text.Length() > 7)
			m_nSavedBytes += uint64((text.Length() & ~15) + 16);
		m->SetString(text.Get(), KV3_SUBTYPE_STRING);
	}
}

void CKV3TransferSaveContext::SaveMemberString(const KV3MemberName_t& name, const char* text)
{
	if (KeyValues3* m = CreateMember(name))
	{
		const int length = text ? int(std::strlen(text)) : 0;
		if (length > 7)
			m_nSavedBytes += uint64((length & ~15) + 16);
		m->SetString(text ? text : "", KV3_SUBTYPE_STRING);
	}
}

void CKV3TransferSaveContext::SaveMemberVector(const KV3MemberName_t& name, const float values[3])
{
	if (KeyValues3* m = CreateMember(name))
		m->SetFloatArray(3, values);
}

// Compares the state field by field, so a field added to the context has to be added here as well.
// Saves that left the stack empty and wrote only short strings can still pass.
bool KV3SaveContextIsAsNew(const CKV3TransferSaveContext& c)
{
	return c.m_nOk == 1 && !c.m_bOption && c.m_ErrorText.IsEmpty() && c.m_pszSourceName && !*c.m_pszSourceName &&
		   c.m_InterfaceTokens.Count() == 0 && c.m_Interfaces.Count() == 0 && c.m_nSavedBytes == 0 && !c.m_pCurrent &&
		   c.m_ValueStack.Count() == 0 && c.m_bSaveOption;
}
