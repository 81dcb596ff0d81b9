// Whole-value operations: deep copy, move, the two merges, equality and the tree walker.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include "kv3internal.h"

#include <plinth0/logging.h>
#include <plinth0/memalloc.h>

#include <cmath>
#include <cstring>

// True when target lies somewhere below root (root itself excluded). The walk reads the records directly: it runs
// over whole trees before every merge, so it stays a plain pointer chase.
static bool ContainsValue(const KeyValues3* root, const KeyValues3* target)
{
	KeyValues3* const* children = nullptr;
	int count = 0;
	if (root->GetTypeByte() == KV3_TB_ARRAY)
	{
		const CKeyValues3Array* record = root->GetArrayRecord();
		children = record->Base();
		count = record->GetCount();
	}
	else if (const CKeyValues3Table* record = root->GetTableRecord())
	{
		children = record->Values();
		count = record->GetCount();
	}
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* child = children[i];
		if (child == target)
			return true;
		const uint8 typeByte = child->GetTypeByte();
		if ((typeByte == KV3_TB_ARRAY || child->GetType() == KV3_TYPE_TABLE) && ContainsValue(child, target))
			return true;
	}
	return false;
}

// Values of one tree are all standalone or all in one context, so only such a pair can lie in one tree.
static bool MayShareTree(const KeyValues3& a, const KeyValues3& b)
{
	return a.IsStandalone() ? b.IsStandalone() : !b.IsStandalone() && a.GetContext() == b.GetContext();
}

// True when source holds receiver somewhere below it: copying source's members into receiver would then reach the
// half-written receiver again.
static bool HoldsValue(const KeyValues3& source, const KeyValues3& receiver)
{
	return (source.IsArray() || source.IsTable()) && ContainsValue(&source, &receiver);
}

// True when a value the merge resets, replaces or removes is source or holds it (the merge would then read freed
// values). Only the members the merge reaches are visited and only values it frees are searched, so asking costs
// about what the merge does, not what the receiver holds. Appends and new members grow records but move no value.
static bool MergeFreesSource(KeyValues3& receiver, const KeyValues3& other, int tableMode, int arrayMode,
	const KeyValues3* source)
{
	const int count = other.GetMemberCount();
	if (count == 0)
		return false;
	if (!receiver.IsTable())
		return receiver.IsArray() && ContainsValue(&receiver, source); // the receiver becomes a table
	int hint = -1;
	for (int i = 0; i < count; ++i)
	{
		// Scalars never overwrite, and members of other kinds only write where the modes say: no look-up for
		// a member that cannot free anything.
		const KeyValues3* from = other.GetMember(i);
		const bool table = from->IsTable();
		const bool null = from->IsNull();
		const bool array = from->IsArray();
		if (!(table && (tableMode == 1 || tableMode == 2)) && !(null && (tableMode == 2 || arrayMode == 2)) &&
			!(array && arrayMode == 2))
			continue;
		KeyValues3* target = receiver.FindMember(other.GetMemberName(i), &hint);
		if (!target)
			continue;
		bool frees = false;
		if (table)
		{
			if (!target->IsTable())
				continue;
			if (tableMode == 1)
			{
				// A recursive merge into the source itself would write into the table being read.
				if (target == source || MergeFreesSource(*target, *from, tableMode, arrayMode, source))
					return true;
				continue;
			}
			frees = true;
		}
		else if (null)
			frees = (tableMode == 2 && target->IsTable()) || (arrayMode == 2 && target->IsArray());
		else
			frees = target->IsArray();
		if (frees && (target == source || ContainsValue(target, source)))
			return true;
	}
	return false;
}

// The same question for the overwrite merge, whose every reached member not merged recursively is overwritten.
static bool CopyMembersFreesSource(KeyValues3& receiver, const KeyValues3& other, bool recursive,
	const KeyValues3* source)
{
	if (!receiver.IsTable())
		return receiver.IsArray() && ContainsValue(&receiver, source); // the receiver is reset first
	const int count = other.GetMemberCount();
	int hint = -1;
	for (int i = 0; i < count; ++i)
	{
		KeyValues3* target = receiver.FindMember(other.GetMemberName(i), &hint);
		if (!target)
			continue;
		if (target == source)
			return true;
		const KeyValues3* from = other.GetMember(i);
		if (recursive && target->IsTable() && from->IsTable())
		{
			if (CopyMembersFreesSource(*target, *from, true, source))
				return true;
		}
		else if ((target->IsArray() || target->IsTable()) && ContainsValue(target, source))
			return true;
	}
	return false;
}

void KeyValues3::CopyFrom(const KeyValues3& other)
{
	if (&other == this)
		return;
	// Resetting this value would free a source that lies below it, and would change a source that it lies below
	// (whose copy would then reach this value's own half-built record again and again): either way the copy is made
	// through a standalone snapshot of the source.
	const bool sourceBelow = (IsArray() || IsTable()) && ContainsValue(this, &other);
	const bool sourceAbove =
		!sourceBelow && (other.IsArray() || other.IsTable()) && MayShareTree(*this, other) && ContainsValue(&other, this);
	if (sourceBelow || sourceAbove)
	{
		KeyValues3 temporary(other);
		CopyTreeFrom(temporary);
		return;
	}
	CopyTreeFrom(other);
}

void KeyValues3::CopyTreeFrom(const KeyValues3& other)
{
	PrepareForType(KV3_TB_NULL, KV3_SUBTYPE_NULL);
	m_nUInt = 0;

	if (KV3MetaData_t* metadata = GetMetadata())
	{
		const KV3MetaData_t* source = other.GetMetadata();
		metadata->Reset();
		if (source)
		{
			metadata->m_nPosition = source->m_nPosition;
			metadata->m_nNumber = source->m_nNumber;
			metadata->m_nField = source->m_nField;
			if (source->m_pszFileName && *source->m_pszFileName)
				metadata->m_pszFileName = GetContext()->InternString(source->m_pszFileName);
			for (int i = 0; i < source->GetMetatextCount(); ++i)
				metadata->SetMetatext(source->GetMetatextKind(i), source->GetMetatextAt(i));
		}
	}

	const uint8 typeByte = other.GetTypeByte();
	switch (other.GetType())
	{
	case KV3_TYPE_BOOL:
		SetBool(other.m_bBool);
		break;
	case KV3_TYPE_INT:
		SetInt64(other.m_nInt, other.GetSubType());
		break;
	case KV3_TYPE_UINT:
		SetUInt64(other.m_nUInt, other.GetSubType());
		break;
	case KV3_TYPE_DOUBLE:
		SetDouble(other.m_flDouble, other.GetSubType());
		break;
	case KV3_TYPE_STRING:
		SetString(other.StringText(), other.GetSubType());
		break;
	case KV3_TYPE_BINARY_BLOB:
		SetBinaryBlob(other.GetBinaryBlobData(), int(other.GetBinaryBlobSize()));
		break;
	case KV3_TYPE_ARRAY:
		if (KV3IsTypedArrayByte(typeByte))
		{
			SetTypedArrayOf(KV3TypedElementOf(typeByte).m_nSubType, other.GetTypedCount(), other.GetTypedArrayData(),
				other.GetSubType());
		}
		else
		{
			const CKeyValues3Array* source = other.m_pArray;
			const int count = source->GetCount();
			PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY, count);
			m_pArray->SetCount(this, count, KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
			KeyValues3** base = m_pArray->Base();
			for (int i = 0; i < count; ++i)
				base[i]->CopyTreeFrom(*source->Element(i));
		}
		break;
	case KV3_TYPE_TABLE:
		PrepareForType(KV3_TB_TABLE, KV3_SUBTYPE_TABLE, other.m_pTable->GetCount());
		m_pTable->CopyFrom(this, other, *other.m_pTable);
		break;
	default:
		break;
	}
	SetSubTypeRaw(other.GetSubType());
	SetFlags(other.GetFlags());
}

void KV3FreshTreeMove_t::Move(KeyValues3* out, KeyValues3& fresh)
{
	out->MoveTreeFrom(fresh);
}

void KeyValues3::MoveFrom(KeyValues3& other)
{
	// Handing a tree to a value inside it would make the tree hold itself, out of reach of anything that frees it.
	const uint8 typeByte = other.GetTypeByte();
	if ((typeByte == KV3_TB_ARRAY || typeByte == KV3_TB_TABLE) && MayShareTree(*this, other) && ContainsValue(&other, this))
	{
		Warning("KeyValues3::MoveFrom: a value cannot take the content of a value it lies inside\n");
		return;
	}
	MoveTreeFrom(other);
}

void KeyValues3::MoveTreeFrom(KeyValues3& other)
{
	if (&other == this)
		return;
	const bool sameOwner = (IsStandalone() && other.IsStandalone()) ||
						   (!IsStandalone() && !other.IsStandalone() && GetContext() == other.GetContext());
	const uint8 typeByte = other.GetTypeByte();
	const bool handOver = typeByte == KV3_TB_BLOB || typeByte == KV3_TB_BLOB_EXTERNAL || typeByte == KV3_TB_ARRAY ||
						  typeByte == KV3_TB_TABLE;
	if (sameOwner && handOver)
	{
		// Detach the content first: the source may lie inside this value's own tree.
		const uint64 payload = other.m_nUInt;
		const KV3SubType_t subType = other.GetSubType();
		const bool owns = other.OwnsStorage();
		other.SetTypeByte(KV3_TB_NULL);
		other.SetOwnsStorage(false);
		other.SetSubTypeRaw(KV3_SUBTYPE_NULL);
		other.m_nUInt = 0;
		PrepareForType(KV3_TB_NULL, KV3_SUBTYPE_NULL);
		SetTypeByte(typeByte);
		m_nUInt = payload;
		SetSubTypeRaw(subType);
		SetOwnsStorage((typeByte == KV3_TB_ARRAY || typeByte == KV3_TB_TABLE) && owns);
		return;
	}
	if ((IsArray() || IsTable()) && ContainsValue(this, &other))
	{
		KeyValues3 temporary(other);
		other.SetToNull();
		CopyFrom(temporary);
		return;
	}
	CopyFrom(other);
	other.SetToNull();
}

void KeyValues3::MergeFrom(const KeyValues3& other, int tableMode, int arrayMode)
{
	// A merge that would free the source, write into it or copy a source holding this value reads the source from a
	// standalone snapshot; otherwise the writes leave every value still to be read where it was.
	if (other.GetMemberCount() > 0 &&
		(&other == this || (MayShareTree(*this, other) &&
							   (HoldsValue(other, *this) || MergeFreesSource(*this, other, tableMode, arrayMode, &other)))))
	{
		const KeyValues3 snapshot(other);
		MergeTreeFrom(snapshot, tableMode, arrayMode);
		return;
	}
	MergeTreeFrom(other, tableMode, arrayMode);
}

void KeyValues3::MergeTreeFrom(const KeyValues3& other, int tableMode, int arrayMode)
{
	const int count = other.GetMemberCount();
	int hint = -1;
	for (int i = 0; i < count; ++i)
	{
		const KV3MemberName_t name = other.GetMemberName(i);
		KeyValues3* source = other.GetMember(i);
		KeyValues3* target = IsTable() ? FindMember(name, &hint) : nullptr;
		if (!target)
		{
			if (!IsTable())
				PrepareForType(KV3_TB_TABLE, KV3_SUBTYPE_TABLE);
			FindOrCreateMember(name)->CopyTreeFrom(*source);
			continue;
		}
		if (source->IsTable())
		{
			if (!target->IsTable())
				continue;
			if (tableMode == 1)
			{
				target->MergeTreeFrom(*source, tableMode, arrayMode);
			}
			else if (tableMode == 2)
			{
				target->SetToEmptyTable();
				target->CopyTreeFrom(*source);
			}
		}
		else if (source->IsNull())
		{
			if ((tableMode == 2 && target->IsTable()) || (arrayMode == 2 && target->IsArray()))
				RemoveMemberByValue(target);
		}
		else if (source->IsArray())
		{
			if (!target->IsArray())
				continue;
			if (arrayMode == 1)
			{
				// The elements of a typed source come from an expanded copy: a merge leaves its source as stored.
				KeyValues3 expanded;
				KeyValues3* from = source;
				if (source->IsTypedArray())
				{
					expanded.CopyTreeFrom(*source);
					expanded.ExpandTypedArray();
					from = &expanded;
				}
				const int elements = from->GetArrayElementCount();
				for (int e = 0; e < elements; ++e)
					target->ArrayAddToTail()->CopyTreeFrom(*from->GetArrayElement(e));
			}
			else if (arrayMode == 2)
			{
				target->SetToEmptyArray();
				target->CopyTreeFrom(*source);
			}
		}
	}
}

void KeyValues3::CopyMembersFrom(const KeyValues3& other, bool recursive)
{
	// Resetting or overwriting this value's members may free or grow a source that shares its tree (see MergeFrom).
	if ((other.GetMemberCount() > 0 || !IsTable()) &&
		(&other == this ||
			(MayShareTree(*this, other) && (HoldsValue(other, *this) || CopyMembersFreesSource(*this, other, recursive, &other)))))
	{
		const KeyValues3 snapshot(other);
		CopyMembersTreeFrom(snapshot, recursive);
		return;
	}
	CopyMembersTreeFrom(other, recursive);
}

void KeyValues3::CopyMembersTreeFrom(const KeyValues3& other, bool recursive)
{
	if (!IsTable())
		SetToNull();
	const int count = other.GetMemberCount();
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* source = other.GetMember(i);
		KeyValues3* target = FindOrCreateMember(other.GetMemberName(i));
		if (recursive && target->IsTable() && source->IsTable())
			target->CopyMembersTreeFrom(*source, true);
		else
			target->CopyTreeFrom(*source);
	}
}

static bool IsNameSubType(KV3SubType_t subType)
{
	return subType >= KV3_SUBTYPE_RESOURCE && subType <= KV3_SUBTYPE_LOCALIZE;
}

bool KeyValues3::IsEqual(const KeyValues3& other) const
{
	const KV3BasicType_t type = GetType();
	if (type != other.GetType())
	{
		const bool integers = (type == KV3_TYPE_INT || type == KV3_TYPE_UINT) &&
							  (other.GetType() == KV3_TYPE_INT || other.GetType() == KV3_TYPE_UINT);
		return integers && GetInt() == other.GetInt();
	}
	if (GetSubType() != other.GetSubType() && (IsNameSubType(GetSubType()) || IsNameSubType(other.GetSubType())))
		return false;
	if (GetFlags() != other.GetFlags())
		return false;
	switch (type)
	{
	case KV3_TYPE_NULL:
		return true;
	case KV3_TYPE_BOOL:
		return m_bBool == other.m_bBool;
	case KV3_TYPE_DOUBLE:
	{
		const float64 a = m_flDouble, b = other.m_flDouble;
		if (std::fabs(a - b) <= 1.0000000116860974e-7)
			return true;
		if (std::isinf(a))
			return (a < 0.0) == (b < 0.0);
		if (std::isnan(a))
			return std::isnan(b);
		return false;
	}
	case KV3_TYPE_STRING:
		return std::strcmp(StringText(), other.StringText()) == 0;
	case KV3_TYPE_BINARY_BLOB:
	{
		const uint32 size = GetBinaryBlobSize();
		return size == other.GetBinaryBlobSize() &&
			   (size == 0 || std::memcmp(GetBinaryBlobData(), other.GetBinaryBlobData(), size) == 0);
	}
	case KV3_TYPE_ARRAY:
	{
		const int count = GetArrayElementCount();
		if (count != other.GetArrayElementCount())
			return false;
		if (IsTypedArray() && other.IsTypedArray())
		{
			const KV3TypedElement_t a = KV3TypedElementOf(GetTypeByte()), b = KV3TypedElementOf(other.GetTypeByte());
			if (a.m_nSubType == b.m_nSubType)
				return count == 0 || std::memcmp(GetTypedArrayData(), other.GetTypedArrayData(), size_t(count * a.m_nSize)) == 0;
		}
		KeyValues3* self = const_cast<KeyValues3*>(this);
		KeyValues3* that = const_cast<KeyValues3*>(&other);
		self->ExpandTypedArray();
		that->ExpandTypedArray();
		for (int i = 0; i < count; ++i)
		{
			if (!self->m_pArray->Element(i)->IsEqual(*that->m_pArray->Element(i)))
				return false;
		}
		return true;
	}
	case KV3_TYPE_TABLE:
	{
		const int count = m_pTable->GetCount();
		if (count != other.m_pTable->GetCount())
			return false;
		int hint = -1;
		const uint32* tokens = m_pTable->Tokens();
		for (int i = 0; i < count; ++i)
		{
			const int position = other.m_pTable->FindMember(tokens[i], &hint);
			if (position < 0 || !m_pTable->Values()[i]->IsEqual(*other.m_pTable->Values()[position]))
				return false;
		}
		return true;
	}
	default:
		return m_nUInt == other.m_nUInt;
	}
}

// ---- tree walker ----

KeyValues3TreeWalker::KeyValues3TreeWalker(KeyValues3* root)
{
	if (root)
		Push(root);
}

KeyValues3TreeWalker::~KeyValues3TreeWalker()
{
	g_pMemAlloc->Free(m_pHeapFrames);
}

void KeyValues3TreeWalker::Push(KeyValues3* value)
{
	if (m_nDepth == m_nCapacity)
	{
		const int capacity = m_nCapacity * 2;
		Frame_t* frames = static_cast<Frame_t*>(g_pMemAlloc->Alloc(size_t(capacity) * sizeof(Frame_t)));
		std::memcpy(frames, Frames(), size_t(m_nDepth) * sizeof(Frame_t));
		g_pMemAlloc->Free(m_pHeapFrames);
		m_pHeapFrames = frames;
		m_nCapacity = capacity;
	}
	Frames()[m_nDepth++] = {value, -1};
}

void KeyValues3TreeWalker::Advance()
{
	while (m_nDepth > 0)
	{
		Frame_t& top = Frames()[m_nDepth - 1];
		KeyValues3* value = top.m_pValue;
		const int next = top.m_nPosition + 1;
		KeyValues3* child = nullptr;
		if (value->IsArray())
		{
			value->ExpandTypedArray();
			child = value->GetArrayElement(next);
		}
		else if (value->IsTable())
		{
			child = value->GetMember(next);
		}
		if (child)
		{
			top.m_nPosition = next;
			Push(child);
			return;
		}
		--m_nDepth;
	}
}
