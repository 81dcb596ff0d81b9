// KeyValues: a tree of named keys read from and written to the text form used by settings, materials,
// gameinfo files and caches. A key holds one value or a list of sub-keys. Names compare case-blind (ASCII),
// keep their spelling and keep file order; duplicate names are kept. One thread uses a tree at a time.
#pragma once

#include <plinth0/color.h>
#include <plinth0/gameinfo.h>
#include <plinth0/platform.h>

class CUtlBuffer;
class IBaseFileSystem;

// Answers a conditional-block symbol such as "$WINDOWS" (the `$` included).
using GetSymbolProc_t = bool (*)(const char* symbol);

// Receives the writer's text in pieces (ours): lets the writer fill any byte sink.
using KeyValuesTextSink_t = void (*)(void* context, const char* data, int length);

class PLINTH0_API KeyValues
{
public:
	enum types_t : uint8
	{
		TYPE_NONE = 0, // a block (or nothing)
		TYPE_STRING = 1,
		TYPE_INT = 2,
		TYPE_FLOAT = 3,
		TYPE_BINARY = 4,
		TYPE_COLOR = 6,
		TYPE_UINT64 = 7,
	};

	enum MergeKeyValuesOp_t
	{
		MERGE_KV_UPDATE = 1, // the only operation callers use
	};

	// Deepest block nesting the reader accepts; deeper text is an error.
	static constexpr int MAX_NESTING_DEPTH = 512;

	explicit KeyValues(const char* name);
	// Frees the sub-keys and, for a root, the following root siblings.
	~KeyValues();
	KeyValues(const KeyValues&) = delete;
	KeyValues& operator=(const KeyValues&) = delete;

	void deleteThis() { delete this; }

	// Nodes come from a per-thread free list (see keyvalues_pool.cpp).
	static void* operator new(std::size_t size);
	static void operator delete(void* block, std::size_t size);

	// Parses text into this key, replacing what it held: the first top-level pair becomes this key (it takes
	// that pair's name), later pairs become its root siblings. The file system is not needed: the reader never
	// opens another file. On failure: a warning "name(line): reason", false, and an empty tree.
	bool LoadFromBuffer(const char* resourceName, const char* text, IBaseFileSystem* fileSystem = nullptr,
	                    const char* pathID = nullptr, GetSymbolProc_t evaluateSymbol = nullptr);
	// Same, over text of a known length that needs no terminator (ours).
	bool LoadFromText(const char* resourceName, const char* text, int length, GetSymbolProc_t evaluateSymbol = nullptr);
	// Reads the unread bytes of a buffer (ours: file loaders hand over CUtlBuffer contents).
	bool LoadFromBuffer(const char* resourceName, CUtlBuffer& buffer, IBaseFileSystem* fileSystem = nullptr,
	                    const char* pathID = nullptr, GetSymbolProc_t evaluateSymbol = nullptr);
	// Reads the whole file through the file system, then LoadFromBuffer. False when the file cannot be read.
	bool LoadFromFile(IBaseFileSystem* fileSystem, const char* path, const char* pathID = nullptr,
	                  GetSymbolProc_t evaluateSymbol = nullptr);
	// Writes this key and its root siblings through the file system, replacing the file as a whole.
	bool SaveToFile(IBaseFileSystem* fileSystem, const char* path, const char* pathID = nullptr);

	// Decodes \n \t \\ \" in quoted text when reading, and escapes \ " newline and tab when writing. Keys
	// created under this key (by the reader or by AddKey/FindKey) inherit the setting.
	void UsesEscapeSequences(bool state) { m_bHasEscapeSequences = state; }
	bool HasEscapeSequences() const { return m_bHasEscapeSequences; }

	// Writes this key and its subtree (never its root siblings). The two flags are accepted for callers and
	// change nothing: keys are always written in their order.
	void RecursiveSaveToFile(CUtlBuffer& buffer, int indentLevel, bool sortKeys = false, bool allowEmptyString = false);
	// The same text through a sink (ours); withSiblings also writes the root siblings, as a file holds them.
	void WriteAsText(KeyValuesTextSink_t sink, void* context, int indentLevel = 0, bool withSiblings = false) const;

	const char* GetName() const { return m_pszName; }
	void SetName(const char* name);

	// "a/b/c" paths: first case-blind match per component. With create, missing components are appended as
	// empty blocks. A null or empty name is this key.
	KeyValues* FindKey(const char* keyName, bool create = false);
	const KeyValues* FindKey(const char* keyName) const;
	// Unlinks and frees the key at path; false when there is none.
	bool FindAndDeleteSubKey(const char* path);
	// Unlinks a direct sub-key; the caller owns it afterwards.
	void RemoveSubKey(KeyValues* subKey);
	// Appends at the end; the tree owns the key afterwards.
	void AddSubKey(KeyValues* subKey);
	KeyValues* AddKey(const char* name);
	KeyValues* CreateNewKey(const char* name) { return AddKey(name); }
	// The sub-key's children take its place, in order; the sub-key is freed. False when it is not a child.
	bool ElideSubKey(KeyValues* subKey);
	// Deep copy of this key and its subtree (value types kept, root siblings not copied).
	KeyValues* MakeCopy() const;

	types_t GetDataType(const char* keyName = nullptr) const;

	KeyValues* GetFirstSubKey() const { return m_pSub; }
	KeyValues* GetNextKey() const { return m_pPeer; }
	KeyValues* GetFirstTrueSubKey() const;
	KeyValues* GetNextTrueSubKey() const;
	KeyValues* GetFirstValue() const;
	KeyValues* GetNextValue() const;

	// An absent key or a block gives the default. Typed values asked for as text are formatted into storage owned
	// by the key, valid until the key changes.
	const char* GetString(const char* keyName = nullptr, const char* defaultValue = "");
	int GetInt(const char* keyName = nullptr, int defaultValue = 0) const;
	float GetFloat(const char* keyName = nullptr, float defaultValue = 0.0f) const;
	bool GetBool(const char* keyName = nullptr, bool defaultValue = false) const;
	Color GetColor(const char* keyName = nullptr, Color defaultValue = Color()) const;
	uint64 GetUint64(const char* keyName = nullptr, uint64 defaultValue = 0) const;
	// Binary block of a TYPE_BINARY key (ours); null and size 0 otherwise.
	const void* GetBinary(const char* keyName = nullptr, int* size = nullptr) const;

	// Find or append the key; an existing key keeps its position and loses any sub-keys.
	void SetString(const char* keyName, const char* value);
	void SetInt(const char* keyName, int value);
	void SetFloat(const char* keyName, float value);
	void SetBool(const char* keyName, bool value) { SetInt(keyName, value ? 1 : 0); }
	void SetColor(const char* keyName, Color value);
	void SetUint64(const char* keyName, uint64 value);
	void SetBinary(const char* keyName, const void* data, int size);

	// No value and no sub-keys (an absent key counts as empty).
	bool IsEmpty(const char* keyName = nullptr) const;

	// MERGE_KV_UPDATE: source blocks merge recursively into same-named blocks (created at the end when
	// missing); source values replace the same-named value or are appended. The n-th occurrence of a name in the
	// source updates the n-th occurrence in this key, so repeated keys survive. Other operations: false.
	bool MergeFrom(const KeyValues* source, int operation);

private:
	friend class CKeyValuesReader;

	static constexpr int INLINE_TEXT_SIZE = 48;

	KeyValues(); // nameless node for the reader and for copies
	void AssignName(const char* text, std::size_t length);
	void AssignValueText(const char* text, std::size_t length);
	void AssignNameAndValue(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength);
	// The same for a key just made by the reader (empty inline name, no value): both texts are copied once.
	void AssignFreshNameAndValue(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength);
	void FreeValue();
	void MakeValueKey(); // drops sub-keys so the key can hold a value
	void CopyValueFrom(const KeyValues& other);
	void AppendSubKey(KeyValues* subKey);
	KeyValues* FindSubKey(const char* name, std::size_t length) const;
	KeyValues* FindOrAddKey(const char* keyName);
	void ResetForLoad();
	bool IsInlineText(const char* text) const { return text >= m_InlineText && text < m_InlineText + INLINE_TEXT_SIZE; }
	void FreeText(char*& text);
	char* PlaceText(char* current, const char* text, std::size_t length, std::size_t inlineOffset);
	void WriteRecursive(KeyValuesTextSink_t sink, void* context, int indentLevel, bool escapes) const;
	static void FreeChain(KeyValues* first);
	static KeyValues* CopyTree(const KeyValues* source, bool escapes);

	char* m_pszName = nullptr;
	char* m_pszValue = nullptr; // TYPE_STRING value, or the text form of a typed value once asked for
	KeyValues* m_pPeer = nullptr;
	KeyValues* m_pSub = nullptr;
	// A sub-key at or before the end of the sub-key list (or null), where appends start their walk to the end, so
	// building a list of n keys costs n steps, not n*n. Set by appends, cleared wherever a sub-key leaves the list.
	KeyValues* m_pLastSubHint = nullptr;
	uint8* m_pBinary = nullptr;
	union
	{
		int m_iValue;
		float m_flValue;
		uint64 m_ullValue;
		uint32 m_uColor;
	};
	int m_nBinarySize = 0;
	types_t m_iDataType = TYPE_NONE;
	bool m_bHasEscapeSequences = false;
	// Short names and values live here, so most keys read from text cost one allocation.
	char m_InlineText[INLINE_TEXT_SIZE];
};
