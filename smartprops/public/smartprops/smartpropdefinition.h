// Loading zsmart files: the loaded definition resource (root, own name, handles of the definitions it references)
// and the loader that reads definitions and their nested references through a file source.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <smartprops/caselessnameindex.h>

class CSmartPropRoot;
class CResourceHandleTable;

// Where definition texts come from: a search-path file system, or an in-memory set in tests and fuzzing.
class ISmartPropFileSource
{
public:
	// False when the file cannot be read.
	virtual bool ReadFile(const char* path, CUtlString* text) = 0;

protected:
	~ISmartPropFileSource() = default;
};

class IFileSystem;

// Definition files through a search-path file system (the "GAME" path unless told otherwise).
class CSmartPropSearchPathFileSource final : public ISmartPropFileSource
{
public:
	explicit CSmartPropSearchPathFileSource(IFileSystem* fileSystem, const char* pathID = "GAME")
		: m_pFileSystem(fileSystem), m_PathID(pathID)
	{
	}
	bool ReadFile(const char* path, CUtlString* text) override;

private:
	IFileSystem* m_pFileSystem;
	CUtlString m_PathID;
};

struct SmartPropDefinitionResource_t
{
	SmartPropDefinitionResource_t() = default;
	SmartPropDefinitionResource_t(const SmartPropDefinitionResource_t&) = delete;
	SmartPropDefinitionResource_t& operator=(const SmartPropDefinitionResource_t&) = delete;
	~SmartPropDefinitionResource_t();

	CSmartPropRoot* m_pRoot = nullptr;
	CResourceNameTyped m_Name;
	// Referenced definitions in the order the references were met; an entry is null when its file did not load.
	CUtlVector<ResourceHandle_t> m_References;
	CUtlVector<SmartPropDefinitionResource_t*> m_ReferencedData;
	IResourceHandleService* m_pHandleService = nullptr;
};

// Whether a definition name from a map file or a definition may be loaded: not absolute, no ".." segment.
bool IsAcceptableSmartPropDefinitionName(const char* name);

// Parses and loads a root from KV3 text: null with the parse error when the text is no KV3; otherwise the root, with
// the transfer reports (file name first) in error when there were any.
CSmartPropRoot* LoadSmartPropRootFromText(const char* text, const char* sourceName, CUtlString* error);
// Saves a root as KV3 text; false on failure.
bool SaveSmartPropRootToText(const CSmartPropRoot& root, CUtlString* text, CUtlString* error);

// Loads definitions by path, each once, with the nested references of every loaded definition (cycles allowed: a
// definition met again resolves to its existing entry).
class CSmartPropDefinitionLoader
{
public:
	CSmartPropDefinitionLoader(ISmartPropFileSource* files, CResourceHandleTable* handles);
	~CSmartPropDefinitionLoader();
	CSmartPropDefinitionLoader(const CSmartPropDefinitionLoader&) = delete;
	CSmartPropDefinitionLoader& operator=(const CSmartPropDefinitionLoader&) = delete;

	// The loaded definition of the path (loaded with its references on first request), or null.
	const SmartPropDefinitionResource_t* Load(const char* path);
	const SmartPropDefinitionResource_t* Find(ResourceHandle_t handle) const;
	const CUtlString& GetLastError() const { return m_LastError; }

private:
	// The entry of the path: the one already loaded, or a new one (*created) parsed with its reference indexes
	// resolved and its references not yet loaded; null when the path is no definition or does not load.
	SmartPropDefinitionResource_t* Open(const char* path, bool* created);

	ISmartPropFileSource* m_pFiles;
	CResourceHandleTable* m_pHandles;
	CUtlVector<SmartPropDefinitionResource_t*> m_Loaded;
	// Case-blind name -> position in m_Loaded.
	CCaselessNameIndex m_LoadedIndex;
	CUtlString m_LastError;
};
