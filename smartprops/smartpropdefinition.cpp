// zsmart files: KV3 text to a root and back, and the loader of definitions with their nested references.
#include <smartprops/smartpropdefinition.h>

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <smartprops/caselessnameindex.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartproproot.h>

#include <climits>

namespace
{
bool IsPathSeparator(char c)
{
	return c == '/' || c == '\\';
}
} // namespace

bool IsAcceptableSmartPropDefinitionName(const char* name)
{
	if (!name || !name[0])
		return true;
	// Absolute: a leading separator or a drive ("c:").
	if (IsPathSeparator(name[0]) || (name[1] == ':'))
		return false;
	// No ".." segment anywhere: a name from a map or a definition must not reach outside the content folders.
	for (const char* segment = name; *segment;)
	{
		const char* end = segment;
		while (*end && !IsPathSeparator(*end))
			++end;
		if (end - segment == 2 && segment[0] == '.' && segment[1] == '.')
			return false;
		segment = *end ? end + 1 : end;
	}
	return true;
}

bool CSmartPropSearchPathFileSource::ReadFile(const char* path, CUtlString* text)
{
	if (!m_pFileSystem)
		return false;
	CUtlBuffer buffer;
	if (!m_pFileSystem->ReadFile(path, m_PathID.Get(), buffer))
		return false;
	text->Set(static_cast<const char*>(buffer.Base()), buffer.TellPut());
	return true;
}

SmartPropDefinitionResource_t::~SmartPropDefinitionResource_t()
{
	delete m_pRoot;
	for (ResourceHandle_t& handle : m_References)
	{
		if (handle)
			ReleaseResourceReference(m_pHandleService, handle);
	}
}

CSmartPropRoot* LoadSmartPropRootFromText(const char* text, const char* sourceName, CUtlString* error)
{
	KeyValues3 tree;
	CUtlString parseError;
	if (!LoadKV3(&tree, &parseError, text, text ? int(strlen(text)) : 0, sourceName))
	{
		if (error)
			*error = parseError;
		return nullptr;
	}
	CSmartPropRoot* root = new CSmartPropRoot();
	CKV3TransferLoadContext context;
	context.SetSourceName(sourceName);
	context.PushValue(&tree);
	root->Load(&context);
	context.PopValue();
	// Transfer reports leave the affected members at their defaults (null list entries included); the definition
	// stays usable and the reports go to the caller. Each report already starts with the source name.
	if (error)
		*error = context.IsOk() ? "" : context.GetErrorText().Get();
	return root;
}

bool SaveSmartPropRootToText(const CSmartPropRoot& root, CUtlString* text, CUtlString* error)
{
	KeyValues3 tree;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&tree, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&tree);
	root.Save(&context);
	context.PopValue();
	if (!context.IsOk())
	{
		if (error)
			*error = context.GetErrorText().Get();
		return false;
	}
	return SaveKV3Text_ToString(g_KV3Format_Generic, &tree, error, text);
}

CSmartPropDefinitionLoader::CSmartPropDefinitionLoader(ISmartPropFileSource* files, CResourceHandleTable* handles)
	: m_pFiles(files), m_pHandles(handles)
{
}

CSmartPropDefinitionLoader::~CSmartPropDefinitionLoader()
{
	for (SmartPropDefinitionResource_t* definition : m_Loaded)
		delete definition;
}

const SmartPropDefinitionResource_t* CSmartPropDefinitionLoader::Find(ResourceHandle_t handle) const
{
	if (!handle)
		return nullptr;
	const int slot = m_LoadedIndex.Find(GetResourceHandleName(handle));
	return slot >= 0 ? m_Loaded[m_LoadedIndex.GetEntryIndex(slot)] : nullptr;
}

const SmartPropDefinitionResource_t* CSmartPropDefinitionLoader::Load(const char* path)
{
	m_LastError = "";
	bool created = false;
	SmartPropDefinitionResource_t* first = Open(path, &created);
	if (!first || !created)
		return first;
	// The references of every new definition, depth first in the order they were met. An explicit stack instead of
	// recursion: a chain of nested files is loaded to its end however long it is, so no definition is kept with
	// references cut off at some depth.
	struct Pending_t
	{
		SmartPropDefinitionResource_t* m_pDefinition;
		int m_nNext;
	};
	CUtlVector<Pending_t> pending;
	pending.AddToTail(Pending_t{first, 0});
	while (pending.Count() > 0)
	{
		SmartPropDefinitionResource_t* definition = pending.Tail().m_pDefinition;
		const int i = pending.Tail().m_nNext++;
		if (i >= definition->m_References.Count())
		{
			pending.RemoveMultipleFromTail(1);
			continue;
		}
		bool added = false;
		SmartPropDefinitionResource_t* target = Open(GetResourceHandleName(definition->m_References[i]), &added);
		definition->m_ReferencedData[i] = target;
		if (target && m_pHandles)
			m_pHandles->SetResourceState(definition->m_References[i], RESOURCE_STATE_LOADED);
		if (added)
			pending.AddToTail(Pending_t{target, 0});
	}
	return first;
}

SmartPropDefinitionResource_t* CSmartPropDefinitionLoader::Open(const char* path, bool* created)
{
	*created = false;
	CResourceNameTyped name;
	if (!IsAcceptableSmartPropDefinitionName(path))
	{
		m_LastError.Format("%s: a definition name may not be absolute or climb out of the content folders", path);
		return nullptr;
	}
	if (!name.SetNameChecked(path, SMARTPROP_RESOURCE_TYPE_ZSMART))
	{
		m_LastError.Format("%s: not a smart-prop definition path", path ? path : "");
		return nullptr;
	}
	// Met again (a cycle or a shared reference): the existing entry, complete or still loading. Loaded names are
	// hashed, so a library of many definitions is not searched name by name at every reference.
	if (const int slot = m_LoadedIndex.Find(name.GetName()); slot >= 0)
		return m_Loaded[m_LoadedIndex.GetEntryIndex(slot)];
	CUtlString text;
	if (!m_pFiles || !m_pFiles->ReadFile(name.GetName(), &text))
	{
		m_LastError.Format("%s: cannot read the file", name.GetName());
		return nullptr;
	}
	CUtlString error;
	CSmartPropRoot* root = LoadSmartPropRootFromText(text.Get(), name.GetName(), &error);
	if (!error.IsEmpty())
		m_LastError = error;
	if (!root)
		return nullptr;
	SmartPropDefinitionResource_t* definition = new SmartPropDefinitionResource_t();
	definition->m_pRoot = root;
	definition->m_Name = name;
	definition->m_pHandleService = m_pHandles;
	m_LoadedIndex.FindOrInsert(name.GetName(), m_Loaded.AddToTail(definition));
	*created = true;

	// References in tree order, each distinct name once; the definition's own name resolves to itself. The names
	// met so far are hashed: a definition naming many files does not compare every reference with every earlier one.
	CCaselessNameIndex referenceIndex;
	for (CSmartPropElement* element : root->GetOwnedElements())
	{
		CSmartPropElement_SmartProp* reference = dynamic_cast<CSmartPropElement_SmartProp*>(element);
		if (!reference)
			continue;
		const char* target = reference->m_sSmartProp.GetName();
		if (!target[0])
			continue;
		if (Z_stricmp_fast(target, name.GetName()) == 0)
		{
			reference->m_nResolvedSmartPropIndex = INT_MAX;
			continue;
		}
		bool added = false;
		const int slot = referenceIndex.FindOrInsert(target, definition->m_References.Count(), &added);
		if (added)
		{
			ResourceHandle_t handle = m_pHandles ? m_pHandles->FindOrCreateResourceHandle(reference->m_sSmartProp, 0) : nullptr;
			if (handle)
				AddResourceReference(handle);
			definition->m_References.AddToTail(handle);
			definition->m_ReferencedData.AddToTail(nullptr);
		}
		reference->m_nResolvedSmartPropIndex = referenceIndex.GetEntryIndex(slot);
	}
	return definition;
}
