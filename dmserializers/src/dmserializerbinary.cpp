#include <dmserializers/dmserializerbinary.h>
#include <dmserializers/dmxreadhelpers.h>

#include "dmxbinarycursor.h"
#include "dmxbinarysink.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmreadfill.h>
#include <datamodel/dmvalueencoding.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
constexpr const char* PREFIX_ATTRIBUTE = "$prefix_attribute$";
constexpr uint32 UNSAVED_FLAGS = FATTRIB_DONTSAVE | FATTRIB_NOT_YET_CHANGED;
constexpr int ELEMENT_REF_EXTERNAL = -2;

// The name of a read's file for the messages about a damaged one.
const char* FileLabel(DmFileHandle_t file)
{
	const char* name = file != DMFILEID_INVALID ? g_pDataModel->GetFileName(file) : nullptr;
	return name && *name ? name : "<no file>";
}

// A text copied out of the file to be interned: false, with a message naming the file, when it is longer than the data
// model can intern. (Texts taken from the bytes at hand are shorter than the window, far below that length.)
bool IsInternable(const std::string& text, DmFileHandle_t file)
{
	if (text.size() <= static_cast<size_t>(DMX_LONGEST_TEXT))
		return true;
	Warning("CDmSerializerBinary: A string of %zu bytes in \"%s\" is longer than the %d bytes a string may hold\n",
		text.size(), FileLabel(file), DMX_LONGEST_TEXT);
	return false;
}

bool IsSkipped(const CDmAttribute* pAttr)
{
	return pAttr->IsFlagSet(UNSAVED_FLAGS);
}

void CollectWrittenAttributes(const CDmElement* pElement, std::vector<const CDmAttribute*>& out)
{
	out.clear();
	for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
	{
		if (IsSkipped(pAttr))
			continue;
		if (std::strcmp(pAttr->GetName(), "name") == 0 || std::strcmp(pAttr->GetName(), PREFIX_ATTRIBUTE) == 0)
			continue;
		out.push_back(pAttr);
	}
	std::reverse(out.begin(), out.end());
}

int LegacyTypeToTypeId(int type)
{
	if (type >= AT_ELEMENT && type <= AT_VMATRIX)
		return type;
	if (type >= 15 && type <= 28)
		return type - 15 + AT_ELEMENT_ARRAY;
	return AT_UNKNOWN;
}

// The fewest bytes one value of a type occupies in the binary form (arrays: their count).
int MinimumValueBytes(int typeId)
{
	if (IsArrayType(typeId))
		return 4;
	switch (typeId)
	{
	case AT_BOOL:
	case AT_UINT8:
	case AT_STRING: return 1;
	case AT_VECTOR2:
	case AT_UINT64: return 8;
	case AT_VECTOR3:
	case AT_QANGLE: return 12;
	case AT_VECTOR4:
	case AT_QUATERNION: return 16;
	case AT_VMATRIX: return 64;
	default: return 4;
	}
}

// Reads and drops one value of a type that has no attribute to go into. Texts are passed over, not interned: a dropped
// value should leave nothing in the symbol table, least of all a text longer than it can hold.
bool SkipValue(CUtlBuffer& buf, int typeId)
{
	if (typeId == AT_STRING || typeId == AT_STRING_ARRAY)
	{
		int count = 1;
		if (typeId == AT_STRING_ARRAY)
		{
			count = buf.GetInt();
			// Every entry takes at least its zero byte.
			if (!buf.IsValid() || count < 0 || count > buf.GetBytesRemaining())
				return false;
		}
		std::string text;
		for (int i = 0; i < count; ++i)
			if (!ReadDmxCString(buf, text))
				return false;
		return true;
	}
	bool ok = false;
	DmDispatchValueType(typeId,
		[&]<typename T>()
		{
			if (IsArrayType(typeId))
			{
				CUtlVector<T> values;
				ok = UnserializeArray(buf, values);
			}
			else
			{
				T value = DmDefaultValue<T>();
				ok = Unserialize(buf, value);
			}
		});
	return ok;
}

// Values whose binary form is a fixed run of numbers, read through the cursor: false for the other types, which go
// through the buffer. ok tells whether the value was there to read.
bool ReadPlainValue(CDmxBinaryCursor& cur, CDmAttribute* pAttr, int type, bool& ok)
{
	ok = false;
	auto scalar = [&]<typename T, typename Word, int N>(auto make) {
		Word words[N];
		if (cur.GetNumbers(words, N))
		{
			pAttr->SetValue<T>(make(words));
			ok = true;
		}
		return true;
	};
	// Arrays of plain numbers: one block, as the buffer's array reader copies it, after the same change guard.
	auto array = [&]<typename T>() {
		static_assert(sizeof(T) % 4 == 0);
		if (!pAttr->PrepareChange())
			return true;
		int count = 0;
		if (!cur.GetInt(count) || count < 0 || count > cur.Remaining() / static_cast<int>(sizeof(T)))
			return true;
		// An array that has never held storage (every array a read creates) and no undo to record: the numbers go
		// straight into it, with the owner's hook and the change note the swap would give, and without a second
		// change guard, the temporary list or the three moves of the swap. The result is the same list, capacity
		// and all.
		CUtlVector<T>& stored = pAttr->ArrayStorage<T>();
		if (stored.NumAllocated() == 0 && !g_pDataModel->IsUndoEnabledForElement(pAttr->GetOwner()))
		{
			if (count > 0)
			{
				stored.AddMultipleToTailUninitialized(count);
				if (!cur.GetRaw(stored.Base(), count * static_cast<int>(sizeof(T) / 4), 4))
				{
					stored.Purge();
					return true;
				}
				pAttr->GetOwner()->OnAttributeArrayElementAdded(pAttr, 0, count - 1);
			}
			pAttr->OnValueChanged(false, NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
			ok = true;
			return true;
		}
		CUtlVector<T> values;
		values.AddMultipleToTailUninitialized(count);
		if (count > 0 && !cur.GetRaw(values.Base(), count * static_cast<int>(sizeof(T) / 4), 4))
			return true;
		CDmArrayAttributeOp<T>(pAttr).SwapArray(values);
		ok = true;
		return true;
	};
	using F = float;
	switch (type)
	{
	case AT_INT: return scalar.template operator()<int, int, 1>([](const int* w) { return w[0]; });
	case AT_FLOAT: return scalar.template operator()<float, F, 1>([](const F* w) { return w[0]; });
	case AT_BOOL: return scalar.template operator()<bool, uint8, 1>([](const uint8* w) { return w[0] != 0; });
	case AT_UINT8: return scalar.template operator()<uint8, uint8, 1>([](const uint8* w) { return w[0]; });
	case AT_UINT64: return scalar.template operator()<uint64, uint64, 1>([](const uint64* w) { return w[0]; });
	case AT_TIME:
		return scalar.template operator()<DmeTime_t, int, 1>([](const int* w) {
			DmeTime_t t = DmeTime_t::InvalidTime();
			t.SetTenthsOfMS(w[0]);
			return t;
		});
	case AT_COLOR:
		return scalar.template operator()<Color, uint8, 4>([](const uint8* w) { return Color(w[0], w[1], w[2], w[3]); });
	case AT_VECTOR2:
		return scalar.template operator()<Vec2D<F>, F, 2>([](const F* w) { return Vec2D<F>(w[0], w[1]); });
	case AT_VECTOR3:
		return scalar.template operator()<Vec3D<F>, F, 3>([](const F* w) { return Vec3D<F>(w[0], w[1], w[2]); });
	case AT_VECTOR4:
		return scalar.template operator()<Vec4D<F>, F, 4>([](const F* w) { return Vec4D<F>(w[0], w[1], w[2], w[3]); });
	case AT_QANGLE:
		return scalar.template operator()<QAngle, F, 3>([](const F* w) { return QAngle(w[0], w[1], w[2]); });
	case AT_INT_ARRAY: return array.template operator()<int>();
	case AT_FLOAT_ARRAY: return array.template operator()<float>();
	case AT_VECTOR2_ARRAY: return array.template operator()<Vec2D<F>>();
	case AT_VECTOR3_ARRAY: return array.template operator()<Vec3D<F>>();
	case AT_VECTOR4_ARRAY: return array.template operator()<Vec4D<F>>();
	case AT_QANGLE_ARRAY: return array.template operator()<QAngle>();
	default: return false;
	}
}

// A scalar of a fixed-size plain type whose bytes are at hand, taken with one bounds check for the whole value and
// handed to take(value); false (nothing taken) for other types and when the bytes are not at hand.
template <typename Take>
bool DecodeScalarAtHand(CDmxBinaryCursor& cur, int type, Take&& take)
{
	auto floatAt = [&cur](const unsigned char* p) {
		const int bits = cur.IntAt(p);
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		return f;
	};
	const unsigned char* p = nullptr;
	switch (type)
	{
	case AT_INT:
		if ((p = cur.TakeAtHand(4)))
			take(cur.IntAt(p));
		break;
	case AT_FLOAT:
		if ((p = cur.TakeAtHand(4)))
			take(floatAt(p));
		break;
	case AT_BOOL:
		if ((p = cur.TakeAtHand(1)))
			take(p[0] != 0);
		break;
	case AT_UINT8:
		if ((p = cur.TakeAtHand(1)))
			take(uint8(p[0]));
		break;
	case AT_TIME:
		if ((p = cur.TakeAtHand(4)))
		{
			DmeTime_t t = DmeTime_t::InvalidTime();
			t.SetTenthsOfMS(cur.IntAt(p));
			take(t);
		}
		break;
	case AT_COLOR:
		if ((p = cur.TakeAtHand(4)))
			take(Color(p[0], p[1], p[2], p[3]));
		break;
	case AT_VECTOR2:
		if ((p = cur.TakeAtHand(8)))
			take(Vec2D<float>(floatAt(p), floatAt(p + 4)));
		break;
	case AT_VECTOR3:
		if ((p = cur.TakeAtHand(12)))
			take(Vec3D<float>(floatAt(p), floatAt(p + 4), floatAt(p + 8)));
		break;
	case AT_VECTOR4:
		if ((p = cur.TakeAtHand(16)))
			take(Vec4D<float>(floatAt(p), floatAt(p + 4), floatAt(p + 8), floatAt(p + 12)));
		break;
	case AT_QANGLE:
		if ((p = cur.TakeAtHand(12)))
			take(QAngle(floatAt(p), floatAt(p + 4), floatAt(p + 8)));
		break;
	default: break;
	}
	return p != nullptr;
}

// Such a scalar stored into an existing attribute; other values go through ReadPlainValue.
bool StoreScalarAtHand(CDmxBinaryCursor& cur, CDmAttribute* pAttr, int type)
{
	return DecodeScalarAtHand(cur, type, [pAttr](const auto& value) {
		pAttr->SetValue<std::decay_t<decltype(value)>>(value);
	});
}

// A new attribute of an element the read holds, made with its value at once (see CDmReadFill) when the value is such
// a scalar: true when the bytes were taken, pOut then being the attribute (null when none could be made). False,
// nothing taken, for other types and values not at hand, which take the usual path.
bool FillScalarAtHand(CDmxBinaryCursor& cur, CDmElement* pElement, CUtlSymbolLarge name, int type, CDmAttribute*& pOut)
{
	return DecodeScalarAtHand(cur, type, [&](const auto& value) {
		pOut = CDmReadFill::CreateScalar<std::decay_t<decltype(value)>>(pElement, name, value);
	});
}

// The string table: each run of whole strings the buffer holds at hand is interned in one go, straight from the
// buffer's bytes (the symbol table takes texts with their lengths), so it is locked once per run and can fetch its
// lookups ahead. Only a string that runs past the bytes at hand is copied out first.
bool ReadStringTable(CUtlBuffer& buf, int count, std::vector<CUtlSymbolLarge>& strings, DmFileHandle_t file)
{
	constexpr int BATCH = 1024;
	strings.resize(static_cast<size_t>(count));
	std::string text;
	std::vector<int> lens;
	std::vector<const char*> texts;
	lens.reserve(BATCH);
	texts.reserve(BATCH);
	for (int i = 0; i < count;)
	{
		const int avail = std::min(buf.GetBytesRemaining(), 65536);
		const char* p = avail > 0 ? static_cast<const char*>(buf.PeekGet(avail)) : nullptr;
		int used = 0;
		texts.clear();
		lens.clear();
		while (p && i + static_cast<int>(texts.size()) < count && static_cast<int>(texts.size()) < BATCH)
		{
			const void* zero = std::memchr(p + used, 0, static_cast<size_t>(avail - used));
			if (!zero)
				break;
			const int length = static_cast<int>(static_cast<const char*>(zero) - (p + used));
			texts.push_back(p + used);
			lens.push_back(length);
			used += length + 1;
		}
		if (!texts.empty())
		{
			const int n = static_cast<int>(texts.size());
			g_pDataModel->GetSymbols(texts.data(), lens.data(), n, &strings[static_cast<size_t>(i)]);
			buf.SeekGet(CUtlBuffer::SEEK_CURRENT, used);
			i += n;
			continue;
		}
		if (!ReadDmxCString(buf, text) || !IsInternable(text, file))
			return false;
		const char* one = text.c_str();
		const int length = static_cast<int>(text.size());
		g_pDataModel->GetSymbols(&one, &length, 1, &strings[static_cast<size_t>(i)]);
		++i;
	}
	return true;
}

// The texts of string arrays (material names and the like) come back again and again through a file and from file
// to file: a small memory of their symbols, placed by length and a few bytes and confirmed by the whole text, spares
// the symbol table's lock, hash and probe. Per thread, as the table may be shared; the table never forgets a text, so
// a remembered symbol stays right.
struct InlineSymbolMemo_t
{
	CUtlSymbolLarge m_Symbol;
	int m_nLength = -1;
};
constexpr int INLINE_SYMBOL_MEMO_SIZE = 64;
thread_local InlineSymbolMemo_t s_InlineSymbolMemo[INLINE_SYMBOL_MEMO_SIZE];

// The symbol of the text of length bytes at text, which the zero at text[length] ends (as GetSymbol(text) gives it).
CUtlSymbolLarge InlineTextSymbol(const char* text, int length)
{
	if (length == 0)
		return CUtlSymbolLarge();
	const uint32 mix = uint32(length) * 0x9E3779B1u ^ uint8(text[0]) * 0x85EBCA6Bu ^ uint8(text[length - 1]) * 0xC2B2AE35u ^
		uint8(text[length / 2]);
	InlineSymbolMemo_t& memo = s_InlineSymbolMemo[(mix ^ (mix >> 16)) & (INLINE_SYMBOL_MEMO_SIZE - 1)];
	if (memo.m_nLength == length && std::memcmp(memo.m_Symbol.String(), text, size_t(length)) == 0)
		return memo.m_Symbol;
	const CUtlSymbolLarge symbol = g_pDataModel->GetSymbol(text);
	if (symbol.IsValid())
		memo = InlineSymbolMemo_t{symbol, length};
	return symbol;
}

// The entries of a string array, each read as ReadDmxCString reads it; one whose zero is among the bytes at hand is
// taken from there without a copy. False (with the entries before it kept) at the first one that cannot be read or is
// too long to intern; only the first leaves the buffer in error.
bool ReadStringArrayEntries(CUtlBuffer& buf, int entries, std::vector<CUtlSymbolLarge>& values, DmFileHandle_t file)
{
	std::string text;
	for (int e = 0; e < entries; ++e)
	{
		const int avail = std::min(buf.GetBytesRemaining(), 4096);
		const char* p = avail > 0 && buf.IsValid() ? static_cast<const char*>(buf.PeekGet(avail)) : nullptr;
		const void* zero = p ? std::memchr(p, 0, static_cast<size_t>(avail)) : nullptr;
		if (zero)
		{
			const int length = static_cast<int>(static_cast<const char*>(zero) - p);
			values.push_back(InlineTextSymbol(p, length));
			buf.SeekGet(CUtlBuffer::SEEK_CURRENT, length + 1);
			continue;
		}
		if (!ReadDmxCString(buf, text) || !IsInternable(text, file))
			return false;
		values.push_back(g_pDataModel->GetSymbol(text.c_str()));
	}
	return true;
}

bool ReadInlineString(CUtlBuffer& buf, std::string& out, size_t maxChars)
{
	if (!ReadDmxCString(buf, out))
		return false;
	if (out.size() > maxChars - 1)
		out.resize(maxChars - 1);
	return true;
}
} // namespace

const char* CDmSerializerBinary::GetName() const
{
	return m_nMode == 0 ? "binary" : (m_nMode == 1 ? "binary_seqids" : nullptr);
}

const char* CDmSerializerBinary::GetDescription() const
{
	return m_nMode == 0 ? "Binary" : (m_nMode == 1 ? "Binary (deterministic sequential ids)" : nullptr);
}

DmElementId_t CDmSerializerBinary::GetSerializedElementId(const DmElementId_t& id, SeqIds_t& list, int mode)
{
	if (mode != 1)
		return id;
	bool added = false;
	const int position = list.m_Index.Insert(id, added) + 1;
	if (added)
		list.m_Ids.push_back(id);
	DmElementId_t out;
	std::memset(&out, 0, sizeof(out));
	const uint32 number = static_cast<uint32>(position);
	unsigned char bytes[4] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
		static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
	std::memcpy(&out, bytes, sizeof(bytes));
	return out;
}

// Writing

namespace
{
constexpr int REF_PENDING = -3;
constexpr int REF_LATER = -2; // of another file, or no live element: written when its turn comes

// One element handle a written attribute holds, with what it writes once the collection has resolved it: a table
// index, -1, or REF_LATER.
struct RefSlot_t
{
	int m_nIndex;
	DmElementHandle_t m_hElement;
	bool m_bSingle; // of an element attribute, which reaches only what GetValueElement answers
};

// What the write pass needs of an attribute and its element, taken while the walk has them at hand: a large graph
// no longer fits the cache by the time it is written, and going back to each element for its id and to each
// attribute for its type and count cost a miss apiece. Only a value of a plain type is read again.
struct WrittenAttribute_t
{
	const CDmAttribute* m_pAttr;
	int m_nName;  // string index
	int m_nValue; // string: the value's string index; element and element_array: the first reference slot
	int m_nCount; // element_array: the number of references
	uint8 m_nType;
};

struct ElementRecord_t
{
	DmElementId_t m_Id;
	int m_nType;
	int m_nName;
	int m_nFirstWritten;
	int m_nWrittenCount;
};

// Elements are filed by handle, whose low bits are the index of its slot in the handle table. A run of eight
// neighbouring indices keeps its order (one cache line of the writer's index holds the elements of a file made one
// after another, where a mixing hash cost a cache miss for every reference), and the runs are scattered: taken as
// they are, indices spread wider than the index wrapped round onto the filled slots, and a file whose elements lie
// between many others (nodes with their connections) probed long clusters, at a cost that grew with its square.
struct DmxHandleKey_t
{
	static uint64 Hash(DmElementHandle_t h)
	{
		const uint64 index = static_cast<uint64>(h) & 0x7FFFFFu;
		return (HashIntWang64(index >> 3) << 3) | (index & 7u);
	}
	static bool Equal(DmElementHandle_t a, DmElementHandle_t b) { return a == b; }
};

bool IsUnwrittenName(const char* name)
{
	return name && ((name[0] == 'n' && std::strcmp(name, "name") == 0) ||
					   (name[0] == '$' && std::strcmp(name, PREFIX_ATTRIBUTE) == 0));
}

// What a write needs of the graph, gathered in one walk over each element's attribute list: the element table, the
// string table, and per element the attributes it writes in their order with their string indices and resolved
// references. Each list is walked once, right after its element's OnBeforeSave.
class CBinaryWritePlan
{
public:
	// The lists the walk fills, and their lengths in the previous write on this thread.
	struct ListSizes_t
	{
		size_t m_nElements = 0;
		size_t m_nWritten = 0;
		size_t m_nRefs = 0;
	};

	// The lists start with room for the previous write's lengths: a document is saved again and again at about the
	// same size, and a list that grows by doubling copies itself some twenty times on the way to a large map. Room
	// only is taken (no entry is made), so a smaller write touches no more memory than it fills.
	// The element index too starts at the previous write's size, up to a bound: its slots are made at once, and a
	// small write after a huge one should not set up a huge table.
	static constexpr size_t MAX_EXPECTED_ELEMENTS = size_t(1) << 17;

	CBinaryWritePlan(size_t expectedStrings, const ListSizes_t& expected)
		: m_ElementIndex(std::min(expected.m_nElements, MAX_EXPECTED_ELEMENTS)), m_StringIndex(expectedStrings)
	{
		m_Elements.reserve(expected.m_nElements);
		m_Written.reserve(expected.m_nWritten);
		m_Refs.reserve(expected.m_nRefs);
	}

	ListSizes_t Sizes() const { return {m_Elements.size(), m_Written.size(), m_Refs.size()}; }

	void Collect(CDmElement* pRoot)
	{
		bool added = false;
		m_ElementIndex.Insert(pRoot->GetHandle(), added);
		std::vector<Frame_t> stack;
		Visit(pRoot, stack);
		// Depth first, parents before children, each element's references in the order the walk met them.
		while (!stack.empty())
		{
			Frame_t& top = stack.back();
			if (top.m_nNext == top.m_nEnd)
			{
				stack.pop_back();
				continue;
			}
			const DmFileHandle_t file = top.m_hFile;
			RefSlot_t& ref = m_Refs[size_t(top.m_nNext++)];
			if (ref.m_hElement == DMELEMENT_HANDLE_INVALID)
			{
				ref.m_nIndex = -1;
				continue;
			}
			// An element already filed passed the checks below: every filed element is of the root's file, and so
			// of the file of every element that refers to it. Only a new one is looked at.
			const int filed = m_ElementIndex.Find(ref.m_hElement);
			if (filed >= 0)
			{
				ref.m_nIndex = filed;
				continue;
			}
			CDmElement* pChild = g_pDataModel->GetElement(ref.m_hElement);
			if (!pChild || pChild->GetFileId() != file)
			{
				ref.m_nIndex = REF_LATER;
				continue;
			}
			if (ref.m_bSingle && !pChild->IsA(CDmElement::GetStaticTypeSymbol()))
			{
				ref.m_nIndex = -1;
				continue;
			}
			ref.m_nIndex = m_ElementIndex.Insert(ref.m_hElement, added);
			// Visit grows m_Refs and the stack: neither ref nor top is used after it.
			if (added)
				Visit(pChild, stack);
		}
	}

	const std::vector<const char*>& Strings() const { return m_Strings; }
	const std::vector<ElementRecord_t>& Elements() const { return m_Elements; }
	const WrittenAttribute_t& Written(int i) const { return m_Written[size_t(i)]; }
	const RefSlot_t& Ref(int i) const { return m_Refs[size_t(i)]; }

private:
	struct Frame_t
	{
		DmFileHandle_t m_hFile;
		int m_nNext;
		int m_nEnd;
	};
	struct StringMemo_t
	{
		const char* m_pText = nullptr;
		int m_nIndex = -1; // -1: empty
	};

	// Most texts come again and again (the attribute names and types of every element of a class), always as the
	// same interned pointer: a small memo by address answers those without hashing and probing the index. A text's
	// position never changes once filed, so a remembered one stays right.
	// The remembered answer is taken in line (a few instructions for each of a file's names and types); only a text
	// not remembered goes to the call that files it.
	[[gnu::always_inline]] int AddString(const char* text)
	{
		const uintptr_t address = reinterpret_cast<uintptr_t>(text);
		StringMemo_t& memo = m_StringMemo[((address >> 3) ^ (address >> 11)) & (STRING_MEMO_SIZE - 1)];
		if (memo.m_nIndex >= 0 && memo.m_pText == text) [[likely]]
			return memo.m_nIndex;
		return FileString(text, memo);
	}

	[[gnu::noinline]] int FileString(const char* text, StringMemo_t& memo)
	{
		bool added = false;
		const int index = m_StringIndex.Insert(text, added);
		if (added)
			m_Strings.push_back(text);
		memo = StringMemo_t{text, index};
		return index;
	}

	void Visit(CDmElement* pElement, std::vector<Frame_t>& stack)
	{
		pElement->OnBeforeSave();
		ElementRecord_t record;
		record.m_Id = pElement->GetId();
		record.m_nType = AddString(pElement->GetType().String());
		record.m_nName = AddString(pElement->GetNameSymbol().String());
		record.m_nFirstWritten = static_cast<int>(m_Written.size());
		const int firstRef = static_cast<int>(m_Refs.size());
		// Newest first: every name and string value goes into the table, written or not.
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			const int name = AddString(pAttr->GetNameSymbol().String());
			const int type = pAttr->GetType();
			int value = -1;
			int count = 0;
			if (type == AT_STRING)
				value = AddString(pAttr->GetValue<CUtlSymbolLarge>().String());
			if (IsSkipped(pAttr))
				continue;
			if (type == AT_ELEMENT)
			{
				value = static_cast<int>(m_Refs.size());
				m_Refs.push_back({REF_PENDING, pAttr->GetValue<DmElementHandle_t>(), true});
			}
			else if (type == AT_ELEMENT_ARRAY)
			{
				value = static_cast<int>(m_Refs.size());
				const CUtlVector<DmElementHandle_t>& handles = pAttr->ArrayStorage<DmElementHandle_t>();
				count = handles.Count();
				for (DmElementHandle_t h : handles)
					m_Refs.push_back({REF_PENDING, h, false});
			}
			if (!IsUnwrittenName(pAttr->GetName()))
				m_Written.push_back({pAttr, name, value, count, static_cast<uint8>(type)});
		}
		// Written in the order they were added.
		std::reverse(m_Written.begin() + record.m_nFirstWritten, m_Written.end());
		record.m_nWrittenCount = static_cast<int>(m_Written.size()) - record.m_nFirstWritten;
		m_Elements.push_back(record);
		if (static_cast<int>(m_Refs.size()) > firstRef)
			stack.push_back({pElement->GetFileId(), firstRef, static_cast<int>(m_Refs.size())});
	}

	CDmxFlatIndex<DmElementHandle_t, DmxHandleKey_t> m_ElementIndex;
	CDmxFlatIndex<const void*, DmxPointerKey_t> m_StringIndex;
	static constexpr int STRING_MEMO_SIZE = 1024;
	StringMemo_t m_StringMemo[STRING_MEMO_SIZE];
	std::vector<const char*> m_Strings;
	std::vector<ElementRecord_t> m_Elements;
	std::vector<WrittenAttribute_t> m_Written;
	std::vector<RefSlot_t> m_Refs;
};
} // namespace

bool CDmSerializerBinary::Serialize(CUtlBuffer& buf, CDmElement* pRoot)
{
	if (!pRoot)
		return false;
	SeqIds_t seq;
	CDmxBinarySink sink(buf);

	CDmAttribute* pPrefixAttr = pRoot->FindAttribute(PREFIX_ATTRIBUTE);
	CDmElement* pPrefix = pPrefixAttr && pPrefixAttr->GetType() == AT_ELEMENT ? pPrefixAttr->GetValueElement() : nullptr;
	if (pPrefix)
	{
		sink.PutInt(1);
		if (!SerializeElementAttributes(sink, pPrefix))
			return false;
	}
	else
		sink.PutInt(0);

	// The string table starts with room for 1500 strings, which is max(1500, 10 x the square root of the element
	// count) up to 22,500 elements; the count is not known before the walk, and the table grows as it must.
	thread_local CBinaryWritePlan::ListSizes_t s_PreviousSizes;
	CBinaryWritePlan plan(1500, s_PreviousSizes);
	plan.Collect(pRoot);
	s_PreviousSizes = plan.Sizes();

	sink.PutInt(static_cast<int>(plan.Strings().size()));
	for (const char* text : plan.Strings())
		sink.PutString(text);

	sink.PutInt(static_cast<int>(plan.Elements().size()));
	for (const ElementRecord_t& record : plan.Elements())
	{
		sink.PutInt(record.m_nType);
		sink.PutInt(record.m_nName);
		const DmElementId_t id = GetSerializedElementId(record.m_Id, seq, m_nMode);
		sink.PutRaw(&id, sizeof(id));
	}

	auto putReference = [&](const RefSlot_t& ref) {
		if (ref.m_nIndex == REF_LATER)
			SerializeElementReference(sink, ref.m_hElement, seq);
		else
			sink.PutInt(ref.m_nIndex);
	};
	for (const ElementRecord_t& record : plan.Elements())
	{
		sink.PutInt(record.m_nWrittenCount);
		for (int i = 0; i < record.m_nWrittenCount; ++i)
		{
			const WrittenAttribute_t& written = plan.Written(record.m_nFirstWritten + i);
			const int type = written.m_nType;
			sink.PutInt(written.m_nName);
			sink.PutByte(static_cast<uint8>(type));
			switch (type)
			{
			case AT_ELEMENT: putReference(plan.Ref(written.m_nValue)); break;
			case AT_STRING: sink.PutInt(written.m_nValue); break;
			case AT_ELEMENT_ARRAY:
			{
				const int count = written.m_nCount;
				sink.PutInt(count);
				for (int k = 0; k < count; ++k)
					putReference(plan.Ref(written.m_nValue + k));
				break;
			}
			default: sink.PutValue(written.m_pAttr); break;
			}
		}
	}
	return sink.IsValid();
}

bool CDmSerializerBinary::SerializeElementAttributes(CDmxBinarySink& sink, const CDmElement* pElement) const
{
	std::vector<const CDmAttribute*> attributes;
	CollectWrittenAttributes(pElement, attributes);
	for (const CDmAttribute* pAttr : attributes)
		if (pAttr->GetType() == AT_ELEMENT || pAttr->GetType() == AT_ELEMENT_ARRAY)
		{
			Warning("Prefix element cannot contain element or element_array attributes. ('%s')", pAttr->GetName());
			return false;
		}
	sink.PutInt(static_cast<int>(attributes.size()));
	for (const CDmAttribute* pAttr : attributes)
	{
		sink.PutString(pAttr->GetName());
		const int type = pAttr->GetType();
		sink.PutByte(static_cast<uint8>(type));
		if (type == AT_STRING)
			sink.PutString(pAttr->GetValue<CUtlSymbolLarge>().String());
		else
			sink.PutValue(pAttr);
	}
	return sink.IsValid();
}

void CDmSerializerBinary::SerializeElementReference(CDmxBinarySink& sink, DmElementHandle_t handle,
	SeqIds_t& seq) const
{
	const DmElementId_t* pId = nullptr;
	if (const CDmElement* pElement = g_pDataModel->GetElement(handle))
		pId = &pElement->GetId();
	else
	{
		DmReservedHandle_t* pEntry = nullptr;
		if (g_pDataModel->FindHandleBlock(handle, &pEntry) && pEntry)
			pId = &pEntry->m_Id;
	}
	if (!pId)
	{
		sink.PutInt(-1);
		return;
	}
	const DmElementId_t id = GetSerializedElementId(*pId, seq, m_nMode);
	char text[40];
	UniqueIdToString(id, text, sizeof(text));
	sink.PutInt(ELEMENT_REF_EXTERNAL);
	sink.PutString(text);
}

// Reading

bool CDmSerializerBinary::Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion,
	const char* formatName, int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict,
	CDmElement** ppRoot, int flags)
{
	CDmElement* pLocalRoot = nullptr;
	if (!ppRoot)
		ppRoot = &pLocalRoot;
	*ppRoot = nullptr;
	if (!encodingName || !GetName() || Z_stricmp_fast(encodingName, GetName()) != 0 || encodingVersion < 0 ||
		encodingVersion > CURRENT_VERSION)
		return false;
	m_nEncodingVersion = encodingVersion;
	m_hReadFile = file;

	CDmElement* pPrefix = nullptr;
	if (encodingVersion >= 7 &&
		!UnserializeElements(buf, file, CR_FORCE_COPY, &pPrefix, nullptr, encodingVersion, true))
		return false;
	if (flags & DMX_READ_PREFIX_ONLY)
	{
		*ppRoot = pPrefix;
		if (flags & DMX_READ_AS_IS)
			return true;
		return g_pDmxFileIO->UpdateUnserializedElements(formatName, formatVersion, file, idConflict, ppRoot);
	}

	std::vector<CUtlSymbolLarge> strings;
	const bool bHasTable = encodingVersion >= 2;
	if (bHasTable)
	{
		int count;
		if (encodingVersion < 4)
		{
			int16 shortCount = 0;
			buf.GetShort(shortCount);
			count = shortCount;
		}
		else
			count = buf.GetInt();
		if (!buf.IsValid())
			return false;
		// Each string takes at least its zero byte.
		if (count > buf.GetBytesRemaining())
		{
			Warning("CDmSerializerBinary: String count %d exceeds the %d bytes that remain in \"%s\"\n", count,
				buf.GetBytesRemaining(), FileLabel(file));
			return false;
		}
		if (count > 0 && !ReadStringTable(buf, count, strings, file))
			return false;
	}

	if (!UnserializeElements(buf, file, idConflict, ppRoot, bHasTable ? &strings : nullptr, encodingVersion, false))
		return false;

	if (*ppRoot && pPrefix)
	{
		CDmAttribute* pAttr = (*ppRoot)->FindAttribute(PREFIX_ATTRIBUTE);
		if (!pAttr)
			pAttr = (*ppRoot)->CreateAttribute(PREFIX_ATTRIBUTE, AT_ELEMENT);
		if (pAttr && pAttr->GetType() == AT_ELEMENT)
			pAttr->SetValue<DmElementHandle_t>(pPrefix->GetHandle());
	}
	if (flags & DMX_READ_AS_IS)
		return true;
	return g_pDmxFileIO->UpdateUnserializedElements(formatName, formatVersion, file, idConflict, ppRoot);
}

CUtlSymbolLarge CDmSerializerBinary::ReadStringIndex(CDmxBinaryCursor& cur,
	const std::vector<CUtlSymbolLarge>& strings, bool b16)
{
	int index = 0;
	if (b16)
	{
		int16 shortIndex = 0;
		if (!cur.GetShort(shortIndex))
			return CUtlSymbolLarge();
		index = shortIndex;
	}
	else
	{
		if (!cur.GetInt(index) || index == -1)
			return CUtlSymbolLarge();
	}
	if (!cur.IsValid())
		return CUtlSymbolLarge();
	if (index < 0 || index >= static_cast<int>(strings.size()))
	{
		m_bIndexError = true;
		return CUtlSymbolLarge();
	}
	return strings[static_cast<size_t>(index)];
}

bool CDmSerializerBinary::UnserializeElements(CUtlBuffer& buf, DmFileHandle_t file, DmIdConflictMode_t idConflict,
	CDmElement** ppRoot, const std::vector<CUtlSymbolLarge>* pStrings, int version, bool bPrefix)
{
	*ppRoot = nullptr;
	m_bIndexError = false;
	if (bPrefix)
	{
		if (buf.GetBytesRemaining() < 4)
			return false;
		if (buf.PeekInt() > 1)
		{
			Warning("CDmSerializerBinary::UnserializeElements: recoverable error reading file without a prefix "
					"element count. Continuing...\n");
			return true;
		}
	}
	const int count = buf.GetInt();
	if (!buf.IsValid())
		return false;
	if (count == 0)
		return true;
	if (count < 0)
	{
		m_bIndexError = true;
		return false;
	}
	// Every element takes its header (prefix elements none) and an attribute count.
	const bool b16 = version < 5;
	int minBytes = 4;
	if (!bPrefix)
	{
		minBytes += 16;
		minBytes += pStrings ? (b16 ? 2 : 4) : 1; // type
		minBytes += (version >= 6 && version <= 7) ? 4 : 0;
		minBytes += version < 4 ? 1 : (b16 ? 2 : 4); // name
	}
	if (count > buf.GetBytesRemaining() / minBytes)
	{
		Warning("CDmSerializerBinary: Element count %d exceeds the %d bytes that remain in \"%s\"\n", count,
			buf.GetBytesRemaining(), FileLabel(file));
		return false;
	}

	std::vector<DmElementHandle_t> table;
	table.reserve(static_cast<size_t>(count));
	g_pDataModel->ReserveElements(count, file);
	// Which table entries this read created (not taken over from elements already in memory). The set that answers
	// "did this read create that handle" is only needed once an id turns out to be in use, so it is built then.
	std::vector<bool> createdHere;
	createdHere.reserve(static_cast<size_t>(count));
	std::unordered_set<DmElementHandle_t> created;
	bool bTrackCreated = false;
	// The element headers are read first, then the elements made: a damaged header table creates nothing, and the
	// id lookups can fetch the id map ahead of the element being made.
	struct Header_t
	{
		CUtlSymbolLarge m_Type, m_Name, m_Linked;
		DmElementId_t m_Id;
	};
	std::vector<Header_t> headers(static_cast<size_t>(count));
	// Inline type and name texts of the oldest versions, kept only for those.
	std::vector<std::string> typeTexts(!bPrefix && !pStrings ? static_cast<size_t>(count) : 0);
	std::vector<std::string> nameTexts(!bPrefix && version < 4 ? static_cast<size_t>(count) : 0);
	CDmxBinaryCursor cur(buf);
	const bool bLinked = version == 6 || version == 7;
	const bool bIndexHeader = !bPrefix && pStrings && !b16;
	const int indexHeaderBytes = (bLinked ? 12 : 8) + static_cast<int>(sizeof(DmElementId_t));
	for (int i = 0; i < count && !m_bIndexError; ++i)
	{
		Header_t& header = headers[static_cast<size_t>(i)];
		if (bPrefix)
		{
			CreateUniqueId(&header.m_Id);
			continue;
		}
		// A header of 32-bit indices and the id, when it is at hand: one bounds check for the whole of it.
		if (const unsigned char* p = bIndexHeader ? cur.TakeAtHand(indexHeaderBytes) : nullptr)
		{
			header.m_Type = SymbolAt(*pStrings, cur.IntAt(p));
			if (bLinked)
			{
				header.m_Linked = SymbolAt(*pStrings, cur.IntAt(p + 4));
				p += 4;
			}
			header.m_Name = SymbolAt(*pStrings, cur.IntAt(p + 4));
			std::memcpy(&header.m_Id, p + 8, sizeof(header.m_Id));
			continue;
		}
		if (!pStrings)
		{
			if (!ReadInlineString(cur.Buffer(), typeTexts[static_cast<size_t>(i)], 512))
				return false;
		}
		else
			header.m_Type = ReadStringIndex(cur, *pStrings, b16);
		if (version == 6 || version == 7)
			header.m_Linked = ReadStringIndex(cur, *pStrings, false);
		if (version < 4)
		{
			if (!ReadInlineString(cur.Buffer(), nameTexts[static_cast<size_t>(i)], 2048))
				return false;
		}
		else
			header.m_Name = ReadStringIndex(cur, *pStrings, b16);
		if (!cur.GetRaw(&header.m_Id, static_cast<int>(sizeof(header.m_Id)), 1) || !cur.IsValid())
			return false;
	}
	if (m_bIndexError)
		return false;

	constexpr int PREFETCH_AHEAD = 8;
	for (int i = 0; i < count; ++i)
	{
		const Header_t& header = headers[static_cast<size_t>(i)];
		if (idConflict != CR_FORCE_COPY && i + PREFETCH_AHEAD < count)
			g_pDataModel->PrefetchElementId(headers[static_cast<size_t>(i + PREFETCH_AHEAD)].m_Id);
		const DmElementId_t& id = header.m_Id;
		const CUtlSymbolLarge typeSym = header.m_Type;
		const CUtlSymbolLarge nameSym = header.m_Name;
		const char* typeName =
			bPrefix ? "$prefix_element$" : (pStrings ? typeSym.String() : typeTexts[static_cast<size_t>(i)].c_str());
		const char* name = !nameTexts.empty() ? nameTexts[static_cast<size_t>(i)].c_str() : nameSym.String();
		const char* linked = header.m_Linked.String();

		DmElementHandle_t hElement = DMELEMENT_HANDLE_INVALID;
		const DmElementId_t* pUseId = &id;
		bool bTakeExisting = false;
		if (idConflict == CR_FORCE_COPY)
			pUseId = nullptr;
		else
		{
			const DmElementHandle_t hExisting = g_pDataModel->FindElementHandle(id);
			if (hExisting != DMELEMENT_HANDLE_INVALID && !bTrackCreated)
			{
				for (size_t k = 0; k < table.size(); ++k)
					if (createdHere[k])
						created.insert(table[k]);
				bTrackCreated = true;
			}
			if (hExisting != DMELEMENT_HANDLE_INVALID && !created.count(hExisting))
			{
				if (idConflict == CR_DELETE_NEW)
				{
					bTakeExisting = true;
					hElement = hExisting;
				}
				else if (idConflict == CR_DELETE_OLD)
					g_pDataModel->DeleteElement(hExisting, 1);
				else if (idConflict == CR_COPY_NEW)
					pUseId = nullptr;
			}
			else if (hExisting != DMELEMENT_HANDLE_INVALID)
				pUseId = nullptr; // the same id twice in one file: the later element gets a fresh one
		}
		if (!bTakeExisting)
		{
			// Texts from the string table are interned already: hand them over as symbols.
			hElement = typeSym.IsValid() && (nameSym.IsValid() || version < 4)
				? g_pDataModel->CreateElement(typeSym, nameSym.IsValid() ? nameSym : g_pDataModel->GetSymbol(name),
					  file, pUseId)
				: g_pDataModel->CreateElement(typeName, name, file, pUseId);
			if (hElement == DMELEMENT_HANDLE_INVALID)
			{
				Warning("Binary: Element uses unknown element type %s\n", typeName);
				hElement = g_pDataModel->CreateElement("DmElement", name, file, pUseId);
			}
			CDmElement* pElement = g_pDataModel->GetElement(hElement);
			if (!pElement)
				return false;
			if (bTrackCreated)
				created.insert(hElement);
			pElement->MarkBeingUnserialized();
			if (*linked)
				pElement->SetValue("_linked_type_", linked);
		}
		table.push_back(hElement);
		createdHere.push_back(!bTakeExisting);
	}
	if (m_bIndexError)
		return false;
	*ppRoot = g_pDataModel->GetElement(table[0]);

	for (DmElementHandle_t h : table)
	{
		CDmElement* pElement = g_pDataModel->GetElement(h);
		CDmElement* pFill = pElement && pElement->GetFileId() == file ? pElement : nullptr;
		if (!UnserializeElementAttributes(cur, pFill, table, pStrings, version, bPrefix))
			return false;
	}
	cur.Sync();
	if (m_bIndexError)
		return false;
	for (DmElementHandle_t h : table)
	{
		CDmElement* pElement = g_pDataModel->GetElement(h);
		if (pElement && pElement->GetFileId() == file)
		{
			pElement->MarkUnserialized();
			pElement->OnUnserialized();
		}
	}
	g_pDmElementFramework->RemoveCleanElements();
	return buf.IsValid();
}

bool CDmSerializerBinary::ReadElementReference(CDmxBinaryCursor& cur, const std::vector<DmElementHandle_t>& table,
	DmElementHandle_t& out)
{
	out = DMELEMENT_HANDLE_INVALID;
	int index = 0;
	if (!cur.GetInt(index) || !cur.IsValid())
		return false;
	if (index == ELEMENT_REF_EXTERNAL)
	{
		std::string text;
		if (!ReadInlineString(cur.Buffer(), text, 40))
			return false;
		DmElementId_t id;
		if (UniqueIdFromString(&id, text.c_str()))
			out = g_pDataModel->FindOrCreateElementHandle(id);
		return true;
	}
	if (index >= 0 && index < static_cast<int>(table.size()))
		out = table[static_cast<size_t>(index)];
	return true;
}

bool CDmSerializerBinary::UnserializeElementAttributes(CDmxBinaryCursor& cur, CDmElement* pElement,
	const std::vector<DmElementHandle_t>& table, const std::vector<CUtlSymbolLarge>* pStrings, int version,
	bool bPrefix)
{
	int count = 0;
	if (!cur.GetInt(count) || !cur.IsValid())
		return false;
	if (count <= 0)
		return true;
	// Each attribute takes at least a name, a type byte and the smallest value.
	const int minBytes = (pStrings ? (version < 5 ? 2 : 4) : 1) + 1 + 1;
	// (count * minBytes > remaining is the same test as count > remaining / minBytes, without a division per list)
	if (static_cast<int64>(count) * minBytes > cur.Remaining())
	{
		Warning("CDmSerializerBinary: Attribute count %d exceeds the %d bytes that remain in \"%s\"\n", count,
			cur.Remaining(), FileLabel(m_hReadFile));
		return false;
	}
	// Only warnings need the element's name: it is not fetched for every element read.
	auto ElementName = [pElement]() { return pElement ? pElement->GetName() : ""; };
	const bool bString16 = version == 4;
	const bool bIndex32 = pStrings && version >= 5;
	std::string nameText;
	// Whether the attribute before this one was made by the fill: that path runs no hook and changes neither the
	// element's state, undo nor the phase, so what CanFill answered for it still holds and is not asked again.
	bool bFilled = false;
	for (int i = 0; i < count; ++i)
	{
		const bool bFillKnown = bFilled;
		bFilled = false;
		const char* name;
		CUtlSymbolLarge nameSym;
		uint8 rawType = 0;
		// A 32-bit name index and the type byte, when both are at hand: one bounds check for the two.
		if (const unsigned char* pHead = bIndex32 ? cur.TakeAtHand(5) : nullptr)
		{
			nameSym = SymbolAt(*pStrings, cur.IntAt(pHead));
			name = nameSym.String();
			rawType = pHead[4];
		}
		else
		{
			if (!pStrings)
			{
				if (!ReadInlineString(cur.Buffer(), nameText, 1024))
					return false;
				name = nameText.c_str();
			}
			else
			{
				nameSym = ReadStringIndex(cur, *pStrings, version < 5);
				name = nameSym.String();
			}
			if (cur.Remaining() > 0)
				cur.GetByte(rawType);
			if (!cur.IsValid())
				return false;
		}
		if (version < 3 && rawType == 7)
		{
			Warning("CDmSerializerBinary: Removing deprecated objectid attribute '%s' of element '%s'\n", name,
				ElementName());
			if (!cur.Take(static_cast<int>(sizeof(DmElementId_t))))
				return false;
			continue;
		}
		const int type = version >= 9 ? rawType : LegacyTypeToTypeId(rawType);
		if (!IsValidAttributeType(type))
		{
			Warning("CDmSerializerBinary: Unable to read attribute '%s' of element '%s' - unknown attribute type!\n",
				name, ElementName());
			return false;
		}

		CDmAttribute* pAttr = nullptr;
		if (pElement)
		{
			pAttr = nameSym.IsValid() ? pElement->FindAttribute(nameSym) : pElement->FindAttribute(name);
			if (pAttr && pAttr->GetType() != type)
			{
				Warning("CDmSerializerBinary: Attribute '%s' of element '%s' read as '%s' but expected '%s'\n", name,
					ElementName(), GetAttributeTypeName(type), pAttr->GetTypeString());
				pAttr = nullptr;
			}
			else if (!pAttr)
			{
				// A new attribute of an element the read holds: made with its value at once when that is at hand. (An
				// empty name is refused by the usual path.)
				if (nameSym.IsValid() && *name && (bFillKnown || CDmReadFill::CanFill(pElement)))
				{
					bool bTaken = false;
					if (type == AT_STRING)
					{
						if (const unsigned char* p = bIndex32 ? cur.TakeAtHand(4) : nullptr)
						{
							bTaken = true;
							pAttr = CDmReadFill::CreateScalar<CUtlSymbolLarge>(
								pElement, nameSym, SymbolAt(*pStrings, cur.IntAt(p)));
						}
					}
					else
						bTaken = FillScalarAtHand(cur, pElement, nameSym, type, pAttr);
					if (bTaken)
					{
						if (pAttr)
						{
							bFilled = true;
							continue;
						}
						Warning("CDmSerializerBinary: Unknown error reading '%s' attribute '%s' of element '%s'\n",
							GetAttributeTypeName(type), name, ElementName());
						return false;
					}
				}
				pAttr = nameSym.IsValid() ? pElement->CreateAttribute(nameSym, type) : pElement->CreateAttribute(name, type);
				if (!pAttr)
				{
					Warning("CDmSerializerBinary: Unknown error reading '%s' attribute '%s' of element '%s'\n",
						GetAttributeTypeName(type), name, ElementName());
					return false;
				}
			}
		}

		switch (type)
		{
		case AT_ELEMENT:
		{
			if (bPrefix)
			{
				Warning("CDmSerializerBinary: Encountered element attribute while reading prefix element: '%s' "
						"attribute '%s' of element '%s'\n",
					"element", name, ElementName());
				return false;
			}
			DmElementHandle_t h;
			if (!ReadElementReference(cur, table, h))
				return false;
			if (pAttr)
				pAttr->SetValue<DmElementHandle_t>(h);
			break;
		}
		case AT_STRING:
		{
			CUtlSymbolLarge value;
			if (pStrings && version >= 4)
				value = ReadStringIndex(cur, *pStrings, bString16);
			else
			{
				std::string text;
				if (!ReadDmxCString(cur.Buffer(), text))
				{
					Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
						ElementName());
					return false;
				}
				if (!IsInternable(text, m_hReadFile))
					return false;
				value = g_pDataModel->GetSymbol(text.c_str());
			}
			if (pAttr)
				pAttr->SetValue<CUtlSymbolLarge>(value);
			break;
		}
		case AT_ELEMENT_ARRAY:
		{
			if (bPrefix)
			{
				Warning("CDmSerializerBinary: Encountered element_array attribute while reading prefix element: "
						"'%s' attribute '%s' of element '%s'\n",
					"element_array", name, ElementName());
				return false;
			}
			int entries = 0;
			if (!cur.GetInt(entries) || !cur.IsValid())
				return false;
			if (entries < 0 || entries > cur.Remaining() / 4)
			{
				Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
					ElementName());
				return false;
			}
			// One list's storage serves every element array of the thread's reads, so a file of many arrays does not
			// allocate for each. It is taken out while in use (a read started from an element's hook gets its own)
			// and a very long one is let go afterwards.
			thread_local std::vector<DmElementHandle_t> s_Spare;
			struct Handles_t
			{
				std::vector<DmElementHandle_t> m_List = std::move(s_Spare);
				~Handles_t()
				{
					if (m_List.capacity() <= 65536)
					{
						m_List.clear();
						s_Spare = std::move(m_List);
					}
				}
			} scratch;
			std::vector<DmElementHandle_t>& handles = scratch.m_List;
			handles.clear();
			handles.resize(static_cast<size_t>(entries));
			// The indices at hand are read in place up to the first reference by id, which (like an index the window
			// does not hold) goes through the reference reader with its text.
			DmElementHandle_t* pOut = handles.data();
			const int tableSize = static_cast<int>(table.size());
			for (int e = 0; e < entries;)
			{
				const int atHand = std::min(entries - e, cur.AtHand() / 4);
				const unsigned char* p = cur.Next();
				int k = 0;
				for (; k < atHand; ++k)
				{
					const int index = cur.IntAt(p + 4 * k);
					if (index == ELEMENT_REF_EXTERNAL)
						break;
					pOut[e + k] = static_cast<unsigned>(index) < static_cast<unsigned>(tableSize)
						? table[static_cast<size_t>(index)]
						: DMELEMENT_HANDLE_INVALID;
				}
				if (k > 0)
					cur.TakeAtHand(4 * k);
				e += k;
				if (e < entries && k == atHand && k > 0)
					continue;
				if (e == entries)
					break;
				if (!ReadElementReference(cur, table, pOut[e]))
					return false;
				++e;
			}
			if (pAttr)
			{
				CDmElementArrayRef arr(pAttr);
				arr.RemoveAll();
				// A list that takes elements of one type only refuses the others entry by entry, as an append
				// does; a copy of the whole list would take them all.
				if (pAttr->GetElementTypeSymbol().IsValid())
					for (const DmElementHandle_t h : handles)
						arr.AddToTail(h);
				else if (!handles.empty())
					arr.CopyArray(handles.data(), static_cast<int>(handles.size()));
			}
			break;
		}
		case AT_STRING_ARRAY:
			if (pAttr)
			{
				CUtlBuffer& buf = cur.Buffer();
				const int entries = buf.GetInt();
				if (!buf.IsValid())
					return false;
				if (entries < 0 || entries > buf.GetBytesRemaining())
				{
					Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
						ElementName());
					return false;
				}
				std::vector<CUtlSymbolLarge> values;
				values.reserve(static_cast<size_t>(entries));
				const bool bRead = ReadStringArrayEntries(buf, entries, values, m_hReadFile);
				CDmArrayRef<CUtlSymbolLarge> arr(pAttr);
				arr.RemoveAll();
				if (!values.empty())
					arr.CopyArray(values.data(), static_cast<int>(values.size()));
				// A text that could not be read has failed the buffer; one too long to intern fails the read here.
				if (!bRead && buf.IsValid())
					return false;
				break;
			}
			[[fallthrough]];
		default:
		{
			if (pAttr && StoreScalarAtHand(cur, pAttr, type))
				break;
			if (MinimumValueBytes(type) > cur.Remaining())
			{
				Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
					ElementName());
				return false;
			}
			bool ok = false;
			if (!pAttr || !ReadPlainValue(cur, pAttr, type, ok))
				ok = pAttr ? pAttr->Unserialize(cur.Buffer()) : SkipValue(cur.Buffer(), type);
			if (!ok)
			{
				Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
					ElementName());
				return false;
			}
			break;
		}
		}
	}
	return cur.IsValid();
}
