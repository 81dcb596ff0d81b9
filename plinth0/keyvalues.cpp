/*
 * Implements a tree of named keys, each with a typed value and a chain of sub-keys linked through
 * m_pSub and m_pPeer. Getters and setters resolve slash-separated paths with FindKey; setters
 * create what is missing and clear the old value before storing the new one. Name and value text
 * share a small inline buffer when they fit, so changes to either must go through the Assign
 * methods. Deleting a key also frees its sub-keys and the peers after it, so a key has to be
 * unlinked before it is deleted alone.
 */
#include <plinth0/keyvalues.h>

#include "keyvalues_text.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_parse.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
std::size_t SafeLength(const char* text)
{
	return text ? std::strlen(text) : 0;
}

// NaN gives 0 and values outside the range are pinned to the nearest limit, because converting
// them to int directly is undefined.
int ClampToInt(double value)
{
	if (!(value == value))
		return 0;
	if (value >= 2147483647.0)
		return 2147483647;
	if (value <= -2147483648.0)
		return -2147483647 - 1;
	return static_cast<int>(value);
}

uint64 ClampToUint64(double value)
{
	// Written as a negated comparison so that NaN also ends up here, along with zero and
	// negatives.
	if (!(value > 0.0))
		return 0;
	// As a double this constant rounds to 2^64, so everything below it fits the cast.
	if (value >= 18446744073709551615.0)
		return ~uint64(0);
	return static_cast<uint64>(value);
}

// "r g b" or "r g b a", integers 0-255 separated by blanks or commas; alpha 255 when absent.
bool ParseColor(const char* text, Color& out)
{
	int channels[4] = {0, 0, 0, 255};
	int count = 0;
	const char* p = text;
	for (;;)
	{
		while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\n')
			++p;
		if (!*p)
			break;
		// Rejects a fifth number as well as signs, letters and decimal points.
		if (count == 4 || *p < '0' || *p > '9')
			return false;
		int value = 0;
		while (*p >= '0' && *p <= '9')
		{
			value = value * 10 + (*p - '0');
			// Checked after each digit, so a long run of digits is refused before value can
			// overflow.
			if (value > 255)
				return false;
			++p;
		}
		channels[count++] = value;
	}
	// "10 20 30" passes with alpha left at 255; "10 20" is refused.
	if (count < 3)
		return false;
	out = Color(channels[0], channels[1], channels[2], channels[3]);
	return true;
}
} // namespace

// The name points at an empty inline string from the start, so code that compares or measures it
// needs no null check.
KeyValues::KeyValues() : m_ullValue(0)
{
	m_InlineText[0] = '\0';
	m_pszName = m_InlineText;
}

KeyValues::KeyValues(const char* name) : KeyValues()
{
	AssignName(name ? name : "", SafeLength(name));
}

// Takes the following peers along with the sub-keys. Code that deletes a single key must clear its
// m_pPeer first.
KeyValues::~KeyValues()
{
	FreeChain(m_pSub);
	FreeChain(m_pPeer);
	m_pSub = m_pPeer = nullptr;
	m_pLastSubHint = nullptr;
	FreeValue();
	FreeText(m_pszName);
}

// Frees a chain of keys and everything below it without recursion, so neither long sibling lists nor deep trees
// can exhaust the stack: each key's sub-keys are spliced into the chain ahead of its next sibling.
void KeyValues::FreeChain(KeyValues* first)
{
	KeyValues* current = first;
	while (current)
	{
		if (KeyValues* sub = current->m_pSub)
		{
			KeyValues* last = sub;
			while (last->m_pPeer)
				last = last->m_pPeer;
			// With A holding B and C and followed by D, the chain becomes A, B, C, D, and A can
			// then be freed on its own.
			last->m_pPeer = current->m_pPeer;
			current->m_pPeer = sub;
			current->m_pSub = nullptr;
		}
		KeyValues* next = current->m_pPeer;
		// With both links cleared, the destructor run by delete finds no chain to follow and does
		// not recurse.
		current->m_pPeer = nullptr;
		delete current;
		current = next;
	}
}

void KeyValues::FreeText(char*& text)
{
	// Inline text is part of the key itself and must never reach delete[].
	if (text && !IsInlineText(text))
		delete[] text;
	text = nullptr;
}

// Stores text inline at inlineOffset when it fits, else on the heap. Copies before freeing the old storage, so
// the text may point into this key's own storage.
char* KeyValues::PlaceText(char* current, const char* text, std::size_t length, std::size_t inlineOffset)
{
	// The extra byte is the terminator. After the name "abc" the value starts at offset 4, so "xy"
	// needs 4 + 2 + 1 = 7 bytes of the buffer.
	if (inlineOffset + length + 1 <= INLINE_TEXT_SIZE)
	{
		char* dest = m_InlineText + inlineOffset;
		// Source and destination may overlap when the text already lies in the inline buffer,
		// hence memmove.
		std::memmove(dest, text, length);
		dest[length] = '\0';
		if (current && !IsInlineText(current))
			delete[] current;
		return dest;
	}
	char* dest = new char[length + 1];
	std::memcpy(dest, text, length);
	dest[length] = '\0';
	if (current && !IsInlineText(current))
		delete[] current;
	return dest;
}

void KeyValues::AssignName(const char* text, std::size_t length)
{
	// The value may share the inline storage right after the name: move it out of the way first.
	if (m_pszValue && IsInlineText(m_pszValue))
	{
		const std::size_t valueLength = std::strlen(m_pszValue);
		char* moved = new char[valueLength + 1];
		std::memcpy(moved, m_pszValue, valueLength + 1);
		// The new name may be taken from this key's own value. It is then read from the moved
		// copy, as the inline bytes are about to be overwritten.
		if (text >= m_pszValue && text <= m_pszValue + valueLength)
			text = moved + (text - m_pszValue);
		m_pszValue = moved;
	}
	m_pszName = PlaceText(m_pszName, text, length, 0);
}

// Leaves m_iDataType alone, so GetString can store the text of a number while the key remains a
// number. Callers that make a string key set the type themselves.
void KeyValues::AssignValueText(const char* text, std::size_t length)
{
	// An inline name occupies the front of the buffer, so the value goes behind its terminator. A
	// name on the heap leaves the whole buffer to the value.
	const std::size_t offset = IsInlineText(m_pszName) ? std::strlen(m_pszName) + 1 : 0;
	m_pszValue = PlaceText(m_pszValue, text, length, offset);
}

// For a fresh key of the reader: the name's length is known, so the value lands right after it without a scan.
void KeyValues::AssignNameAndValue(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength)
{
	AssignName(name, nameLength);
	const std::size_t offset = IsInlineText(m_pszName) ? nameLength + 1 : 0;
	m_pszValue = PlaceText(m_pszValue, value, valueLength, offset);
	m_iDataType = TYPE_STRING;
}

// Writes the pointers without releasing what they held, so the short path is only for a key that
// owns no heap text yet.
void KeyValues::AssignFreshNameAndValue(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength)
{
	// The 2 counts both terminators: a name of 3 and a value of 2 characters take 7 bytes. Longer
	// pairs go through the general path, where one of the two may still fit inline.
	if (nameLength + valueLength + 2 > INLINE_TEXT_SIZE)
	{
		AssignNameAndValue(name, nameLength, value, valueLength);
		return;
	}
	char* text = m_InlineText;
	std::memcpy(text, name, nameLength);
	text[nameLength] = '\0';
	std::memcpy(text + nameLength + 1, value, valueLength);
	text[nameLength + 1 + valueLength] = '\0';
	m_pszName = text;
	m_pszValue = text + nameLength + 1;
	m_iDataType = TYPE_STRING;
}

// Leaves the name and the sub-keys as they are.
void KeyValues::FreeValue()
{
	FreeText(m_pszValue);
	delete[] m_pBinary;
	m_pBinary = nullptr;
	m_nBinarySize = 0;
	m_ullValue = 0;
	m_iDataType = TYPE_NONE;
}

// Turns the key into an empty one ready for a value: sub-keys and old value go, and the type
// becomes TYPE_NONE. Callers set value and type afterwards, and must first copy any input that
// could point into what is freed here.
void KeyValues::MakeValueKey()
{
	FreeChain(m_pSub);
	m_pSub = nullptr;
	m_pLastSubHint = nullptr;
	FreeValue();
}

void KeyValues::SetName(const char* name)
{
	AssignName(name ? name : "", SafeLength(name));
}

// The list takes ownership of subKey, which must not be linked elsewhere.
void KeyValues::AppendSubKey(KeyValues* subKey)
{
	if (!m_pSub)
	{
		m_pSub = subKey;
		m_pLastSubHint = subKey;
		return;
	}
	// The reader and the copier link sub-keys without the hint: it may lag the end, never leave the list.
	KeyValues* last = m_pLastSubHint ? m_pLastSubHint : m_pSub;
	while (last->m_pPeer)
		last = last->m_pPeer;
	last->m_pPeer = subKey;
	// If subKey brought peers of its own, this is not the end of the list, and the next append
	// walks on from here.
	m_pLastSubHint = subKey;
}

// Takes a length because a path component is not terminated at its slash. Among keys of the same
// name the first one wins.
KeyValues* KeyValues::FindSubKey(const char* name, std::size_t length) const
{
	for (KeyValues* key = m_pSub; key; key = key->m_pPeer)
	{
		if (KeyValuesText::NamesMatch(key->m_pszName, name, length))
			return key;
	}
	return nullptr;
}

// Walks the path one component at a time from this key. Empty components are skipped, so "a//b"
// means "a/b" and "/" means this key, as do null and the empty string. With create set, "a/b/c"
// adds whichever of the three are missing.
KeyValues* KeyValues::FindKey(const char* keyName, bool create)
{
	if (!keyName || !*keyName)
		return this;
	KeyValues* current = this;
	const char* component = keyName;
	for (;;)
	{
		const char* slash = std::strchr(component, '/');
		const std::size_t length = slash ? static_cast<std::size_t>(slash - component) : std::strlen(component);
		if (length)
		{
			KeyValues* found = current->FindSubKey(component, length);
			if (!found)
			{
				if (!create)
					return nullptr;
				found = new KeyValues();
				found->AssignName(component, length);
				// A created key inherits the escape setting from its parent, so the new branch
				// follows the same setting as the tree around it.
				found->m_bHasEscapeSequences = current->m_bHasEscapeSequences;
				current->AppendSubKey(found);
			}
			current = found;
		}
		if (!slash)
			return current;
		component = slash + 1;
	}
}

const KeyValues* KeyValues::FindKey(const char* keyName) const
{
	// With create false the walk changes nothing, which is what lets a const key use it.
	return const_cast<KeyValues*>(this)->FindKey(keyName, false);
}

KeyValues* KeyValues::FindOrAddKey(const char* keyName)
{
	return FindKey(keyName, true);
}

bool KeyValues::FindAndDeleteSubKey(const char* path)
{
	if (!path || !*path)
		return false;
	KeyValues* key = FindKey(path, false);
	// A path made only of slashes resolves to this key, which cannot delete itself.
	if (!key || key == this)
		return false;
	// The parent is the key at the path without its last non-empty component.
	std::string parentPath(path);
	while (!parentPath.empty() && parentPath.back() == '/')
		parentPath.pop_back();
	const std::size_t slash = parentPath.rfind('/');
	// "a/b/" has been cut to "a/b" and now becomes "a"; a plain "b" becomes empty, which FindKey
	// resolves to this key.
	parentPath.resize(slash == std::string::npos ? 0 : slash);
	KeyValues* parent = FindKey(parentPath.c_str(), false);
	if (!parent)
		return false;
	// Unlinking clears the key's m_pPeer; without it the delete would free all later siblings too.
	parent->RemoveSubKey(key);
	delete key;
	return true;
}

// Only unlinks: the caller owns subKey afterwards. A key that is not a direct sub-key is left
// untouched.
void KeyValues::RemoveSubKey(KeyValues* subKey)
{
	if (!subKey)
		return;
	// Walking the links rather than the keys lets the first sub-key be removed the same way as
	// later ones.
	KeyValues** link = &m_pSub;
	while (*link && *link != subKey)
		link = &(*link)->m_pPeer;
	if (!*link)
		return;
	// The hint may be the very key being removed. Without one, the next append searches from
	// m_pSub.
	m_pLastSubHint = nullptr;
	*link = subKey->m_pPeer;
	subKey->m_pPeer = nullptr;
}

void KeyValues::AddSubKey(KeyValues* subKey)
{
	if (!subKey || subKey == this)
		return;
	AppendSubKey(subKey);
}

KeyValues* KeyValues::AddKey(const char* name)
{
	KeyValues* key = new KeyValues(name);
	key->m_bHasEscapeSequences = m_bHasEscapeSequences;
	AppendSubKey(key);
	return key;
}

// Deletes subKey but puts its children in its place, in order: A, X, D with X holding B and C
// becomes A, B, C, D. Returns false when subKey is not a direct sub-key.
bool KeyValues::ElideSubKey(KeyValues* subKey)
{
	if (!subKey)
		return false;
	KeyValues** link = &m_pSub;
	while (*link && *link != subKey)
		link = &(*link)->m_pPeer;
	if (!*link)
		return false;
	m_pLastSubHint = nullptr;
	KeyValues* children = subKey->m_pSub;
	KeyValues* after = subKey->m_pPeer;
	if (children)
	{
		KeyValues* last = children;
		while (last->m_pPeer)
			last = last->m_pPeer;
		last->m_pPeer = after;
		*link = children;
	}
	else
	{
		*link = after;
	}
	// The children and later siblings now belong to this key's list, so both links are cleared
	// before the delete can follow them.
	subKey->m_pSub = nullptr;
	subKey->m_pPeer = nullptr;
	delete subKey;
	return true;
}

// Replaces value and type but not name or sub-keys. The old value is freed first, so other must be
// a different key.
void KeyValues::CopyValueFrom(const KeyValues& other)
{
	FreeValue();
	m_iDataType = other.m_iDataType;
	switch (other.m_iDataType)
	{
	case TYPE_STRING:
		AssignValueText(other.m_pszValue ? other.m_pszValue : "", SafeLength(other.m_pszValue));
		break;
	case TYPE_BINARY:
		m_nBinarySize = other.m_nBinarySize;
		if (m_nBinarySize > 0)
		{
			m_pBinary = new uint8[m_nBinarySize];
			std::memcpy(m_pBinary, other.m_pBinary, m_nBinarySize);
		}
		break;
	default:
		// Integers, floats and colours are copied through m_ullValue too, which relies on their
		// fields sharing its storage.
		m_ullValue = other.m_ullValue;
		break;
	}
}

// Copies with an explicit work list, so a deep tree built in code cannot exhaust the call stack.
KeyValues* KeyValues::CopyTree(const KeyValues* source, bool escapes)
{
	// Copies name, value and flag but no links; the loop below builds those.
	auto copyNode = [](const KeyValues* from)
	{
		KeyValues* to = new KeyValues();
		to->AssignName(from->m_pszName, std::strlen(from->m_pszName));
		to->CopyValueFrom(*from);
		to->m_bHasEscapeSequences = from->m_bHasEscapeSequences;
		return to;
	};
	KeyValues* top = copyNode(source);
	// Applies to the top key only; the keys below keep their own flag.
	top->m_bHasEscapeSequences = escapes;
	std::vector<std::pair<const KeyValues*, KeyValues*>> pending;
	pending.emplace_back(source, top);
	while (!pending.empty())
	{
		const auto [from, to] = pending.back();
		pending.pop_back();
		KeyValues* tail = nullptr;
		// Each pass links one complete sibling chain, so the order in which pending entries are
		// taken does not affect key order. The source's own peers are not copied.
		for (const KeyValues* sub = from->m_pSub; sub; sub = sub->m_pPeer)
		{
			KeyValues* subCopy = copyNode(sub);
			if (tail)
				tail->m_pPeer = subCopy;
			else
				to->m_pSub = subCopy;
			tail = subCopy;
			if (sub->m_pSub)
				pending.emplace_back(sub, subCopy);
		}
	}
	return top;
}

KeyValues* KeyValues::MakeCopy() const
{
	return CopyTree(this, m_bHasEscapeSequences);
}

KeyValues::types_t KeyValues::GetDataType(const char* keyName) const
{
	const KeyValues* key = FindKey(keyName);
	return key ? key->m_iDataType : TYPE_NONE;
}

// A key counts as a true sub-key when it has no value, even if it has no sub-keys either.
// GetNextTrueSubKey continues the walk by the same test, and GetFirstValue and GetNextValue visit
// the remaining keys.
KeyValues* KeyValues::GetFirstTrueSubKey() const
{
	KeyValues* key = m_pSub;
	while (key && key->m_iDataType != TYPE_NONE)
		key = key->m_pPeer;
	return key;
}

KeyValues* KeyValues::GetNextTrueSubKey() const
{
	KeyValues* key = m_pPeer;
	while (key && key->m_iDataType != TYPE_NONE)
		key = key->m_pPeer;
	return key;
}

KeyValues* KeyValues::GetFirstValue() const
{
	KeyValues* key = m_pSub;
	while (key && key->m_iDataType == TYPE_NONE)
		key = key->m_pPeer;
	return key;
}

KeyValues* KeyValues::GetNextValue() const
{
	KeyValues* key = m_pPeer;
	while (key && key->m_iDataType == TYPE_NONE)
		key = key->m_pPeer;
	return key;
}

// Converts other types to text and stores that text in the key, leaving its type and value
// unchanged. The result belongs to the key, so copy it before the key is changed, converted again
// or freed. A key without a value gives defaultValue.
const char* KeyValues::GetString(const char* keyName, const char* defaultValue)
{
	KeyValues* key = FindKey(keyName, false);
	if (!key)
		return defaultValue;
	char text[64];
	switch (key->m_iDataType)
	{
	case TYPE_STRING:
		return key->m_pszValue ? key->m_pszValue : "";
	case TYPE_INT:
		std::snprintf(text, sizeof(text), "%d", key->m_iValue);
		break;
	case TYPE_FLOAT:
	{
		// "%f" of a huge float runs past 40 digits: format into a buffer sized for it.
		char wide[400];
		const int n = std::snprintf(wide, sizeof(wide), "%f", static_cast<double>(key->m_flValue));
		// The type stays TYPE_FLOAT, so GetFloat still returns the exact number afterwards.
		key->AssignValueText(wide, static_cast<std::size_t>(n));
		return key->m_pszValue;
	}
	case TYPE_UINT64:
		std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(key->m_ullValue));
		break;
	case TYPE_COLOR:
	{
		const Color c = key->GetColor();
		std::snprintf(text, sizeof(text), "%d %d %d %d", c.r(), c.g(), c.b(), c.a());
		break;
	}
	case TYPE_BINARY:
	{
		std::string hex;
		KeyValuesText::AppendHex(hex, key->m_pBinary, key->m_nBinarySize);
		key->AssignValueText(hex.data(), hex.size());
		return key->m_pszValue;
	}
	default:
		return defaultValue;
	}
	key->AssignValueText(text, std::strlen(text));
	return key->m_pszValue;
}

int KeyValues::GetInt(const char* keyName, int defaultValue) const
{
	const KeyValues* key = FindKey(keyName);
	if (!key)
		return defaultValue;
	switch (key->m_iDataType)
	{
	case TYPE_STRING:
		return Z_atoi(key->m_pszValue);
	case TYPE_INT:
		return key->m_iValue;
	case TYPE_FLOAT:
		return ClampToInt(key->m_flValue);
	case TYPE_UINT64:
		// Keeps the low 32 bits instead of clamping: 4294967297 gives 1.
		return static_cast<int>(static_cast<uint32>(key->m_ullValue));
	case TYPE_COLOR:
		return static_cast<int>(key->m_uColor);
	default:
		return defaultValue;
	}
}

float KeyValues::GetFloat(const char* keyName, float defaultValue) const
{
	const KeyValues* key = FindKey(keyName);
	if (!key)
		return defaultValue;
	switch (key->m_iDataType)
	{
	case TYPE_STRING:
		return Z_atofloat32(key->m_pszValue);
	case TYPE_INT:
		return static_cast<float>(key->m_iValue);
	case TYPE_FLOAT:
		return key->m_flValue;
	case TYPE_UINT64:
		return static_cast<float>(key->m_ullValue);
	default:
		return defaultValue;
	}
}

bool KeyValues::GetBool(const char* keyName, bool defaultValue) const
{
	const KeyValues* key = FindKey(keyName);
	if (!key)
		return defaultValue;
	switch (key->m_iDataType)
	{
	case TYPE_STRING:
	case TYPE_INT:
	case TYPE_COLOR:
		// Text counts as true when GetInt reads a non-zero number from it; a colour does when any
		// of its four bytes is set.
		return key->GetInt() != 0;
	case TYPE_FLOAT:
		return key->m_flValue != 0.0f;
	case TYPE_UINT64:
		return key->m_ullValue != 0;
	default:
		return defaultValue;
	}
}

Color KeyValues::GetColor(const char* keyName, Color defaultValue) const
{
	const KeyValues* key = FindKey(keyName);
	if (!key)
		return defaultValue;
	if (key->m_iDataType == TYPE_COLOR)
	{
		const uint32 raw = key->m_uColor;
		// Red sits in the lowest byte and alpha in the highest: 0xFF030201 gives 1, 2, 3, 255.
		return Color(raw & 0xFF, (raw >> 8) & 0xFF, (raw >> 16) & 0xFF, raw >> 24);
	}
	Color parsed;
	if (key->m_iDataType == TYPE_STRING && key->m_pszValue && ParseColor(key->m_pszValue, parsed))
		return parsed;
	return defaultValue;
}

uint64 KeyValues::GetUint64(const char* keyName, uint64 defaultValue) const
{
	const KeyValues* key = FindKey(keyName);
	if (!key)
		return defaultValue;
	switch (key->m_iDataType)
	{
	case TYPE_STRING:
		return key->m_pszValue ? std::strtoull(key->m_pszValue, nullptr, 10) : 0;
	case TYPE_INT:
		// Widened with its sign, so -1 becomes 18446744073709551615.
		return static_cast<uint64>(static_cast<int64>(key->m_iValue));
	case TYPE_FLOAT:
		return ClampToUint64(key->m_flValue);
	case TYPE_UINT64:
		return key->m_ullValue;
	case TYPE_COLOR:
		return key->m_uColor;
	default:
		return defaultValue;
	}
}

const void* KeyValues::GetBinary(const char* keyName, int* size) const
{
	const KeyValues* key = FindKey(keyName);
	const bool binary = key && key->m_iDataType == TYPE_BINARY;
	// Written even when the key is missing or of another type, so the caller can rely on it. The
	// returned bytes remain the key's.
	if (size)
		*size = binary ? key->m_nBinarySize : 0;
	return binary ? key->m_pBinary : nullptr;
}

void KeyValues::SetString(const char* keyName, const char* value)
{
	KeyValues* key = FindOrAddKey(keyName);
	if (!value)
		value = "";
	// The new text may be this key's own value: copy it before the old storage goes.
	if (key->m_iDataType == TYPE_STRING && !key->m_pSub)
	{
		// No extra copy is needed here, as PlaceText reads the text before it frees the old
		// storage.
		key->AssignValueText(value, std::strlen(value));
		return;
	}
	// The value may also lie in a sub-key or in text stored by GetString, both of which
	// MakeValueKey frees.
	const std::string copy(value);
	key->MakeValueKey();
	key->AssignValueText(copy.data(), copy.size());
	key->m_iDataType = TYPE_STRING;
}

void KeyValues::SetInt(const char* keyName, int value)
{
	KeyValues* key = FindOrAddKey(keyName);
	// Has to come before the assignments, since it resets value and type. The numeric and colour
	// setters share this order.
	key->MakeValueKey();
	key->m_iValue = value;
	key->m_iDataType = TYPE_INT;
}

void KeyValues::SetFloat(const char* keyName, float value)
{
	KeyValues* key = FindOrAddKey(keyName);
	key->MakeValueKey();
	key->m_flValue = value;
	key->m_iDataType = TYPE_FLOAT;
}

void KeyValues::SetColor(const char* keyName, Color value)
{
	KeyValues* key = FindOrAddKey(keyName);
	key->MakeValueKey();
	key->m_uColor = value.GetRawColor();
	key->m_iDataType = TYPE_COLOR;
}

void KeyValues::SetUint64(const char* keyName, uint64 value)
{
	KeyValues* key = FindOrAddKey(keyName);
	key->MakeValueKey();
	key->m_ullValue = value;
	key->m_iDataType = TYPE_UINT64;
}

void KeyValues::SetBinary(const char* keyName, const void* data, int size)
{
	// A negative size or missing data stores an empty value, still of type TYPE_BINARY.
	if (size < 0 || (size > 0 && !data))
		size = 0;
	KeyValues* key = FindOrAddKey(keyName);
	uint8* copy = nullptr;
	if (size > 0)
	{
		// Copied before MakeValueKey, because data may be this key's own current bytes.
		copy = new uint8[size];
		std::memcpy(copy, data, size);
	}
	key->MakeValueKey();
	key->m_pBinary = copy;
	key->m_nBinarySize = size;
	key->m_iDataType = TYPE_BINARY;
}

// A missing key counts as empty, while a key holding an empty string does not.
bool KeyValues::IsEmpty(const char* keyName) const
{
	const KeyValues* key = FindKey(keyName);
	return !key || (key->m_iDataType == TYPE_NONE && !key->m_pSub);
}

// Updates this key's sub-keys from those of source; the name and value of source itself are not
// taken over. Target keys without a counterpart stay as they are.
bool KeyValues::MergeFrom(const KeyValues* source, int operation)
{
	if (operation != MERGE_KV_UPDATE)
	{
		Warning("KeyValues::MergeFrom: unknown merge operation %d\n", operation);
		return false;
	}
	if (!source)
		return false;
	if (source == this)
		return true;

	// Occurrences of each name, lower-cased: the n-th source key of a name updates the n-th target key.
	std::unordered_map<std::string, std::vector<KeyValues*>> targets;
	std::string lowered;
	auto lower = [&lowered](const char* name) -> const std::string&
	{
		lowered.assign(name);
		for (char& c : lowered)
		{
			if (c >= 'A' && c <= 'Z')
				c = static_cast<char>(c + 32);
		}
		return lowered;
	};
	for (KeyValues* key = m_pSub; key; key = key->m_pPeer)
		targets[lower(key->m_pszName)].push_back(key);
	std::unordered_map<std::string, std::size_t> seen;

	for (const KeyValues* from = source->m_pSub; from; from = from->m_pPeer)
	{
		// Refers to the shared buffer and holds only until the next call of lower; both maps keep
		// their own copy.
		const std::string& name = lower(from->m_pszName);
		// With a=1 and a=2 in the source and a=9 in the target, the first updates the existing key
		// and the second is appended, giving a=1, a=2.
		const std::size_t occurrence = seen[name]++;
		std::vector<KeyValues*>& list = targets[name];
		KeyValues* into = occurrence < list.size() ? list[occurrence] : nullptr;
		if (!into)
		{
			into = new KeyValues();
			into->AssignName(from->m_pszName, std::strlen(from->m_pszName));
			into->m_bHasEscapeSequences = m_bHasEscapeSequences;
			AppendSubKey(into);
			list.push_back(into);
		}
		if (from->m_iDataType == TYPE_NONE)
		{
			// A block in the source strips the target of its value but keeps its sub-keys, which
			// are then merged one level down.
			if (into->m_iDataType != TYPE_NONE)
				into->FreeValue();
			into->MergeFrom(from, MERGE_KV_UPDATE);
		}
		else
		{
			// A value in the source replaces a whole block, so the target's sub-keys go first.
			FreeChain(into->m_pSub);
			into->m_pSub = nullptr;
			into->m_pLastSubHint = nullptr;
			into->CopyValueFrom(*from);
		}
	}
	return true;
}

// Keeps the name and the escape flag. Peers go too, because the reader hangs further top-level
// keys onto the root as its peers.
void KeyValues::ResetForLoad()
{
	FreeChain(m_pSub);
	FreeChain(m_pPeer);
	m_pSub = m_pPeer = nullptr;
	m_pLastSubHint = nullptr;
	FreeValue();
}
